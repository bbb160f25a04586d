#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <string>
#include <thread>

// A minimal HTTP server for tests, listening on 127.0.0.1 only (an ephemeral port). It serves one
// connection at a time and answers every request with the same response, either at once, only
// after release() (or a safety limit), or never (it keeps the connection open and watches whether
// the client gives up).
class LoopbackHttpServer
{
public:
    enum class Answer { immediately, afterRelease, never };

    struct Response
    {
        int status = 200;
        std::string contentType = "application/json";
        std::string body;
    };

    explicit LoopbackHttpServer (Response response, Answer answer = Answer::immediately);
    ~LoopbackHttpServer();

    // "http://127.0.0.1:<port>", the scheme and host a client puts before the request path.
    juce::String getBase() const;

    bool waitForRequest (int timeoutMs) { return requestArrived.wait (timeoutMs); }
    juce::String getLastRequestLine() const;
    void release() { released.signal(); }
    bool hasAnswered() const noexcept { return answered.load(); }
    bool clientGaveUp() const noexcept { return clientClosedFirst.load(); }

    // How long an unanswered connection is held open at most, so that no test can hang on it.
    static constexpr int holdLimitMs = 10000;

private:
    void run();
    void serve (juce::StreamingSocket& client);
    bool readRequestHead (juce::StreamingSocket& client);
    void sendResponse (juce::StreamingSocket& client);
    void waitForClientToClose (juce::StreamingSocket& client);

    const Response response;
    const Answer answer;
    juce::StreamingSocket listener;
    std::atomic<bool> stopping { false };
    std::atomic<bool> answered { false };
    std::atomic<bool> clientClosedFirst { false };
    juce::WaitableEvent requestArrived { true }, released { true };
    mutable juce::CriticalSection requestLineLock;
    juce::String lastRequestLine;
    std::thread thread;
};
