#include "web/HttpServer.h"

#include "config/Settings.h"

#include <gnutls/gnutls.h>
#include <microhttpd.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>

namespace vantrel::web {

using TClock = std::chrono::steady_clock;

std::string THttpRequest::Header(const std::string& LowerName) const {
    const auto It = Headers.find(LowerName);
    return It == Headers.end() ? std::string() : It->second;
}

std::string THttpRequest::Arg(const std::string& Name) const {
    const auto It = Query.find(Name);
    return It == Query.end() ? std::string() : It->second;
}

namespace {

// A bound, listening socket for Host:Port, or -1 with Error.
int Listen(const std::string& Host, int Port, int& Family, std::string& Error) {
    addrinfo Hints{};
    Hints.ai_family = AF_UNSPEC;
    Hints.ai_socktype = SOCK_STREAM;
    Hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* Found = nullptr;
    const std::string Service = std::to_string(Port);
    if (const int Rc = getaddrinfo(Host.c_str(), Service.c_str(), &Hints, &Found); Rc != 0) {
        Error = gai_strerror(Rc);
        return -1;
    }
    const int Fd = socket(Found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (Fd < 0) {
        Error = std::strerror(errno);
        freeaddrinfo(Found);
        return -1;
    }
    // No SO_REUSEPORT: a second program on the same port must fail, not share the clients.
    const int On = 1;
    setsockopt(Fd, SOL_SOCKET, SO_REUSEADDR, &On, sizeof On);
    if (Found->ai_family == AF_INET6)
        setsockopt(Fd, IPPROTO_IPV6, IPV6_V6ONLY, &On, sizeof On);
    Family = Found->ai_family;
    const bool Ok = bind(Fd, Found->ai_addr, Found->ai_addrlen) == 0 && listen(Fd, SOMAXCONN) == 0;
    freeaddrinfo(Found);
    if (!Ok) {
        Error = std::strerror(errno);
        close(Fd);
        return -1;
    }
    return Fd;
}

int BoundPort(int Fd) {
    sockaddr_storage Address{};
    socklen_t Length = sizeof Address;
    if (getsockname(Fd, reinterpret_cast<sockaddr*>(&Address), &Length) != 0)
        return 0;
    if (Address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&Address)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&Address)->sin_port);
}

std::string ClientAddress(MHD_Connection* C) {
    const MHD_ConnectionInfo* Info = MHD_get_connection_info(C, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!Info || !Info->client_addr)
        return {};
    char Text[INET6_ADDRSTRLEN + 1] = {};
    const socklen_t Size =
        Info->client_addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (getnameinfo(Info->client_addr, Size, Text, sizeof Text, nullptr, 0, NI_NUMERICHOST) != 0)
        return {};
    return Text;
}

// Whether the certificate and key are PEM texts that belong together, and why not.
bool CheckTlsPair(const TTlsPair& Pair, std::string& Error) {
    if (MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES) {
        Error = "the HTTP library was built without TLS";
        return false;
    }
    gnutls_certificate_credentials_t Credentials = nullptr;
    if (gnutls_certificate_allocate_credentials(&Credentials) != GNUTLS_E_SUCCESS) {
        Error = "TLS cannot start";
        return false;
    }
    const gnutls_datum_t Cert{
        reinterpret_cast<unsigned char*>(const_cast<char*>(Pair.Certificate.data())),
        static_cast<unsigned>(Pair.Certificate.size())};
    const gnutls_datum_t Key{reinterpret_cast<unsigned char*>(const_cast<char*>(Pair.Key.data())),
                             static_cast<unsigned>(Pair.Key.size())};
    const int Rc =
        gnutls_certificate_set_x509_key_mem(Credentials, &Cert, &Key, GNUTLS_X509_FMT_PEM);
    gnutls_certificate_free_credentials(Credentials);
    if (Rc < 0) {
        Error = std::string("the certificate and key are not a PEM pair: ") + gnutls_strerror(Rc);
        return false;
    }
    return true;
}

MHD_Result CollectValue(void* Cls, MHD_ValueKind Kind, const char* Key, const char* Value) {
    auto& Out = *static_cast<std::map<std::string, std::string>*>(Cls);
    std::string Name = Key ? Key : "";
    if (Kind == MHD_HEADER_KIND)
        std::transform(Name.begin(), Name.end(), Name.begin(),
                       [](unsigned char Ch) { return static_cast<char>(std::tolower(Ch)); });
    Out.emplace(std::move(Name), Value ? Value : "");
    return MHD_YES;
}

} // namespace

