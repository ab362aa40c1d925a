#include "DevTools.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace vantrel::test {

using nlohmann::json;

namespace {

std::string Base64Decode(const std::string& In) {
    static const std::string Chars =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string Out;
    int Bits = 0, Buffer = 0;
    for (const char C : In) {
        const auto Pos = Chars.find(C);
        if (Pos == std::string::npos)
            continue;
        Buffer = (Buffer << 6) | static_cast<int>(Pos);
        Bits += 6;
        if (Bits >= 8) {
            Bits -= 8;
            Out.push_back(static_cast<char>((Buffer >> Bits) & 0xFF));
        }
    }
    return Out;
}

} // namespace

bool TBrowser::Installed() {
    return access(Executable, X_OK) == 0;
}

TBrowser::TBrowser(const std::string& ProfileDir) {
    int In[2], Out[2];
    if (pipe2(In, O_CLOEXEC) != 0 || pipe2(Out, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe for the browser");
    Child = fork();
    if (Child == 0) {
        // The protocol's pipe: commands on descriptor 3, answers on 4.
        // (Copied out of the way first: a pipe end may itself be 3 or 4.)
        const int Commands = fcntl(In[0], F_DUPFD, 10);
        const int Answers = fcntl(Out[1], F_DUPFD, 10);
        dup2(Commands, 3);
        dup2(Answers, 4);
        const int Null = open("/dev/null", O_WRONLY);
        dup2(Null, 1);
        dup2(Null, 2);
        const std::string Profile = "--user-data-dir=" + ProfileDir;
        std::vector<const char*> Args{Executable,
                                      "--headless",
                                      "--no-sandbox",
                                      "--disable-gpu",
                                      "--disable-quic",
                                      "--no-first-run",
                                      "--disable-background-networking",
                                      "--disable-component-update",
                                      "--disable-sync",
                                      "--remote-debugging-pipe",
                                      Profile.c_str(),
                                      "about:blank",
                                      nullptr};
        execv(Executable, const_cast<char* const*>(Args.data()));
        _exit(127);
    }
    close(In[0]);
    close(Out[1]);
    ToBrowser = In[1];
    FromBrowser = Out[0];
    try {
        const json Target = Send("Target.createTarget", {{"url", "about:blank"}}, "");
        const json Attached = Send("Target.attachToTarget",
                                   {{"targetId", Target["targetId"]}, {"flatten", true}}, "");
        Session = Attached["sessionId"];
        Page("Page.enable");
        Page("Runtime.enable");
    } catch (const std::exception&) {
        // No destructor runs for a browser that never answered: it must not outlive the test.
        kill(Child, SIGKILL);
        close(ToBrowser);
        close(FromBrowser);
        waitpid(Child, nullptr, 0);
        throw;
    }
}

TBrowser::~TBrowser() {
    try {
        Send("Browser.close", json::object(), "");
    } catch (const std::exception&) {
        kill(Child, SIGKILL);
    }
    close(ToBrowser);
    close(FromBrowser);
    waitpid(Child, nullptr, 0);
}

json TBrowser::Send(const std::string& Method, const json& Params, const std::string& To) {
    const int Id = NextId++;
    json Message = {{"id", Id}, {"method", Method}, {"params", Params}};
    if (!To.empty())
        Message["sessionId"] = To;
    const std::string Text = Message.dump() + std::string(1, '\0');
    for (std::size_t Done = 0; Done < Text.size();) {
        const ssize_t N = write(ToBrowser, Text.data() + Done, Text.size() - Done);
        if (N <= 0)
            throw std::runtime_error("the browser is gone");
        Done += static_cast<std::size_t>(N);
    }
    for (;;) {
        const auto End = Pending.find('\0');
        if (End != std::string::npos) {
            const json Reply = json::parse(Pending.substr(0, End));
            Pending.erase(0, End + 1);
            if (!Reply.contains("id") || Reply["id"] != Id)
                continue; // an event, or an answer nobody waits for
            if (Reply.contains("error"))
                throw std::runtime_error(Method + ": " + Reply["error"].dump());
            return Reply["result"];
        }
        pollfd P{FromBrowser, POLLIN, 0};
        if (poll(&P, 1, 60000) <= 0)
            throw std::runtime_error(Method + ": the browser does not answer");
        char Buffer[65536];
        const ssize_t N = read(FromBrowser, Buffer, sizeof Buffer);
        if (N <= 0)
            throw std::runtime_error(Method + ": the browser is gone");
        Pending.append(Buffer, static_cast<std::size_t>(N));
    }
}

json TBrowser::Page(const std::string& Method, const json& Params) {
    return Send(Method, Params, Session);
}

void TBrowser::Resize(int Width, int Height) {
    Page("Emulation.setDeviceMetricsOverride",
         {{"width", Width}, {"height", Height}, {"deviceScaleFactor", 1}, {"mobile", Width < 600}});
}

void TBrowser::Open(const std::string& Url, int Width, int Height) {
    Resize(Width, Height);
    Page("Page.navigate", {{"url", Url}});
    if (!WaitFor("document.readyState === 'complete'", 20000))
        throw std::runtime_error(Url + " does not load");
}

json TBrowser::Evaluate(const std::string& Expression) {
    const json R =
        Page("Runtime.evaluate",
             {{"expression", Expression}, {"returnByValue", true}, {"awaitPromise", true}});
    if (R.contains("exceptionDetails"))
        throw std::runtime_error(Expression + ": " + R["exceptionDetails"].dump());
    return R["result"].value("value", json());
}

bool TBrowser::WaitFor(const std::string& Condition, int TimeoutMs) {
    const std::string Script =
        "new Promise((done) => { const end = Date.now() + " + std::to_string(TimeoutMs) +
        "; const check = () => { let ok = false; try { ok = !!(" + Condition +
        "); } catch (e) {} if (ok) done(true); else if (Date.now() > end) done(false); "
        "else setTimeout(check, 50); }; check(); })";
    return Evaluate(Script) == true;
}

std::string TBrowser::Screenshot() {
    return Base64Decode(Page("Page.captureScreenshot", {{"format", "png"}})["data"]);
}

} // namespace vantrel::test
