#include "HttpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace vantrel::test {

THttpClient::THttpClient(int Port) {
    Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_port = htons(static_cast<uint16_t>(Port));
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (Fd >= 0 && connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) {
        close(Fd);
        Fd = -1;
    }
}

THttpClient::~THttpClient() {
    if (Fd >= 0)
        close(Fd);
}

bool THttpClient::Send(const std::string& Bytes) {
    std::size_t Done = 0;
    while (Done < Bytes.size()) {
        pollfd P{Fd, POLLIN, 0};
        if (poll(&P, 1, 0) > 0)
            return false; // the server answered (or closed) before taking it all
        const std::size_t Chunk = std::min<std::size_t>(16384, Bytes.size() - Done);
        const ssize_t N = send(Fd, Bytes.data() + Done, Chunk, MSG_NOSIGNAL);
        if (N <= 0)
            return false;
        Done += static_cast<std::size_t>(N);
    }
    return true;
}

std::string THttpClient::ReadAll(int TimeoutMs) {
    std::string Got;
    ReadUntil(std::string(1, '\0'), Got, TimeoutMs);
    return Got;
}

bool THttpClient::ReadUntil(const std::string& Text, std::string& Got, int TimeoutMs) {
    using TClock = std::chrono::steady_clock;
    const auto End = TClock::now() + std::chrono::milliseconds(TimeoutMs);
    while (Got.find(Text) == std::string::npos) {
        const auto Left =
            std::chrono::duration_cast<std::chrono::milliseconds>(End - TClock::now()).count();
        pollfd P{Fd, POLLIN, 0};
        if (Left <= 0 || poll(&P, 1, static_cast<int>(Left)) <= 0)
            return false;
        char Buffer[65536];
        const ssize_t N = recv(Fd, Buffer, sizeof Buffer, 0);
        if (N <= 0)
            return false;
        Got.append(Buffer, static_cast<std::size_t>(N));
    }
    return true;
}

bool THttpClient::ClosedWithin(int TimeoutMs) {
    using TClock = std::chrono::steady_clock;
    const auto End = TClock::now() + std::chrono::milliseconds(TimeoutMs);
    for (;;) {
        const auto Left =
            std::chrono::duration_cast<std::chrono::milliseconds>(End - TClock::now()).count();
        pollfd P{Fd, POLLIN, 0};
        if (Left <= 0 || poll(&P, 1, static_cast<int>(Left)) <= 0)
            return false;
        char Buffer[4096];
        if (recv(Fd, Buffer, sizeof Buffer, 0) <= 0)
            return true;
    }
}

THttpReply HttpGet(int Port, const std::string& Target, const std::string& Method,
                   const std::string& ExtraHeaders, const std::string& Body) {
    THttpClient Client(Port);
    THttpReply Reply;
    if (!Client.Connected())
        return Reply;
    Client.Send(Method + " " + Target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n" +
                ExtraHeaders +
                (Body.empty() ? std::string()
                              : "Content-Type: application/json\r\nContent-Length: " +
                                    std::to_string(Body.size()) + "\r\n") +
                "\r\n" + Body);
    const std::string Got = Client.ReadAll();
    const auto HeadEnd = Got.find("\r\n\r\n");
    if (Got.size() < 12 || HeadEnd == std::string::npos)
        return Reply;
    Reply.Status = std::stoi(Got.substr(9, 3));
    Reply.Headers = Got.substr(0, HeadEnd);
    std::transform(Reply.Headers.begin(), Reply.Headers.end(), Reply.Headers.begin(),
                   [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    Reply.Body = Got.substr(HeadEnd + 4);
    if (Reply.Headers.find("transfer-encoding: chunked") != std::string::npos) {
        std::string Plain;
        std::size_t Pos = 0;
        for (;;) {
            const auto Eol = Reply.Body.find("\r\n", Pos);
            if (Eol == std::string::npos)
                break;
            const std::size_t Size = std::stoul(Reply.Body.substr(Pos, Eol - Pos), nullptr, 16);
            if (Size == 0)
                break;
            Plain += Reply.Body.substr(Eol + 2, Size);
            Pos = Eol + 2 + Size + 2;
        }
        Reply.Body = Plain;
    }
    return Reply;
}

} // namespace vantrel::test