// An open event stream: what is still to be sent, and whether its connection is parked.
struct THttpServer::TStream {
    THttpServer* Server = nullptr;
    MHD_Connection* Connection = nullptr;
    std::string Buffer;
    bool Suspended = false;
    bool Closed = false;
};

// One request on its way: its body as it comes, and whether it waits parked for a later answer.
struct THttpServer::TExchange {
    THttpRequest Request;
    MHD_Connection* Connection = nullptr;
    bool TooLarge = false;
    bool Handled = false;
    bool Waiting = false;               // parked until Ready is given
    std::optional<THttpResponse> Ready; // the later answer
};

struct THttpServer::TParking {
    std::mutex Lock;
    bool Closed = false;
    std::set<std::shared_ptr<TExchange>> Waiting;
};

struct TCallbacks {
    using TExchangePtr = std::shared_ptr<THttpServer::TExchange>;

    static MHD_Result Access(void* Cls, MHD_Connection* C, const char* Url, const char* Method,
                             const char*, const char* Upload, size_t* UploadSize,
                             void** RequestCls) {
        auto& Server = *static_cast<THttpServer*>(Cls);
        if (!*RequestCls) {
            auto X = std::make_shared<THttpServer::TExchange>();
            X->Connection = C;
            *RequestCls = new TExchangePtr(X);
            {
                std::lock_guard Guard(Server.PendingLock);
                Server.Pending.erase(C);
            }
            THttpRequest& Request = X->Request;
            Request.Method = Method ? Method : "";
            Request.Path = Url ? Url : "";
            Request.RemoteAddress = ClientAddress(C);
            MHD_get_connection_values(C, MHD_HEADER_KIND, CollectValue, &Request.Headers);
            MHD_get_connection_values(C, MHD_GET_ARGUMENT_KIND, CollectValue, &Request.Query);
            if (Request.Method != "GET" && Request.Method != "HEAD")
                return MHD_YES; // its body comes first
            X->Handled = true;
            return Answer(Server, X, Handle(Server, Request));
        }
        const TExchangePtr X = *static_cast<TExchangePtr*>(*RequestCls);
        if (*UploadSize) {
            if (X->Request.Body.size() + *UploadSize > Server.Limits.MaxBody)
                X->TooLarge = true;
            else
                X->Request.Body.append(Upload, *UploadSize);
            *UploadSize = 0;
            return MHD_YES;
        }
        if (X->Handled) {
            // Resumed: with the later answer, or without one when the server stops.
            std::optional<THttpResponse> Ready;
            {
                std::lock_guard Guard(Server.Parked->Lock);
                Ready = std::move(X->Ready);
            }
            return Queue(
                Server, C,
                Ready
                    ? std::move(*Ready)
                    : THttpResponse{
                          503, "text/plain; charset=utf-8", "The server is stopping\n", {}, false});
        }
        X->Handled = true;
        if (X->TooLarge)
            return Queue(Server, C,
                         {413, "text/plain; charset=utf-8", "Request body too large\n", {}, false});
        return Answer(Server, X, Handle(Server, X->Request));
    }

    static THttpResponse Handle(THttpServer& Server, const THttpRequest& Request) {
        try {
            return Server.Handler(Request);
        } catch (const std::exception& E) {
            return {500, "text/plain; charset=utf-8", std::string(E.what()) + "\n", {}, false};
        }
    }

    // Queues Reply, or parks the connection until its later answer comes.
    static MHD_Result Answer(THttpServer& Server, const TExchangePtr& X, THttpResponse Reply) {
        if (!Reply.Later)
            return Queue(Server, X->Connection, std::move(Reply));
        const std::shared_ptr<THttpServer::TParking> Parking = Server.Parked;
        {
            std::lock_guard Guard(Parking->Lock);
            if (Parking->Closed)
                return Queue(
                    Server, X->Connection,
                    {503, "text/plain; charset=utf-8", "The server is stopping\n", {}, false});
            X->Waiting = true;
            Parking->Waiting.insert(X);
            MHD_suspend_connection(X->Connection);
        }
        Reply.Later([Parking, X](THttpResponse Given) {
            std::lock_guard Guard(Parking->Lock);
            if (!X->Waiting)
                return; // given already, or the server stopped
            X->Waiting = false;
            X->Ready = std::move(Given);
            X->Ready->Later = nullptr;
            Parking->Waiting.erase(X);
            MHD_resume_connection(X->Connection);
        });
        return MHD_YES;
    }

