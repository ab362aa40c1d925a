#include "remote/MetricsServer.h"

#include "config/Settings.h"
#include "remote/Metrics.h"

#include <httplib.h>

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace vantrel::remote {

TMetricsServer::TMetricsServer(const TMetrics& M) : Metrics(M) {}

TMetricsServer::~TMetricsServer() {
    if (Server)
        Server->stop();
    if (Thread.joinable())
        Thread.join();
}

bool TMetricsServer::Start(const std::string& Listen, std::string& Error) {
    std::string Host;
    int Port = 0;
    if (!config::ParseListenAddress(Listen, Host, Port)) {
        Error = "Metrics listen address \"" + Listen + "\" is not HOST:PORT";
        return false;
    }
    Server = std::make_unique<httplib::Server>();
    // A scrape every few seconds needs no more than two threads.
    Server->new_task_queue = [] { return new httplib::ThreadPool(2); };
    // The library's default also sets SO_REUSEPORT, which would let a second program bind the
    // same port without an error and take half of the scrapes.
    Server->set_socket_options([](socket_t Sock) {
        const int On = 1;
        setsockopt(Sock, SOL_SOCKET, SO_REUSEADDR, &On, sizeof On);
    });
    Server->Get("/metrics", [this](const httplib::Request&, httplib::Response& Res) {
        Res.set_content(Metrics.Render(), "text/plain; version=0.0.4; charset=utf-8");
    });
    BoundPort =
        Port == 0 ? Server->bind_to_any_port(Host) : (Server->bind_to_port(Host, Port) ? Port : -1);
    if (BoundPort < 0) {
        Error = "Metrics endpoint cannot listen on " + Listen + ": " + std::strerror(errno);
        BoundPort = 0;
        Server.reset();
        return false;
    }
    Thread = std::thread([this] { Server->listen_after_bind(); });
    // A stop that came before the server loop began would be lost, and the join would hang.
    while (!Server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

} // namespace vantrel::remote
