// Every test process gets its own empty HOME (and XDG_CONFIG_HOME inside it), so preset and settings files never reach a real home.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    const char* base = std::getenv ("HOME");
    std::string pattern = std::string (base != nullptr ? base : "/tmp") + "/veldmere-test-XXXXXX";
    if (char* dir = mkdtemp (pattern.data()))
    {
        setenv ("HOME", dir, 1);
        // The application-data folder follows XDG_CONFIG_HOME when it is set.
        setenv ("XDG_CONFIG_HOME", (std::string (dir) + "/.config").c_str(), 1);
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
