// The login's parts: the password hash and where it is read from, the sessions' idle end and the
// lock-out of an address that keeps failing.
#include "support/TestSupport.h"
#include "web/WebPassword.h"
#include "web/WebSessions.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

using namespace vantrel;

// Two hashes of one password must differ because of the salt, so a stored hash can only be tested
// with CheckPassword, not by hashing again and comparing the texts.
TEST(WebPassword, HashesWithASaltAndChecksOnlyTheRightPassword) {
    std::string Error;
    const std::string A = web::HashPassword("correct horse", Error);
    const std::string B = web::HashPassword("correct horse", Error);
    ASSERT_TRUE(web::IsPasswordHash(A)) << A << Error;
    EXPECT_NE(A, B);
    EXPECT_EQ(A.find("correct"), std::string::npos);
    EXPECT_TRUE(web::CheckPassword("correct horse", A));
    // Near misses: nothing, one character short, one space too many, another case. Trimming, case
    // folding or a prefix comparison would let one of them pass.
    for (const char* Wrong : {"", "correct hors", "correct horse ", "Correct horse"})
        EXPECT_FALSE(web::CheckPassword(Wrong, A)) << Wrong;
    // An empty stored hash matches nothing, not even the empty password.
    EXPECT_FALSE(web::CheckPassword("", ""));
}

TEST(WebPassword, ReadsTheHashFromTheCredentialOrAnOwnerOnlyFile) {
    std::string Error;
    const std::string Hash = web::HashPassword("pw", Error);
    const std::string Other = web::HashPassword("other", Error);
    struct TCase {
        const char* What;
        std::function<void(test::TTempDir& Data, test::TTempDir& Credentials)> Make;
        std::string Expected; // the hash read, or a part of the error
        // True also for "nothing set": a missing hash is read as an empty text, while a refused
        // one gives no value and a reason.
        bool Read;
    };
    // The mode is set after the write, so that the process's umask has no say in it.
    const auto Set = [](const test::TTempDir& D, const std::string& Text, mode_t Mode) {
        D.Write("web-password", Text);
        chmod(D.File("web-password").c_str(), Mode);
    };
    const TCase Cases[] = {
        {"nothing set", [](auto&, auto&) {}, "", true},
        {"the file", [&](auto& D, auto&) { Set(D, Hash + "\n", 0600); }, Hash, true},
        {"a file others may read", [&](auto& D, auto&) { Set(D, Hash + "\n", 0644); },
         "may be read by others", false},
        {"a folder",
         [](auto& D, auto&) { std::filesystem::create_directory(D.File("web-password")); },
         "a directory", false},
        {"a FIFO", [](auto& D, auto&) { mkfifo(D.File("web-password").c_str(), 0600); }, "a FIFO",
         false},
        {"a password in the clear",
         [](auto& D, auto&) {
             D.Write("web-password", "pw\n");
             chmod(D.File("web-password").c_str(), 0600);
         },
         "holds no password hash", false},
        {"the credential first",
         [&](auto& D, auto& C) {
             // Both places hold a hash, and different ones, so the result shows which won. The
             // credential's 0644 is accepted; the owner-only rule is for the data folder's file.
             Set(D, Hash, 0600);
             Set(C, Other, 0644);
         },
         Other, true},
        {"an empty credential falls back to the file",
         [&](auto& D, auto& C) {
             Set(D, Hash, 0600);
             Set(C, "", 0644);
         },
         Hash, true},
    };
    for (const TCase& C : Cases) {
        test::TTempDir Data, Credentials;
        C.Make(Data, Credentials);
        std::string Why;
        const auto Got = web::ReadPasswordHash(Credentials.Path().c_str(), Data.Path(), Why);
        // Must be fatal: the comparison below dereferences Got, which is empty after a refusal.
        ASSERT_EQ(Got.has_value(), C.Read) << C.What << ": " << Why;
        if (C.Read)
            EXPECT_EQ(*Got, C.Expected) << C.What;
        else
            EXPECT_NE(Why.find(C.Expected), std::string::npos) << C.What << ": " << Why;
    }
}

TEST(WebPassword, WritesTheHashForItsOwnerOnly) {
    test::TTempDir Data;
    // Starting from an old file with mode 0644 shows that a rewrite also tightens the mode.
    Data.Write("web-password", "old\n");
    chmod(Data.File("web-password").c_str(), 0644);
    std::string Error;
    ASSERT_TRUE(web::WritePasswordHash(Data.Path(), web::HashPassword("pw", Error), Error))
        << Error;
    struct stat St {};
    ASSERT_EQ(stat(Data.File("web-password").c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 0777, 0600u);
    // With no credentials folder given, the reader takes the data folder's file.
    const auto Hash = web::ReadPasswordHash(nullptr, Data.Path(), Error);
    ASSERT_TRUE(Hash) << Error;
    EXPECT_TRUE(web::CheckPassword("pw", *Hash));
}

TEST(WebSessions, EndAfterIdleTimeAndLockOutRepeatedFailures) {
    // The time is passed to each call in seconds, so nothing here sleeps.
    web::TWebSessions S({.IdleSeconds = 100, .MaxFailures = 3, .LockSeconds = 50});
    const auto [Id, Csrf] = S.Open("10.0.0.1", 0);
    EXPECT_EQ(Id.size(), 64u);
    EXPECT_NE(Id, Csrf);
    EXPECT_EQ(S.Use(Id, 99), Csrf);
    EXPECT_EQ(S.Use(Id, 198), Csrf); // each use starts the idle time again
    // 298 is exactly 100 seconds after the use at 198: reaching the limit already ends the
    // session.
    EXPECT_FALSE(S.Use(Id, 298));
    EXPECT_FALSE(S.Use("", 0));

    // Failures spread wider than the lock time do not add up.
    EXPECT_FALSE(S.Failed("10.0.0.2", 0));
    EXPECT_FALSE(S.Failed("10.0.0.2", 10));
    // The failures at 0 and 10 are 70 and 60 seconds old, beyond the 50 of LockSeconds, so this
    // one counts as the first again. 71 is the second and 72 the third, where Failed returns true
    // and the lock starts.
    EXPECT_FALSE(S.Failed("10.0.0.2", 70));
    EXPECT_TRUE(S.MayTry("10.0.0.2", 70));
    EXPECT_FALSE(S.Failed("10.0.0.2", 71));
    EXPECT_TRUE(S.Failed("10.0.0.2", 72));
    // The lock runs from 72 to 122: 100 lies inside it, 122 is free again, and another address is
    // not touched.
    EXPECT_FALSE(S.MayTry("10.0.0.2", 100));
    EXPECT_TRUE(S.MayTry("10.0.0.3", 100));
    EXPECT_TRUE(S.MayTry("10.0.0.2", 122));
}
