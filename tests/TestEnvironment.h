#pragma once

// Portable stand-ins for the POSIX calls the test processes use to set up their own folders.
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace TestEnvironment
{
inline void setVariable (const char* name, const std::string& value)
{
#if defined(_WIN32)
    _putenv_s (name, value.c_str());
#else
    setenv (name, value.c_str(), 1);
#endif
}

// A new, empty folder named prefix + random letters inside base (what mkdtemp does); empty when
// none could be made.
inline std::filesystem::path makeUniqueFolder (const std::filesystem::path& base, const std::string& prefix)
{
    std::random_device seed;
    std::mt19937 random (seed());
    std::uniform_int_distribution<int> letter (0, 25);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        auto name = prefix;
        for (int i = 0; i < 6; ++i)
            name += (char) ('a' + letter (random));
        std::error_code error;
        if (std::filesystem::create_directory (base / name, error))
            return base / name;
    }
    return {};
}

// The test process's own home folder, which TestMain creates and exports as HOME.
inline juce::File home() { return juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {})); }
} // namespace TestEnvironment
