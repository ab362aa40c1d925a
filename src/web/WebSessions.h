#pragma once
// The dashboard's logins: sessions named by a random 256-bit id (the cookie), each with its own
// CSRF token, ended after an idle time; and the lock-out of an address that failed too often.
// Times are seconds of a steady clock, given by the caller, so every rule is checked without
// waiting. Not thread-safe: the caller holds its own lock.

#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace vantrel::web {

struct TSessionRules {
    double IdleSeconds = 30 * 60;
    int MaxFailures = 5; // failed logins from one address before it is locked out
    double LockSeconds = 5 * 60;
    std::size_t MaxSessions = 64;    // the oldest is ended for a new one beyond this
    std::size_t MaxAddresses = 4096; // addresses whose failures are counted
};

// 64 hexadecimal digits from the kernel's random source.
std::string RandomToken();

class TWebSessions {
public:
    explicit TWebSessions(TSessionRules Rules = {}) : Rules(Rules) {}

    // Whether Address may try to log in at Now (not locked out).
    bool MayTry(const std::string& Address, double Now);
    // A failed login; true when this one locks Address out.
    bool Failed(const std::string& Address, double Now);
    // A successful login of Address: a new session's id and its CSRF token.
    std::pair<std::string, std::string> Open(const std::string& Address, double Now);
    // The CSRF token of the session Id, which counts as used at Now; nothing when there is no
    // such session or it was idle too long.
    std::optional<std::string> Use(const std::string& Id, double Now);
    void Close(const std::string& Id);

    double LockSeconds() const { return Rules.LockSeconds; }

private:
    struct TSession {
        std::string Csrf;
        double LastUsed = 0;
    };
    struct TFailures {
        int Count = 0;
        double Since = 0; // the first failure counted
        double LockedUntil = 0;
    };

    TSessionRules Rules;
    std::map<std::string, TSession> Sessions;
    std::map<std::string, TFailures> Failures;
};

} // namespace vantrel::web