    static MHD_Result Queue(THttpServer& Server, MHD_Connection* C, THttpResponse Reply) {
        MHD_Response* Response = nullptr;
        if (Reply.EventStream) {
            auto Stream = std::make_shared<THttpServer::TStream>();
            Stream->Server = &Server;
            Stream->Connection = C;
            Stream->Buffer = std::move(Reply.Body);
            Response =
                MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, Read, Stream.get(), Free);
            std::lock_guard Guard(Server.StreamLock);
            Server.Streams.push_back(std::move(Stream));
        } else {
            Response = MHD_create_response_from_buffer(Reply.Body.size(), Reply.Body.data(),
                                                       MHD_RESPMEM_MUST_COPY);
        }
        if (!Response)
            return MHD_NO;
        MHD_add_response_header(Response, "Content-Type", Reply.ContentType.c_str());
        MHD_add_response_header(Response, "X-Content-Type-Options", "nosniff");
        for (const auto& [Name, Value] : Reply.Headers)
            MHD_add_response_header(Response, Name.c_str(), Value.c_str());
        const MHD_Result Queued =
            MHD_queue_response(C, static_cast<unsigned>(Reply.Status), Response);
        MHD_destroy_response(Response);
        return Queued;
    }

    static ssize_t Read(void* Cls, uint64_t, char* Buffer, size_t Max) {
        auto& Stream = *static_cast<THttpServer::TStream*>(Cls);
        std::lock_guard Guard(Stream.Server->StreamLock);
        if (Stream.Closed)
            return MHD_CONTENT_READER_END_WITH_ERROR;
        if (Stream.Buffer.empty()) {
            // Parked until Broadcast() has something for it: no polling.
            MHD_suspend_connection(Stream.Connection);
            Stream.Suspended = true;
            return 0;
        }
        const std::size_t N = std::min(Max, Stream.Buffer.size());
        std::memcpy(Buffer, Stream.Buffer.data(), N);
        Stream.Buffer.erase(0, N);
        return static_cast<ssize_t>(N);
    }

    static void Free(void* Cls) {
        auto* Stream = static_cast<THttpServer::TStream*>(Cls);
        std::lock_guard Guard(Stream->Server->StreamLock);
        auto& All = Stream->Server->Streams;
        std::erase_if(All, [Stream](const auto& S) { return S.get() == Stream; });
    }

    static void Connection(void* Cls, MHD_Connection* C, void**,
                           MHD_ConnectionNotificationCode Code) {
        auto& Server = *static_cast<THttpServer*>(Cls);
        std::lock_guard Guard(Server.PendingLock);
        if (Code == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo* Info =
                MHD_get_connection_info(C, MHD_CONNECTION_INFO_CONNECTION_FD);
            if (!Info)
                return;
            if (Server.Pending.empty())
                Server.PendingChanged.notify_all();
            Server.Pending[C] = {Info->connect_fd, TClock::now()};
        } else {
            Server.Pending.erase(C);
        }
    }

    // A request answered: a kept-alive connection waits for the next request head.
    static void Completed(void* Cls, MHD_Connection* C, void** RequestCls,
                          MHD_RequestTerminationCode Code) {
        auto& Server = *static_cast<THttpServer*>(Cls);
        if (auto* X = static_cast<TExchangePtr*>(*RequestCls)) {
            {
                std::lock_guard Guard(Server.Parked->Lock);
                (*X)->Waiting = false;
                Server.Parked->Waiting.erase(*X);
            }
            delete X;
        }
        *RequestCls = nullptr;
        if (Code != MHD_REQUEST_TERMINATED_COMPLETED_OK)
            return;
        const MHD_ConnectionInfo* Info =
            MHD_get_connection_info(C, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (!Info)
            return;
        std::lock_guard Guard(Server.PendingLock);
        if (Server.Pending.empty())
            Server.PendingChanged.notify_all();
        Server.Pending[C] = {Info->connect_fd, TClock::now()};
    }
};

THttpServer::THttpServer(THandler H, THttpLimits L)
    : Handler(std::move(H)), Limits(L), Parked(std::make_shared<TParking>()) {}

THttpServer::~THttpServer() {
    Stop();
}

