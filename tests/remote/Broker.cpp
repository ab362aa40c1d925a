#include "Broker.h"

#include "support/TestSupport.h"

#include <mosquitto.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace vantrel::test {

namespace {

constexpr auto Patience = std::chrono::seconds(10);

} // namespace

bool BrokerInstalled() {
    return std::system("command -v mosquitto >/dev/null 2>&1 || test -x /usr/sbin/mosquitto") == 0;
}

TBroker::TBroker(const TTempDir& Dir, const std::string& Extra)
    : Config(Dir.File("mosquitto.conf")), PortNumber(FreeLoopbackPort()) {
    // Started by root, mosquitto would switch to its own user, who cannot read the test's files.
    const passwd* Me = getpwuid(geteuid());
    Dir.Write("mosquitto.conf", std::string("user ") + (Me ? Me->pw_name : "root") +
                                    "\nallow_anonymous true\npersistence false\n"
                                    "log_dest stderr\nlog_type information\nlistener " +
                                    std::to_string(PortNumber) + " 127.0.0.1\n" + Extra);
}

TBroker::~TBroker() {
    Stop();
}

void TBroker::Start() {
    int Pipe[2];
    if (pipe(Pipe) != 0)
        throw std::runtime_error("pipe");
    Pid = fork();
    if (Pid == 0) {
        dup2(Pipe[1], STDERR_FILENO);
        close(Pipe[0]);
        close(Pipe[1]);
        execlp("mosquitto", "mosquitto", "-c", Config.c_str(), static_cast<char*>(nullptr));
        execl("/usr/sbin/mosquitto", "mosquitto", "-c", Config.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(Pipe[1]);
    Ended = false;
    // The broker says "running" once it listens; its log is read to the end so it never blocks.
    Reader = std::thread([this, Fd = Pipe[0]] {
        std::string Log;
        char Buffer[512];
        ssize_t N;
        while ((N = read(Fd, Buffer, sizeof Buffer)) > 0) {
            Log.append(Buffer, static_cast<size_t>(N));
            if (Log.find(" running") != std::string::npos) {
                std::lock_guard Lock(Mutex);
                Running = true;
                Changed.notify_all();
            }
        }
        close(Fd);
        std::lock_guard Lock(Mutex);
        Running = false;
        Ended = true;
        Changed.notify_all();
    });
    std::unique_lock Lock(Mutex);
    if (!Changed.wait_for(Lock, Patience, [&] { return Running || Ended; }) || !Running)
        throw std::runtime_error("mosquitto did not start");
}

void TBroker::Stop() {
    if (Pid <= 0)
        return;
    kill(Pid, SIGTERM);
    waitpid(Pid, nullptr, 0);
    Pid = -1;
    if (Reader.joinable())
        Reader.join();
}

TSubscriber::TSubscriber(int Port) {
    mosquitto_lib_init();
    Mosq = mosquitto_new(nullptr, true, this);
    mosquitto_message_callback_set(Mosq, &TSubscriber::OnMessage);
    mosquitto_subscribe_callback_set(Mosq, &TSubscriber::OnSubscribe);
    if (mosquitto_connect(Mosq, "127.0.0.1", Port, 30) != MOSQ_ERR_SUCCESS ||
        mosquitto_loop_start(Mosq) != MOSQ_ERR_SUCCESS ||
        mosquitto_subscribe(Mosq, nullptr, "#", 1) != MOSQ_ERR_SUCCESS)
        throw std::runtime_error("subscriber cannot connect");
    std::unique_lock Lock(Mutex);
    if (!Changed.wait_for(Lock, Patience, [&] { return Subscribed; }))
        throw std::runtime_error("subscription not confirmed");
}

TSubscriber::~TSubscriber() {
    mosquitto_disconnect(Mosq);
    mosquitto_loop_stop(Mosq, false);
    mosquitto_destroy(Mosq);
}

void TSubscriber::OnMessage(mosquitto*, void* Self, const mosquitto_message* M) {
    auto* S = static_cast<TSubscriber*>(Self);
    std::lock_guard Lock(S->Mutex);
    S->Received.push_back(
        {M->topic,
         std::string(static_cast<const char*>(M->payload), static_cast<size_t>(M->payloadlen)),
         M->retain});
    S->Changed.notify_all();
}

void TSubscriber::OnSubscribe(mosquitto*, void* Self, int, int, const int*) {
    auto* S = static_cast<TSubscriber*>(Self);
    std::lock_guard Lock(S->Mutex);
    S->Subscribed = true;
    S->Changed.notify_all();
}

void TSubscriber::Publish(const std::string& Topic, const std::string& Payload) {
    mosquitto_publish(Mosq, nullptr, Topic.c_str(), static_cast<int>(Payload.size()),
                      Payload.data(), 1, false);
}

bool TSubscriber::WaitFor(const std::string& Topic,
                          const std::function<bool(const TReceived&)>& Test, TReceived* Found) {
    std::unique_lock Lock(Mutex);
    return Changed.wait_for(Lock, Patience, [&] {
        for (auto It = Received.rbegin(); It != Received.rend(); ++It)
            if (It->Topic == Topic && Test(*It)) {
                if (Found)
                    *Found = *It;
                return true;
            }
        return false;
    });
}

bool TSubscriber::WaitForCount(const std::string& Topic, std::size_t Count) {
    std::unique_lock Lock(Mutex);
    return Changed.wait_for(Lock, Patience, [&] {
        return static_cast<std::size_t>(
                   std::count_if(Received.begin(), Received.end(),
                                 [&](const TReceived& M) { return M.Topic == Topic; })) >= Count;
    });
}

std::vector<TReceived> TSubscriber::Messages(const std::string& Topic) {
    std::lock_guard Lock(Mutex);
    std::vector<TReceived> Out;
    for (const TReceived& M : Received)
        if (M.Topic == Topic)
            Out.push_back(M);
    return Out;
}

} // namespace vantrel::test
