#include "UpdateCheck.h"
#include "VeldmereProcessor.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <string>
#include <thread>

namespace
{
constexpr const char* versionDocumentPath = "/api/veldmere/version.json";
constexpr int connectionTimeoutMs = 3000;

// The longest a check can take against a service that stops answering: 3 s to connect, then 3 s
// without data before the transfer is abandoned, plus a margin.
constexpr auto teardownWaitLimit = std::chrono::seconds (7);

// The checks still running. Its teardown (process exit or module unload) waits for them.
class RunningChecks
{
public:
    static RunningChecks& instance()
    {
        // Creating a stream without opening it sets up the network library's global state and the
        // framework's lock around it, without any traffic. Done before the registry exists, that
        // state is torn down only after the registry has waited for the checks that use it.
        static const bool networkReady = [] { juce::WebInputStream unopened (juce::URL(), false); return true; }();
        static RunningChecks registry;
        juce::ignoreUnused (networkReady);
        return registry;
    }

    ~RunningChecks()
    {
        std::unique_lock<std::mutex> hold (lock);
        idle.wait_for (hold, teardownWaitLimit, [this] { return running == 0; });
    }

    void started()
    {
        const std::lock_guard<std::mutex> hold (lock);
        ++running;
    }

    // Notifies under the lock: once a waiting teardown can go on, this thread no longer touches it.
    void finished()
    {
        const std::lock_guard<std::mutex> hold (lock);
        --running;
        idle.notify_all();
    }

private:
    RunningChecks() = default;

    std::mutex lock;
    std::condition_variable idle;
    int running = 0;
};

// The whole response as text, or empty when there is none or the processor has gone meanwhile.
std::string fetchVersionDocument (const juce::String& serviceBase, const std::atomic<bool>& alive)
{
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs (connectionTimeoutMs);
    const auto stream = juce::URL (serviceBase + versionDocumentPath).createInputStream (options);
    if (stream == nullptr || ! alive.load())
        return {};

    return stream->readEntireStreamAsString().toStdString();
}

struct VersionNotice
{
    juce::String latest, url;
};

// Throws for anything that is not a JSON object whose "latest" and "url", where present, are strings.
VersionNotice readVersionDocument (const std::string& text)
{
    const auto document = nlohmann::json::parse (text);
    const auto latest = document.value ("latest", std::string());
    const auto url = document.value ("url", std::string());
    return { juce::String::fromUTF8 (latest.data(), (int) latest.size()),
             juce::String::fromUTF8 (url.data(), (int) url.size()) };
}

bool isNewerThanThisBuild (const juce::String& version)
{
    return version.isNotEmpty() && version.compareNatural (JucePlugin_VersionString) > 0;
}

// Version first, then the link, then the flag: a reader that sees the flag finds both texts complete.
void publish (VeldmereProcessor& processor, const VersionNotice& notice)
{
    std::atomic_exchange (&processor.latestVersion, std::make_shared<const juce::String> (notice.latest));
    std::atomic_exchange (&processor.updateUrl, std::make_shared<const juce::String> (notice.url));
    processor.updateAvailable.store (true);
}
} // namespace

void checkForUpdates (VeldmereProcessor* processor,
                      std::shared_ptr<std::atomic<bool>> aliveFlag,
                      std::shared_ptr<std::mutex> publicationLock,
                      juce::String serviceBase)
{
    try
    {
        if (serviceBase.isEmpty())
            return;

        const auto text = fetchVersionDocument (serviceBase, *aliveFlag);
        if (text.empty() || ! aliveFlag->load())
            return;

        const auto notice = readVersionDocument (text);
        if (! isNewerThanThisBuild (notice.latest))
            return;

        const std::lock_guard<std::mutex> lock (*publicationLock);
        if (aliveFlag->load())
            publish (*processor, notice);
    }
    catch (...)
    {
        // A failed check only means no notice.
    }
}

void startUpdateCheck (VeldmereProcessor* processor,
                       std::shared_ptr<std::atomic<bool>> aliveFlag,
                       std::shared_ptr<std::mutex> publicationLock,
                       juce::String serviceBase)
{
    auto& running = RunningChecks::instance();
    running.started();
    try
    {
        // The check takes over the copies, so they are released before the registry hears of the end.
        std::thread ([=, &running]() mutable
                     {
                         checkForUpdates (processor, std::move (aliveFlag), std::move (publicationLock),
                                          std::move (serviceBase));
                         running.finished();
                     })
            .detach();
    }
    catch (...)
    {
        running.finished();
        throw;
    }
}
