#pragma once
// A raw HTTP/1.1 client over a loopback socket for the tests: it sends exactly the bytes it is
// given, so that slow, idle and oversized requests can be made, and gives up after a time-out
// (a hang detector, never a measure).

#include <string>

namespace vantrel::test {

class THttpClient {
public:
    explicit THttpClient(int Port);
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    bool Connected() const { return Fd >= 0; }
    // Sends as much of Bytes as the server takes; stops early when the server answers or closes.
    bool Send(const std::string& Bytes);
    // Reads until the server closes or TimeoutMs passes; returns what came.
    std::string ReadAll(int TimeoutMs = 5000);
    // Reads until Text has come (true) or TimeoutMs passes (false).
    bool ReadUntil(const std::string& Text, std::string& Got, int TimeoutMs = 5000);
    // True when the server closes the connection within TimeoutMs.
    bool ClosedWithin(int TimeoutMs);

private:
    int Fd = -1;
};

struct THttpReply {
    int Status = 0;
    std::string Headers; // the head, lower case
    std::string Body;
};

// One request (Connection: close) and its answer; Status 0 when none came. ExtraHeaders are
// whole lines ("Name: value\r\n"); a Body goes with its length.
THttpReply HttpGet(int Port, const std::string& Target, const std::string& Method = "GET",
                   const std::string& ExtraHeaders = {}, const std::string& Body = {});

} // namespace vantrel::test
