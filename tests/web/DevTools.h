#pragma once
// A headless Chromium driven over its DevTools protocol on a pipe (--remote-debugging-pipe):
// one page, JavaScript evaluated in it, its viewport set, and screenshots taken.

#include <nlohmann/json.hpp>

#include <string>
#include <sys/types.h>

namespace vantrel::test {

class TBrowser {
public:
    static constexpr const char* Executable = "/usr/bin/chromium";
    static bool Installed();

    // Starts the browser with a fresh profile in ProfileDir and opens a blank page.
    explicit TBrowser(const std::string& ProfileDir);
    ~TBrowser();
    TBrowser(const TBrowser&) = delete;
    TBrowser& operator=(const TBrowser&) = delete;

    // A command to the page; throws when the browser reports an error or does not answer.
    nlohmann::json Page(const std::string& Method,
                        const nlohmann::json& Params = nlohmann::json::object());
    void Open(const std::string& Url, int Width, int Height);
    void Resize(int Width, int Height);
    // The value of an expression (a promise is awaited).
    nlohmann::json Evaluate(const std::string& Expression);
    // True when the expression becomes truthy within TimeoutMs (checked in the page).
    bool WaitFor(const std::string& Condition, int TimeoutMs);
    // The page as PNG bytes.
    std::string Screenshot();

private:
    nlohmann::json Send(const std::string& Method, const nlohmann::json& Params,
                        const std::string& Session);

    pid_t Child = -1;
    int ToBrowser = -1, FromBrowser = -1;
    std::string Pending; // bytes read past the last message
    int NextId = 1;
    std::string Session;
};

} // namespace vantrel::test
