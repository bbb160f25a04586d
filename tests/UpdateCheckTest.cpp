/*
 * Runs the update check against a local HTTP server that replies with a chosen response, either at
 * once, never, or only after the test releases it. Most tests call checkForUpdates directly,
 * passing the fixture's processor with its alive flag and publication lock. They then read the
 * three notice fields (updateAvailable, latestVersion, updateUrl). Other tests let the constructor
 * start the check on its own thread and follow the shared alive flag through a weak_ptr, which
 * expires once no owner holds the flag. The lifetime tests destroy the processor, or end a child
 * process, while a request is still pending.
 */
#include "LoopbackHttpServer.h"
#include "TestEnvironment.h"
#include "processor/UpdateCheck.h"
#include "processor/VeldmereProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <thread>

namespace
{
using Response = LoopbackHttpServer::Response;
using Answer = LoopbackHttpServer::Answer;

// Upper bound for waits that should end quickly; a test only reaches it when something hangs.
constexpr int boundMs = 10000;

// Polls condition every 5 ms until it holds or timeoutMs has passed, and returns whether it held.
// The condition is tested before the deadline, so a condition that is already true returns true
// even with a zero timeout.
bool waitUntil (const std::function<bool()>& condition, int timeoutMs = boundMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}

// A 200 response with a JSON content type and the given body.
Response json (std::string body) { return { 200, "application/json", std::move (body) }; }

// Both strings are published by the checking thread, so they are read with std::atomic_load and
// then dereferenced.
juce::String latestVersionOf (VeldmereProcessor& p) { return *std::atomic_load (&p.latestVersion); }
juce::String updateUrlOf (VeldmereProcessor& p) { return *std::atomic_load (&p.updateUrl); }

// The state of a processor that shows no update: the flag is off and both strings are empty.
void expectNoNotice (VeldmereProcessor& p)
{
    EXPECT_FALSE (p.updateAvailable.load());
    EXPECT_EQ (latestVersionOf (p), juce::String());
    EXPECT_EQ (updateUrlOf (p), juce::String());
}

// A processor whose own check asks no one, so the test's run of the thread body is the only one.
class UpdateCheckTest : public testing::Test
{
protected:
    // Runs the check body on the calling thread with the processor's own flag and lock, so the
    // outcome can be read as soon as it returns.
    void checkAgainst (const juce::String& base)
    {
        checkForUpdates (processor.get(), processor->aliveFlag, processor->updatePublicationLock, base);
    }

