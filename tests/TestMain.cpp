// Every test process gets its own empty HOME (and XDG_CONFIG_HOME inside it), so preset and settings files never reach a real home.
// On Windows, where the application-data folder comes from the shell, the processor is pointed at
// a folder inside that HOME instead.
// VELDMERE_TEST_KERNELS (baseline-sse, avx2-fma, avx512) runs every model on that build of the
// neural kernels, so the whole suite can be run once per build.
#include "TestEnvironment.h"
#include "engine/neural/NeuralKernels.h"
#include "processor/VeldmereProcessor.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
constexpr int skippedExitCode = 77;

std::filesystem::path scratchBase()
{
#if defined(_WIN32)
    return std::filesystem::temp_directory_path();
#else
    const char* base = std::getenv ("HOME");
    return base != nullptr ? base : "/tmp";
#endif
}
} // namespace

int main (int argc, char** argv)
{
    const auto dir = TestEnvironment::makeUniqueFolder (scratchBase(), "veldmere-test-");
    if (! dir.empty())
    {
        TestEnvironment::setVariable ("HOME", dir.string());
        // The application-data folder follows XDG_CONFIG_HOME when it is set.
        TestEnvironment::setVariable ("XDG_CONFIG_HOME", (dir / ".config").string());
#if defined(_WIN32)
        VeldmereProcessor::setApplicationDataFolderForTests (juce::File (dir.string()).getChildFile ("AppData"));
#endif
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
