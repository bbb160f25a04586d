// Every test process gets its own empty HOME, so preset and settings files never reach a real home.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    const char* base = std::getenv ("HOME");
    std::string pattern = std::string (base != nullptr ? base : "/tmp") + "/veldmere-test-XXXXXX";
    if (char* dir = mkdtemp (pattern.data()))
        setenv ("HOME", dir, 1);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
