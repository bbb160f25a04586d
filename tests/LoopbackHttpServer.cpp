#include "LoopbackHttpServer.h"

namespace
{
// The length of each poll; stopping is checked between polls, so the thread notices it within
// about one step.
constexpr int pollMs = 20;
}

LoopbackHttpServer::LoopbackHttpServer (Response responseToSend, Answer whenToAnswer)
    : response (std::move (responseToSend)), answer (whenToAnswer)
{
    if (! listener.createListener (0, "127.0.0.1"))
        throw std::runtime_error ("cannot listen on 127.0.0.1");
    // The thread starts only after the listener is bound, so run never polls an unbound socket.
    thread = std::thread ([this] { run(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Set before the join, otherwise run's loop would never end.
    stopping = true;
    thread.join();
    listener.close();
}

juce::String LoopbackHttpServer::getBase() const
{
    return "http://127.0.0.1:" + juce::String (listener.getBoundPort());
}

juce::String LoopbackHttpServer::getLastRequestLine() const
{
    const juce::ScopedLock lock (requestLineLock);
    return lastRequestLine;
}

void LoopbackHttpServer::run()
{
    while (! stopping)
    {
        if (listener.waitUntilReady (true, pollMs) != 1)
            continue;
        if (std::unique_ptr<juce::StreamingSocket> client { listener.waitForNextConnection() })
            serve (*client);
    }
}

void LoopbackHttpServer::serve (juce::StreamingSocket& client)
{
    if (! readRequestHead (client))
        return;
    requestArrived.signal();

    if (answer == Answer::never)
        return waitForClientToClose (client);
    if (answer == Answer::afterRelease)
        for (int waited = 0; ! stopping && waited < holdLimitMs && ! released.wait (pollMs); waited += pollMs) {}

    sendResponse (client);
}

bool LoopbackHttpServer::readRequestHead (juce::StreamingSocket& client)
{
    std::string head;
    char buffer[1024];
    // A request head can arrive in several reads, so the reads are collected until the blank line
    // shows.
    for (int waited = 0; ! stopping && waited < holdLimitMs; waited += pollMs)
    {
        if (client.waitUntilReady (true, pollMs) != 1)
            continue;
        const int n = client.read (buffer, (int) sizeof (buffer), false);
        // A read of zero or less means the client closed or failed; nothing is signalled then.
        if (n <= 0)
            return false;
        head.append (buffer, (size_t) n);
        if (const auto end = head.find ("\r\n\r\n"); end != std::string::npos)
        {
            const juce::ScopedLock lock (requestLineLock);
            lastRequestLine = juce::String (head.substr (0, head.find ("\r\n")));
            return true;
        }
    }
    return false;
}

void LoopbackHttpServer::sendResponse (juce::StreamingSocket& client)
{
    // Every status other than 200 gets the reason "Error".
    const auto reason = response.status == 200 ? "OK" : "Error";
    const auto message = "HTTP/1.1 " + std::to_string (response.status) + " " + reason + "\r\n"
                         + "Content-Type: " + response.contentType + "\r\n"
                         + "Content-Length: " + std::to_string (response.body.size()) + "\r\n"
                         + "Connection: close\r\n\r\n" + response.body;
    answered = true;
    client.write (message.data(), (int) message.size());
}

void LoopbackHttpServer::waitForClientToClose (juce::StreamingSocket& client)
{
    char byte;
    for (int waited = 0; ! stopping && waited < holdLimitMs; waited += pollMs)
        if (client.waitUntilReady (true, pollMs) == 1 && client.read (&byte, 1, false) <= 0)
            return void (clientClosedFirst = true);
}