bool THttpServer::Start(const std::string& Listen, std::string& Error, const TTlsPair* Tls) {
    std::vector<std::pair<std::string, int>> Addresses;
    if (!config::ParseListenList(Listen, Addresses)) {
        Error = "HTTP listen address \"" + Listen + "\" is not HOST:PORT";
        return false;
    }
    if (Tls && !CheckTlsPair(*Tls, Error))
        return false;
    // The key and certificate for every daemon; the array ends where no TLS is wanted.
    const MHD_OptionItem TlsOptions[] = {
        {Tls ? MHD_OPTION_HTTPS_MEM_KEY : MHD_OPTION_END, 0,
         Tls ? const_cast<char*>(Tls->Key.c_str()) : nullptr},
        {MHD_OPTION_HTTPS_MEM_CERT, 0, Tls ? const_cast<char*>(Tls->Certificate.c_str()) : nullptr},
        {MHD_OPTION_END, 0, nullptr}};
    Stopping = false;
    Sweeper = std::thread([this] { Sweep(); });
    const unsigned PerDaemon =
        std::max(1u, Limits.MaxConnections / static_cast<unsigned>(Addresses.size()));
    for (const auto& [Host, Port] : Addresses) {
        const std::string Shown = (Host.find(':') != std::string::npos ? "[" + Host + "]" : Host) +
                                  ":" + std::to_string(Port);
        int Family = AF_INET;
        std::string Why;
        const int Fd = web::Listen(Host, Port, Family, Why);
        MHD_Daemon* Daemon = nullptr;
        if (Fd >= 0) {
            unsigned Flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME;
            if (Family == AF_INET6)
                Flags |= MHD_USE_IPv6;
            if (Tls)
                Flags |= MHD_USE_TLS;
            Daemon = MHD_start_daemon(
                Flags, 0, nullptr, nullptr, &TCallbacks::Access, this, MHD_OPTION_LISTEN_SOCKET, Fd,
                MHD_OPTION_CONNECTION_LIMIT, PerDaemon, MHD_OPTION_CONNECTION_TIMEOUT,
                Limits.IdleTimeoutSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, Limits.RequestMemory,
                MHD_OPTION_THREAD_POOL_SIZE, Limits.ThreadsPerAddress, MHD_OPTION_NOTIFY_CONNECTION,
                &TCallbacks::Connection, this, MHD_OPTION_NOTIFY_COMPLETED, &TCallbacks::Completed,
                this, MHD_OPTION_ARRAY, TlsOptions, MHD_OPTION_END);
            if (!Daemon) {
                Why = "the HTTP library cannot start";
                close(Fd);
            }
        }
        if (!Daemon) {
            Error = "HTTP server cannot listen on " + Shown + ": " + Why;
            Stop();
            return false;
        }
        Daemons.push_back(Daemon);
        Ports.push_back(BoundPort(Fd));
    }
    return true;
}

void THttpServer::Stop() {
    {
        // Parked requests are woken to answer that the server stops; answers that come later
        // are dropped.
        std::lock_guard Guard(Parked->Lock);
        Parked->Closed = true;
        for (const auto& X : Parked->Waiting) {
            X->Waiting = false;
            MHD_resume_connection(X->Connection);
        }
        Parked->Waiting.clear();
    }
    {
        // Parked streams are woken to end, so that the daemons can close them.
        std::lock_guard Guard(StreamLock);
        for (const auto& S : Streams) {
            S->Closed = true;
            if (S->Suspended) {
                S->Suspended = false;
                MHD_resume_connection(S->Connection);
            }
        }
    }
    for (MHD_Daemon* D : Daemons)
        MHD_stop_daemon(D); // closes its listening socket too
    Daemons.clear();
    Ports.clear();
    {
        std::lock_guard Guard(PendingLock);
        Stopping = true;
        PendingChanged.notify_all();
    }
    if (Sweeper.joinable())
        Sweeper.join();
}

void THttpServer::Sweep() {
    std::unique_lock Guard(PendingLock);
    while (!Stopping) {
        auto Next = TClock::time_point::max();
        const auto Now = TClock::now();
        for (auto It = Pending.begin(); It != Pending.end();) {
            const auto Due = It->second.second + Limits.HeaderTimeout;
            if (Due <= Now) {
                // The daemon sees the end of the stream and closes the connection itself.
                shutdown(It->second.first, SHUT_RDWR);
                It = Pending.erase(It);
            } else {
                Next = std::min(Next, Due);
                ++It;
            }
        }
        if (Next == TClock::time_point::max())
            PendingChanged.wait(Guard);
        else
            PendingChanged.wait_until(Guard, Next);
    }
}

void THttpServer::Broadcast(const std::string& Text) {
    std::lock_guard Guard(StreamLock);
    for (const auto& S : Streams) {
        if (S->Closed)
            continue;
        if (S->Buffer.size() + Text.size() > Limits.StreamBacklog)
            S->Closed = true; // a client that does not read is let go, not buffered for
        else
            S->Buffer += Text;
        if (S->Suspended) {
            S->Suspended = false;
            MHD_resume_connection(S->Connection);
        }
    }
}

std::size_t THttpServer::StreamCount() const {
    std::lock_guard Guard(StreamLock);
    return Streams.size();
}

} // namespace vantrel::web
