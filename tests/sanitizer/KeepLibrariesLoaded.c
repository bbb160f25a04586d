/* Linked into the window tests of the sanitizer build only, where leaks are checked. The GL and
   X client libraries unload modules when the display closes at exit; blocks still referenced
   from those modules' globals then look lost to LeakSanitizer, with no name left to attribute
   them to. Keeping every module mapped lets the leak check see those references, so what it
   reports is a real leak. */
int dlclose (void* handle)
{
    (void) handle;
    return 0;
}
