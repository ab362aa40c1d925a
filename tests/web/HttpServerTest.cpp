// The HTTP server under clients that misbehave: idle and slow connections do not block others,
// oversized requests are refused, slow request heads are cut off, event streams are pushed.
#include "web/HttpServer.h"
#include "HttpClient.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

using namespace vantrel;
using namespace vantrel::web;

namespace {

THttpResponse Answer(const THttpRequest& R) {
    if (R.Path == "/events")
        return {200, "text/event-stream", "event: hello\ndata: 1\n\n", {}, true};
    return {200,
            "text/plain",
            R.Method + " " + R.Path + " " + R.Arg("a") + " " + R.Header("x-b"),
            {},
            false};
}

// Room for the clients and the server's ends of their connections in this one process.
void RaiseFileLimit() {
    rlimit L{};
    getrlimit(RLIMIT_NOFILE, &L);
    L.rlim_cur = L.rlim_max;
    setrlimit(RLIMIT_NOFILE, &L);
}

} // namespace

TEST(HttpServer, AnswersRequestsWithTheirPathQueryAndHeaders) {
    THttpServer Server(Answer);
    std::string Error;
    ASSERT_TRUE(Server.Start("127.0.0.1:0", Error)) << Error;
    const auto Reply = test::HttpGet(Server.Port(), "/x%20y?a=1%262", "GET", "X-B: two\r\n");
    EXPECT_EQ(Reply.Status, 200);
    EXPECT_EQ(Reply.Body, "GET /x y 1&2 two");
    EXPECT_NE(Reply.Headers.find("x-content-type-options: nosniff"), std::string::npos);
}

TEST(HttpServer, IdleAndSlowClientsDoNotHoldUpAScrape) {
    RaiseFileLimit();
    rlimit L{};
    getrlimit(RLIMIT_NOFILE, &L);
    if (L.rlim_cur < 1400)
        GTEST_SKIP() << "the file descriptor limit (" << L.rlim_cur << ") is too low";
    THttpServer Server(Answer);
    std::string Error;
    ASSERT_TRUE(Server.Start("127.0.0.1:0", Error)) << Error;
    std::vector<std::unique_ptr<test::THttpClient>> Held;
    for (int I = 0; I < 500; ++I) {
        Held.push_back(std::make_unique<test::THttpClient>(Server.Port()));
        ASSERT_TRUE(Held.back()->Connected());
    }
    for (int I = 0; I < 50; ++I) {
        Held.push_back(std::make_unique<test::THttpClient>(Server.Port()));
        ASSERT_TRUE(Held.back()->Send("GET /metrics HTTP/1.1\r\nHost: x\r\nX-Slow: "));
    }
    const auto Started = std::chrono::steady_clock::now();
    const auto Reply = test::HttpGet(Server.Port(), "/metrics");
    const auto Took = std::chrono::steady_clock::now() - Started;
    EXPECT_EQ(Reply.Status, 200);
    EXPECT_EQ(Reply.Body, "GET /metrics  ");
    // Only a hang detector: the time itself is measured by the benchmark.
    EXPECT_LT(Took, std::chrono::seconds(5));
}

