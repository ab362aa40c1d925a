#pragma once
// Serves GET /metrics over HTTP on one address, from its own threads. Listens nowhere but the
// address it is given (the settings default to the loopback interface).

#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace vantrel::remote {

class TMetrics;

class TMetricsServer {
public:
    explicit TMetricsServer(const TMetrics& Metrics);
    ~TMetricsServer();
    TMetricsServer(const TMetricsServer&) = delete;
    TMetricsServer& operator=(const TMetricsServer&) = delete;

    // Listen is "HOST:PORT" or "[IPV6]:PORT"; port 0 takes a free one (see Port()). False with
    // Error when the address is not valid or cannot be bound.
    bool Start(const std::string& Listen, std::string& Error);
    int Port() const { return BoundPort; }

private:
    const TMetrics& Metrics;
    std::unique_ptr<httplib::Server> Server;
    std::thread Thread;
    int BoundPort = 0;
};

} // namespace vantrel::remote
