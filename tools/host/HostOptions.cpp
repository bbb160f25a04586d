/*
 * Turns the tool's command-line words into a HostOptions record and rejects anything malformed
 * with a HostError naming the problem. parseHostOptions checks the command word, walks the rest
 * once, taking option values through takeValue and collecting words without a leading -- as
 * positional, then applies the range checks shared by all commands. Per-command rules then fix how
 * many positional names each command takes and resolve them as input or output files against the
 * working directory. hostUsage is separate text describing the same commands; nothing ties it to
 * the parser.
 */
#include "HostOptions.h"

#include "BundleWindow.h"

namespace
{
// i is advanced past the value so the caller's loop skips it; with {"render", "--rate"} and i = 1
// there is no next word and it throws.
juce::String takeValue (const juce::StringArray& args, int& i)
{
    if (i + 1 >= args.size())
        throw HostError ("missing value after " + args[i].toStdString());
    return args[++i];
}

double parseNumber (const juce::String& text, const juce::String& what)
{
    const auto trimmed = text.trim();
    // The character check rejects words such as "12k" or "fast" before getDoubleValue would read
    // them leniently; surrounding spaces are trimmed first.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        throw HostError ((what + " is not a number: " + text).toStdString());
    return trimmed.getDoubleValue();
}

std::pair<juce::String, float> parseSet (const juce::String& text, const char* option = "--set")
{
    // Only the first '=' splits: "gain=-3" gives ID "gain" and -3, while "a=b=c" gives value
    // "b=c", which fails the number check.
    if (! text.contains ("="))
        throw HostError (std::string (option) + " expects ID=VALUE, got: " + text.toStdString());
    const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto value = text.fromFirstOccurrenceOf ("=", false, false);
    // The value is narrowed to float here.
    return { id, (float) parseNumber (value, "value of " + id) };
}
} // namespace

juce::String hostUsage()
{
    return "usage: veldmere-host info [--set ID=VALUE]... [--set-normalised ID=0..1]... [--state-in FILE] [--rate HZ] [--block N] [--bundle PATH]\n"
           "       veldmere-host render IN.wav OUT.wav [--set ID=VALUE]... [--rate HZ] [--block N] [--double] [--offline] [--compare-dry] [--bundle PATH]\n"
           "                            [--state-in FILE] [--preset FILE.tspd] [--state-out FILE]\n"
           "       veldmere-host render --demo OUT.wav [options as above]\n"
           "       veldmere-host snapshot OUT.png [--scale 75|100|150] [--row2 0|1] [--set ID=VALUE]... [--state-in FILE] [--rate HZ] [--block N]\n"
           "                            [--help HELP-ID] [--crop eqResponse|clipCharOverlay|helpBubble] [--hover-panels]\n"
           "  snapshot opens the plug-in's editor in-process with no display, runs its timer while the demo\n"
           "  signal plays, and writes the window as a PNG;\n"
           "       veldmere-host window OUT.png [--show settings|bounce|presets|about|row2|size150|help] [--bundle PATH]\n"
           "  window loads the bundle, opens its editor in a window on the X server in DISPLAY, opens the\n"
           "  view with real mouse clicks and writes what the screen shows as a PNG;\n"
           "       veldmere-host soak [--minutes M] [--set ID=VALUE]... [--rate HZ] [--block N] [--double] [--bundle PATH]\n"
           "  the saved state, then the preset, then each --set is applied before rendering;\n"
           "  --state-out saves the plug-in's state after rendering;\n"
           "  info applies the sets, then restores --state-in (a project reopened over automated values),\n"
           "  then lists the parameters, their normalised values as the host reads them, and the programs;\n"
           "  soak renders M minutes (default 30) of program-like material offline and reports, per minute,\n"
           "  the processing time per block, the output's level and DC, and any non-finite sample";
}