TEST(HttpServer, RefusesAnOversizedRequestLineOrHeader) {
    THttpServer Server(Answer);
    std::string Error;
    ASSERT_TRUE(Server.Start("127.0.0.1:0", Error)) << Error;
    const std::string Big(1024 * 1024, 'a');
    struct TCase {
        std::string Request;
        int Status;
    };
    for (const TCase& C : {TCase{"GET /" + Big + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
                           TCase{"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + Big + "\r\n\r\n", 431}}) {
        test::THttpClient Client(Server.Port());
        Client.Send(C.Request);
        const std::string Got = Client.ReadAll();
        ASSERT_GE(Got.size(), 12u);
        EXPECT_EQ(Got.substr(9, 3), std::to_string(C.Status));
    }
    // The server goes on serving.
    EXPECT_EQ(test::HttpGet(Server.Port(), "/").Status, 200);
}

TEST(HttpServer, ClosesConnectionsWhoseRequestHeadIsLate) {
    THttpLimits Limits;
    Limits.HeaderTimeout = std::chrono::milliseconds(200);
    THttpServer Server(Answer, Limits);
    std::string Error;
    ASSERT_TRUE(Server.Start("127.0.0.1:0", Error)) << Error;
    test::THttpClient Idle(Server.Port());
    test::THttpClient Slow(Server.Port());
    Slow.Send("GET / HTTP/1.1\r\nHost: x\r\n");
    EXPECT_TRUE(Idle.ClosedWithin(5000));
    EXPECT_TRUE(Slow.ClosedWithin(5000));
    // A kept-alive connection is answered, then waits for its next request head as long.
    test::THttpClient Kept(Server.Port());
    Kept.Send("GET /k HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string Got;
    EXPECT_TRUE(Kept.ReadUntil("GET /k", Got));
    EXPECT_TRUE(Kept.ClosedWithin(5000));
}

TEST(HttpServer, ListensOnEveryAddressAndReportsOnesItCannotUse) {
    THttpServer Server(Answer);
    std::string Error;
    ASSERT_TRUE(Server.Start("127.0.0.1:0, 127.0.0.1:0", Error)) << Error;
    ASSERT_EQ(Server.BoundPorts().size(), 2u);
    for (const int Port : Server.BoundPorts())
        EXPECT_EQ(test::HttpGet(Port, "/").Status, 200);

    THttpServer Second(Answer);
    EXPECT_FALSE(Second.Start("127.0.0.1:" + std::to_string(Server.Port()), Error));
    EXPECT_NE(Error.find("cannot listen on 127.0.0.1:"), std::string::npos) << Error;
    for (const char* Bad : {"9671", "localhost:x", "::1:9671", ""}) {
        THttpServer S(Answer);
        Error.clear();
        EXPECT_FALSE(S.Start(Bad, Error)) << Bad;
        EXPECT_NE(Error.find("is not HOST:PORT"), std::string::npos) << Error;
    }
}

TEST(HttpServer, EventStreamsGetWhatIsBroadcastAndEndWithTheServer) {
    auto Server = std::make_unique<THttpServer>(Answer);
    std::string Error;
    ASSERT_TRUE(Server->Start("127.0.0.1:0", Error)) << Error;
    test::THttpClient A(Server->Port()), B(Server->Port());
    std::string GotA, GotB;
    for (test::THttpClient* C : {&A, &B})
        C->Send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(A.ReadUntil("data: 1\n\n", GotA));
    ASSERT_TRUE(B.ReadUntil("data: 1\n\n", GotB));
    EXPECT_NE(GotA.find("text/event-stream"), std::string::npos);
    EXPECT_EQ(Server->StreamCount(), 2u);
    Server->Broadcast("event: x\ndata: 2\n\n");
    EXPECT_TRUE(A.ReadUntil("data: 2\n\n", GotA));
    EXPECT_TRUE(B.ReadUntil("data: 2\n\n", GotB));
    Server.reset(); // must not hang on the parked streams
    EXPECT_TRUE(A.ClosedWithin(5000));
}

TEST(HttpServer, TakesBodiesAndParksRequestsWhoseAnswerComesLater) {
    // One thread: a request that waits for its answer must not hold it.
    std::vector<std::function<void(THttpResponse)>> Givers;
    std::mutex Lock;
    std::condition_variable Parked;
    std::optional<THttpServer> Server;
    Server.emplace(
        [&](const THttpRequest& R) {
            THttpResponse Reply{200, "text/plain", R.Method + " " + R.Body, {}, false};
            if (R.Path == "/later")
                Reply.Later = [&](std::function<void(THttpResponse)> Give) {
                    std::lock_guard Guard(Lock);
                    Givers.push_back(std::move(Give));
                    Parked.notify_all();
                };
            return Reply;
        },
        THttpLimits{.ThreadsPerAddress = 1, .MaxBody = 16});
    const auto WaitForParked = [&](std::size_t Count) {
        std::unique_lock Guard(Lock);
        return Parked.wait_for(Guard, std::chrono::seconds(5),
                               [&] { return Givers.size() >= Count; });
    };
    std::string Error;
    ASSERT_TRUE(Server->Start("127.0.0.1:0", Error)) << Error;
    EXPECT_EQ(test::HttpGet(Server->Port(), "/", "POST", {}, "0123456789").Body, "POST 0123456789");
    EXPECT_EQ(test::HttpGet(Server->Port(), "/", "POST", {}, std::string(17, 'x')).Status, 413);

    test::THttpClient Waiting(Server->Port());
    Waiting.Send("GET /later HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(WaitForParked(1));
    // Answered while the other waits.
    EXPECT_EQ(test::HttpGet(Server->Port(), "/").Status, 200);
    Givers[0]({202, "text/plain", "given", {}, false});
    std::string Got;
    EXPECT_TRUE(Waiting.ReadUntil("given", Got)) << Got;
    EXPECT_EQ(Got.substr(0, 12), "HTTP/1.1 202");

    // One never answered does not keep the server from stopping; an answer after that is
    // dropped.
    test::THttpClient Forgotten(Server->Port());
    Forgotten.Send("GET /later HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(WaitForParked(2));
    Server.reset();
    Givers[1]({200, "text/plain", "late", {}, false});
}
