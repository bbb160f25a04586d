// Every test process gets its own empty HOME (and XDG_CONFIG_HOME inside it), so preset and settings files never reach a real home.
// VELDMERE_TEST_KERNELS (baseline-sse, avx2-fma, avx512) runs every model on that build of the
// neural kernels, so the whole suite can be run once per build.
#include "engine/neural/NeuralKernels.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
constexpr int skippedExitCode = 77;
}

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

    if (const char* wanted = std::getenv ("VELDMERE_TEST_KERNELS"))
    {
        const auto sets = neural::supportedKernels();
        const auto found = std::find_if (sets.begin(), sets.end(), [&] (auto* s) { return std::string (s->name) == wanted; });
        if (found == sets.end())
        {
            std::fprintf (stderr, "VELDMERE_TEST_KERNELS=%s: this CPU has no such build of the kernels\n", wanted);
            return 2;
        }
        neural::useKernels (**found);
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    // ctest runs one test per process: a test that only skipped (no X server here) reports the
    // code ctest is told means "skipped" (SKIP_RETURN_CODE), not a pass. A failure stays 1.
    const auto& run = *testing::UnitTest::GetInstance();
    if (result == 0 && run.skipped_test_count() > 0 && run.successful_test_count() == 0)
        return skippedExitCode;
    return result;
}
