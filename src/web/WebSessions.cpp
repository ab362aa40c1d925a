#include "web/WebSessions.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace vantrel::web {

std::string RandomToken() {
    unsigned char Bytes[32];
    std::size_t Got = 0;
    while (Got < sizeof Bytes) {
        const ssize_t N = getrandom(Bytes + Got, sizeof Bytes - Got, 0);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            throw std::runtime_error("no random numbers from the kernel");
        Got += static_cast<std::size_t>(N);
    }
    static const char Digits[] = "0123456789abcdef";
    std::string Text;
    for (const unsigned char B : Bytes) {
        Text += Digits[B >> 4];
        Text += Digits[B & 15];
    }
    return Text;
}

bool TWebSessions::MayTry(const std::string& Address, double Now) {
    const auto It = Failures.find(Address);
    return It == Failures.end() || It->second.LockedUntil <= Now;
}

bool TWebSessions::Failed(const std::string& Address, double Now) {
    if (Failures.size() >= Rules.MaxAddresses && !Failures.count(Address)) {
        // Forget the addresses that are neither locked nor recently failing.
        std::erase_if(Failures, [&](const auto& F) {
            return F.second.LockedUntil <= Now && Now - F.second.Since >= Rules.LockSeconds;
        });
        if (Failures.size() >= Rules.MaxAddresses)
            Failures.erase(Failures.begin());
    }
    TFailures& F = Failures[Address];
    // Failures spread wider than the lock-out time do not add up.
    if (F.Count == 0 || Now - F.Since >= Rules.LockSeconds) {
        F.Count = 0;
        F.Since = Now;
    }
    if (++F.Count < Rules.MaxFailures)
        return false;
    F.Count = 0;
    F.LockedUntil = Now + Rules.LockSeconds;
    return true;
}

std::pair<std::string, std::string> TWebSessions::Open(const std::string& Address, double Now) {
    Failures.erase(Address);
    std::erase_if(Sessions,
                  [&](const auto& S) { return Now - S.second.LastUsed >= Rules.IdleSeconds; });
    if (Sessions.size() >= Rules.MaxSessions) {
        const auto Oldest =
            std::min_element(Sessions.begin(), Sessions.end(), [](auto& A, auto& B) {
                return A.second.LastUsed < B.second.LastUsed;
            });
        Sessions.erase(Oldest);
    }
    std::string Id = RandomToken();
    std::string Csrf = RandomToken();
    Sessions[Id] = {Csrf, Now};
    return {std::move(Id), std::move(Csrf)};
}

std::optional<std::string> TWebSessions::Use(const std::string& Id, double Now) {
    const auto It = Sessions.find(Id);
    if (It == Sessions.end())
        return std::nullopt;
    if (Now - It->second.LastUsed >= Rules.IdleSeconds) {
        Sessions.erase(It);
        return std::nullopt;
    }
    It->second.LastUsed = Now;
    return It->second.Csrf;
}

void TWebSessions::Close(const std::string& Id) {
    Sessions.erase(Id);
}

} // namespace vantrel::web