HostOptions parseHostOptions (const juce::StringArray& args)
{
    HostOptions o;
    if (args.isEmpty())
        throw HostError ("no command given");

    // The command must be the first word; an option placed before it is taken as the command and
    // rejected.
    o.command = args[0];
    if (o.command != "info" && o.command != "render" && o.command != "snapshot" && o.command != "window"
        && o.command != "soak")
        throw HostError ("unknown command: " + o.command.toStdString());

    juce::StringArray positional;
    for (int i = 1; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Relative paths resolve against the working directory and absolute ones stay as they are;
        // a repeated single-value option keeps its last value, while --set entries accumulate.
        if (a == "--bundle")          o.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (takeValue (args, i));
        else if (a == "--set")        o.sets.push_back (parseSet (takeValue (args, i)));
        else if (a == "--set-normalised") o.normalisedSets.push_back (parseSet (takeValue (args, i), "--set-normalised"));
        else if (a == "--rate")       o.rate = parseNumber (takeValue (args, i), "--rate");
        else if (a == "--block")      o.block = (int) parseNumber (takeValue (args, i), "--block");
        else if (a == "--double")     o.doublePrecision = true;
        else if (a == "--offline")    o.offline = true;
        else if (a == "--demo")       o.demo = true;
        else if (a == "--compare-dry") o.compareDry = true;
        else if (a == "--state-in")   o.stateIn = juce::File::getCurrentWorkingDirectory().getChildFile (takeValue (args, i));
        else if (a == "--state-out")  o.stateOut = juce::File::getCurrentWorkingDirectory().getChildFile (takeValue (args, i));
        else if (a == "--scale")      o.scale = (int) parseNumber (takeValue (args, i), "--scale");
        else if (a == "--row2")       o.row2 = parseNumber (takeValue (args, i), "--row2") != 0.0;
        else if (a == "--help")       o.help = takeValue (args, i);
        else if (a == "--crop")       o.crop = takeValue (args, i);
        else if (a == "--hover-panels") o.hoverPanels = true;
        else if (a == "--show")       o.show = takeValue (args, i);
        else if (a == "--minutes")    o.minutes = parseNumber (takeValue (args, i), "--minutes");
        else if (a == "--preset")     o.preset = juce::File::getCurrentWorkingDirectory().getChildFile (takeValue (args, i));
        else if (a.startsWith ("--")) throw HostError ("unknown option: " + a.toStdString());
        else                          positional.add (a);
    }

    // Checked after the loop, so the defaults must pass these ranges as well.
    if (o.rate < 8000.0 || o.rate > 768000.0)
        throw HostError ("--rate must be between 8000 and 768000 Hz");
    if (o.block < 1 || o.block > 65536)
        throw HostError ("--block must be between 1 and 65536 samples");
    for (const auto& [id, v] : o.normalisedSets)
        if (! (v >= 0.0f && v <= 1.0f))
            throw HostError ("--set-normalised value of " + id.toStdString() + " must be between 0 and 1");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (o.command == "info")
    {
        if (! positional.isEmpty())
            throw HostError ("info takes no file arguments");
        // A default File means the option was not given.
        if (o.stateOut != juce::File() || o.preset != juce::File())
            throw HostError ("--state-out and --preset belong to render");
    }
    else if (o.command == "snapshot")
    {
        if (positional.size() != 1)
            throw HostError ("snapshot expects exactly one output file");
        // Any whole number from 75 to 150 passes, not only the three sizes the usage text lists.
        if (o.scale < 75 || o.scale > 150)
            throw HostError ("--scale must be between 75 and 150");
        if (o.stateOut != juce::File() || o.preset != juce::File())
            throw HostError ("--state-out and --preset belong to render");
        if (o.crop.isNotEmpty() && ! juce::StringArray { "eqResponse", "clipCharOverlay", "helpBubble" }.contains (o.crop))
            throw HostError ("--crop must be eqResponse, clipCharOverlay or helpBubble");
        o.output = cwd.getChildFile (positional[0]);
    }
    else if (o.command == "window")
    {
        if (positional.size() != 1)
            throw HostError ("window expects exactly one output file");
        // The same list BundleWindow's openView answers to, so an accepted --show always names a
        // view it knows.
        if (o.show.isNotEmpty() && ! windowViews().contains (o.show))
            throw HostError ("--show must be one of " + windowViews().joinIntoString (", ").toStdString());
        o.output = cwd.getChildFile (positional[0]);
    }
    else if (o.command == "soak")
    {
        if (! positional.isEmpty() || o.stateIn != juce::File() || o.stateOut != juce::File() || o.preset != juce::File())
            throw HostError ("soak takes no files");
        // The range is more than 0 and at most 1440 minutes.
        if (! (o.minutes > 0.0 && o.minutes <= 24.0 * 60.0))
            throw HostError ("--minutes must be more than 0 and at most a day");
    }
    else if (o.demo)
    {
        if (positional.size() != 1)
            throw HostError ("render --demo expects exactly one output file");
        o.output = cwd.getChildFile (positional[0]);
    }
    else
    {
        // A plain render takes its input file first, then its output file.
        if (positional.size() != 2)
            throw HostError ("render expects an input and an output file");
        o.input = cwd.getChildFile (positional[0]);
        o.output = cwd.getChildFile (positional[1]);
    }
    return o;
}
