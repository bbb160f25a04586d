// How long opening an instance takes and how much memory one more instance adds. The first
// instance of a process is timed in a child process of its own, so whatever earlier
// benchmarks loaded does not make it look faster.
#include "ScratchHome.h"
#include "processor/VeldmereProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
double secondsToConstruct()
{
    const auto start = std::chrono::steady_clock::now();
    auto processor = std::make_unique<VeldmereProcessor>();
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize (processor.get());
    return std::chrono::duration<double> (end - start).count();
}

// Constructs one instance in a fresh child process and returns its construction time.
double firstInstanceSeconds()
{
    int fds[2];
    if (pipe (fds) != 0)
        return -1.0;
    const pid_t child = fork();
    if (child == 0)
    {
        close (fds[0]);
        double seconds = -1.0;
        {
            juce::ScopedJuceInitialiser_GUI juce;
            seconds = secondsToConstruct();
        }
        const auto written = write (fds[1], &seconds, sizeof (seconds));
        _exit (written == (ssize_t) sizeof (seconds) ? 0 : 1);
    }
    close (fds[1]);
    double seconds = -1.0;
    if (child < 0 || read (fds[0], &seconds, sizeof (seconds)) != (ssize_t) sizeof (seconds))
        seconds = -1.0;
    close (fds[0]);
    int status = 0;
    if (child > 0)
        waitpid (child, &status, 0);
    return seconds;
}

void firstInstance (benchmark::State& state)
{
    useScratchHome();
    for (auto _ : state)
    {
        const double seconds = firstInstanceSeconds();
        if (seconds < 0.0)
        {
            state.SkipWithError ("the child process did not report");
            return;
        }
        state.SetIterationTime (seconds);
    }
}

std::size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// With one instance open: the time to open another, and the heap it keeps.
void furtherInstance (benchmark::State& state)
{
    useScratchHome();
    juce::ScopedJuceInitialiser_GUI juce;
    auto first = std::make_unique<VeldmereProcessor>();
    double bytes = 0.0;
    for (auto _ : state)
    {
        const auto before = heapInUse();
        const auto start = std::chrono::steady_clock::now();
        auto another = std::make_unique<VeldmereProcessor>();
        const auto end = std::chrono::steady_clock::now();
        bytes = (double) heapInUse() - (double) before;
        state.SetIterationTime (std::chrono::duration<double> (end - start).count());
        state.PauseTiming();
        another.reset();
        state.ResumeTiming();
    }
    state.counters["addedBytes"] = bytes;
}
} // namespace

BENCHMARK (firstInstance)->UseManualTime()->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (furtherInstance)->UseManualTime()->Iterations (10)->Unit (benchmark::kMillisecond);