    std::unique_ptr<VeldmereProcessor> processor = std::make_unique<VeldmereProcessor> (juce::String());
};

// One server response and the notice it should give. version and link are compared only when
// notice is true, and name becomes the instance's suffix.
struct DocumentCase
{
    const char* name;
    Response response;
    bool notice;
    const char* version;
    const char* link;
};

class VersionDocumentTest : public UpdateCheckTest, public testing::WithParamInterface<DocumentCase>
{
};

TEST_P (VersionDocumentTest, ShowsTheNoticeOnlyForANewerVersion)
{
    const auto& c = GetParam();
    LoopbackHttpServer server (c.response);
    checkAgainst (server.getBase());

    // The check must request this fixed path under the service base.
    EXPECT_EQ (server.getLastRequestLine(), "GET /api/veldmere/version.json HTTP/1.1");
    // Returning the void call ends the test after checking that nothing was published.
    if (! c.notice)
        return expectNoNotice (*processor);

    EXPECT_TRUE (processor->updateAvailable.load());
    EXPECT_EQ (latestVersionOf (*processor), c.version);
    EXPECT_EQ (updateUrlOf (*processor), c.link);
}

// Expected link for the cases that carry a url; it must match the url written inside their JSON
// bodies.
const char* const link = "https://example.invalid/download";

// The cases bracket the running version: 1.1.2 and 1.0.9 give no notice and 1.1.3 gives one.
// TwoDigitPatch needs a numeric comparison per component, since the text "1.1.10" sorts before
// "1.1.2". A non-string latest or url rejects the whole document, while a missing url still gives
// a notice with an empty link. Extra fields and key order do not matter. A non-JSON page, an array
// and an empty body give no notice. The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P (
    Documents, VersionDocumentTest,
    testing::Values (
        DocumentCase { "NewerPatch", json (R"({"latest":"1.1.3","url":"https://example.invalid/download"})"), true, "1.1.3", link },
        DocumentCase { "NewerMinor", json (R"({"latest":"1.2","url":"https://example.invalid/download","notes":[1,2]})"), true, "1.2", link },
        DocumentCase { "TwoDigitPatch", json (R"({"url":"https://example.invalid/download","latest":"1.1.10"})"), true, "1.1.10", link },
        DocumentCase { "NewerWithoutUrl", json (R"({"latest":"1.2"})"), true, "1.2", "" },
        DocumentCase { "SameVersion", json (R"({"latest":"1.1.2","url":"https://example.invalid/download"})"), false, "", "" },
        DocumentCase { "OlderVersion", json (R"({"latest":"1.0.9","url":"https://example.invalid/download"})"), false, "", "" },
        DocumentCase { "NoLatest", json (R"({"url":"https://example.invalid/download"})"), false, "", "" },
        DocumentCase { "NumericLatest", json (R"({"latest":1.2,"url":"https://example.invalid/download"})"), false, "", "" },
        DocumentCase { "NumericUrl", json (R"({"latest":"1.2","url":7})"), false, "", "" },
        DocumentCase { "ArrayDocument", json (R"(["1.2"])"), false, "", "" },
        DocumentCase { "HtmlErrorPage", Response { 404, "text/html", "<html><body>Not found</body></html>" }, false, "", "" },
        DocumentCase { "EmptyBody", json (""), false, "", "" }),
    [] (const testing::TestParamInfo<DocumentCase>& caseInfo) { return std::string (caseInfo.param.name); });

TEST_F (UpdateCheckTest, RefusedConnectionLeavesTheNoticeOff)
{
    juce::StreamingSocket probe;
    // Port 0 lets the system pick a free port. Closing the listener at once leaves an address with
    // nothing listening, so the connection is refused.
    ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
    const auto closedPort = probe.getBoundPort();
    probe.close();

    checkAgainst ("http://127.0.0.1:" + juce::String (closedPort));
    expectNoNotice (*processor);
}

// Takes about the connection timeout (3 s): the check must give up by itself.
TEST_F (UpdateCheckTest, SilentServerIsAbandonedAndLeavesTheNoticeOff)
{
    // Answer::never: the server takes the request but never replies, so only the client's own
    // timeout can end the check.
    LoopbackHttpServer server (json (R"({"latest":"1.2"})"), Answer::never);
    checkAgainst (server.getBase());

    // With a zero wait this only asks whether the request already arrived, which it must have done
    // before checkAgainst returned.
    EXPECT_TRUE (server.waitForRequest (0));
    EXPECT_TRUE (waitUntil ([&] { return server.clientGaveUp(); }, 2000));
    expectNoNotice (*processor);
}

// The destructor clears the flag and then takes the publication lock; a check that has its answer
// but finds the lock taken must not publish once it gets the lock.
TEST_F (UpdateCheckTest, PublicationWaitingForTheDestructorsLockDoesNotWrite)
{
    LoopbackHttpServer server (json (R"({"latest":"1.2","url":"https://example.invalid/download"})"));
    // Holding the lock here plays the destructor's part; the check thread must block on it once it
    // has the server's answer.
    std::unique_lock<std::mutex> destructorSide (*processor->updatePublicationLock);

    // The check runs on its own thread because it will block on the lock held above. The base is
    // copied into the lambda.
    std::thread check ([this, base = server.getBase()] { checkAgainst (base); });
    ASSERT_TRUE (waitUntil ([&] { return server.hasAnswered(); }));
    // Give a check that ignored the lock the chance to write; the correct one is blocked meanwhile.
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    EXPECT_FALSE (processor->updateAvailable.load());

    // Same order as the destructor: clear the flag, then release the lock. The check wakes to a
    // false flag and must drop its answer.
    processor->aliveFlag->exchange (false);
    destructorSide.unlock();
    // join waits for the check to return before its result is inspected.
    check.join();
    expectNoNotice (*processor);
}

TEST (UpdateCheckThread, ConstructorStartsTheCheckAgainstItsServiceBase)
{
    LoopbackHttpServer server (json (R"({"latest":"1.1.3","url":"https://example.invalid/download"})"));
    // A non-empty service base makes the constructor start the check on a background thread.
    auto processor = std::make_unique<VeldmereProcessor> (server.getBase());
    // The weak_ptr keeps nothing alive: it expires only after the processor and every other owner
    // of the flag have let go.
    std::weak_ptr<std::atomic<bool>> threadAlive = processor->aliveFlag;

    ASSERT_TRUE (waitUntil ([&] { return processor->updateAvailable.load(); }));
    EXPECT_EQ (latestVersionOf (*processor), "1.1.3");
    EXPECT_EQ (updateUrlOf (*processor), "https://example.invalid/download");

    // Destroying the processor must be followed by the thread releasing its share of the flag.
    processor.reset();
    EXPECT_TRUE (waitUntil ([&] { return threadAlive.expired(); }));
}

// Raw storage for a processor, so the test can see whether anything writes into it after the
// destructor has run (under AddressSanitizer and without it).
class ProcessorStorage
{
public:
    // Exactly sizeof (VeldmereProcessor) bytes at its alignment, allocated with aligned operator
    // new and freed with the matching aligned delete. The memory outlives the object built in it.
    ProcessorStorage() : bytes (static_cast<unsigned char*> (::operator new (size, alignment))) {}
    ~ProcessorStorage() { ::operator delete (bytes, alignment); }

    // Placement new: the caller must run the destructor by hand before this storage is freed.
    VeldmereProcessor* construct (const juce::String& base) { return new (bytes) VeldmereProcessor (base); }
    // Overwrites the whole block with one byte, so a later write into it shows as a changed byte.
    void fill (unsigned char value) { std::memset (bytes, value, size); }
    bool holdsOnly (unsigned char value) const
    {
        return std::all_of (bytes, bytes + size, [value] (unsigned char b) { return b == value; });
    }

private:
    static constexpr std::size_t size = sizeof (VeldmereProcessor);
    static constexpr std::align_val_t alignment { alignof (VeldmereProcessor) };
    unsigned char* bytes;
};

TEST (UpdateCheckThread, DestroyingTheProcessorWhileTheRequestIsPendingLeavesItUntouched)
{
    // afterRelease holds the answer back until release(), so the request is still pending when the
    // processor is destroyed.
    LoopbackHttpServer server (json (R"({"latest":"9.9.9","url":"https://example.invalid/download"})"),
                               Answer::afterRelease);
    ProcessorStorage storage;
    auto* processor = storage.construct (server.getBase());
    std::weak_ptr<std::atomic<bool>> threadAlive = processor->aliveFlag;
    // Waiting for the request first ensures the thread is inside its network call when the
    // destructor runs.
    ASSERT_TRUE (server.waitForRequest (boundMs));

    // The storage stays allocated after this call, so a stray write by the thread lands in owned
    // memory, where holdsOnly can see it.
    processor->~VeldmereProcessor();
    // The answer is still held back here, so this shows the destructor returned without waiting
    // for the request.
    EXPECT_FALSE (server.hasAnswered()) << "the destructor must not wait for the network";
    storage.fill (0xA5);

    server.release();
    ASSERT_TRUE (waitUntil ([&] { return threadAlive.expired(); })) << "the thread did not finish";
    EXPECT_TRUE (server.hasAnswered());
    EXPECT_TRUE (storage.holdsOnly (0xA5)) << "the thread wrote into the destroyed processor";
}
// Run only as the child process of the next test: leaves a check pending and ends the process.
TEST (UpdateCheckThread, DISABLED_ExitWithACheckPending)
{
    // The parent test passes the server's address through the environment, which this child
    // process inherits.
    const auto base = juce::SystemStats::getEnvironmentVariable ("VELDMERE_PENDING_CHECK_BASE", {});
    ASSERT_TRUE (base.startsWith ("http://127.0.0.1:"));
    // Creates and destroys the processor at once, so its check is still waiting on the server
    // while the test ends and the process exits.
    std::make_unique<VeldmereProcessor> (base).reset();
}

TEST (UpdateCheckThread, ProcessExitWaitsForAPendingCheck)
{
    LoopbackHttpServer server (json (R"({"latest":"1.2"})"), Answer::afterRelease);
    // Set before the child starts, so the child inherits it.
    TestEnvironment::setVariable ("VELDMERE_PENDING_CHECK_BASE", server.getBase().toStdString());

    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    // Runs this same executable filtered to the disabled test; gtest skips tests whose names begin
    // with DISABLED_ unless --gtest_also_run_disabled_tests is given.
    ASSERT_TRUE (child.start (juce::StringArray { self, "--gtest_also_run_disabled_tests",
                                                  "--gtest_filter=UpdateCheckThread.DISABLED_ExitWithACheckPending" }));
    ASSERT_TRUE (server.waitForRequest (boundMs));

    // The answer is held back, so a child still running one second after its request shows that
    // exit waits for the check.
    EXPECT_FALSE (child.waitForProcessToFinish (1000)) << "the process ended while its check was still running";
    server.release();
    ASSERT_TRUE (child.waitForProcessToFinish (boundMs));
    // Exit code 0 means the child's test passed and it ended normally; otherwise its output is
    // printed.
    EXPECT_EQ (child.getExitCode(), 0u) << child.readAllProcessOutput();
}
} // namespace
