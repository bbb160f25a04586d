#pragma once

#include <cstdlib>
#include <string>

// The processor writes its user-default preset under HOME: keep it out of the real one.
inline void useScratchHome()
{
    static const bool done = [] {
        std::string pattern = "/tmp/veldmere-bench-XXXXXX";
        if (char* dir = mkdtemp (pattern.data()))
            setenv ("HOME", dir, 1);
        return true;
    }();
    (void) done;
}
