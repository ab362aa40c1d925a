/*
 * Checks how settings, a host name and the password sources become connection options, or no
 * options and an error text. A password is looked for in the systemd credential, then in the
 * password file, then in the environment. A source that is named but unusable ends the search with
 * an error instead of passing on to the next. The tests use real files, modes and special files in
 * a temporary directory.
 */
#include "remote/MqttPublisher.h"

#include "config/Settings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

using namespace vantrel;
using namespace vantrel::remote;

namespace {

// No credentials directory, just a password from the environment. Tests that name a file use it to
// show that the environment does not step in when the file is refused.
const TPasswordSources FromEnvironment{nullptr, "from-environment"};

} // namespace

TEST(MqttOptions, EmptyClientIdAndPrefixAreMadeFromTheHostName) {
    config::TSettings S;
    S.MqttHost = "broker.lan";
    S.MqttQoS = 1;
    std::string Error;
    const auto O = MqttOptionsFrom(S, "boiler", {}, Error);
    ASSERT_TRUE(O) << Error;
    EXPECT_EQ(O->Host, "broker.lan");
    EXPECT_EQ(O->ClientId, "vantrel-boiler");
    EXPECT_EQ(O->TopicPrefix, "vantrel/boiler");
    EXPECT_EQ(O->QoS, 1);
    // With no source at all the password is empty, which is not an error.
    EXPECT_EQ(O->Password, "");
    S.MqttTopicPrefix = "home/boiler";
    S.MqttClientId = "kotel";
    // A prefix from the settings is used as it is, without "vantrel/" before it.
    EXPECT_EQ(MqttOptionsFrom(S, "boiler", {}, Error)->TopicPrefix, "home/boiler");
    EXPECT_EQ(MqttOptionsFrom(S, "boiler", {}, Error)->ClientId, "kotel");
}

TEST(MqttOptions, PasswordFileMustBeReadableByItsOwnerOnly) {
    test::TTempDir Dir;
    // The line ends in CR LF, so a carriage return left on the password would show.
    Dir.Write("secret", "s3cret-word\r\nsecond line\n");
    config::TSettings S;
    S.MqttPasswordFile = Dir.File("secret");
    struct TCase {
        mode_t Mode;
        bool Accepted;
    };
    // Access for the owner alone passes, read-only included. A single read or write bit for the
    // group (0640, 0620) or for others (0604, 0602) is enough to refuse the file.
    for (const TCase C : {TCase{0600, true}, TCase{0400, true}, TCase{0640, false},
                          TCase{0604, false}, TCase{0620, false}, TCase{0602, false}}) {
        ASSERT_EQ(chmod(Dir.File("secret").c_str(), C.Mode), 0);
        std::string Error;
        const auto O = MqttOptionsFrom(S, "h", FromEnvironment, Error);
        EXPECT_EQ(O.has_value(), C.Accepted) << std::oct << C.Mode;
        if (O) {
            // The first line, and the file wins over the environment.
            EXPECT_EQ(O->Password, "s3cret-word");
        } else {
            EXPECT_NE(Error.find("chmod 600"), std::string::npos) << Error;
            // The message may tell what to do about the file, but not what is in it.
            EXPECT_EQ(Error.find("s3cret"), std::string::npos) << Error;
        }
    }
}

TEST(MqttOptions, MissingPasswordFileIsAnErrorNotAFallBack) {
    test::TTempDir Dir;
    config::TSettings S;
    S.MqttPasswordFile = Dir.File("absent");
    std::string Error;
    EXPECT_FALSE(MqttOptionsFrom(S, "h", FromEnvironment, Error));
    EXPECT_NE(Error.find(Dir.File("absent")), std::string::npos);

    // An empty path means that no file is configured, and then the environment's password is used.
    S.MqttPasswordFile.clear();
    Error.clear();
    const auto O = MqttOptionsFrom(S, "h", FromEnvironment, Error);
    ASSERT_TRUE(O);
    EXPECT_EQ(O->Password, "from-environment");
}

TEST(MqttOptions, NamedFilesThatAreNotRegularFilesAreRefusedWithoutWaiting) {
    // A FIFO with no writer would block a plain open for ever.
    test::TTempDir Dir;
    ASSERT_EQ(mkfifo(Dir.File("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(Dir.File("folder").c_str(), 0700), 0);
    // A link to itself: opening it fails with too many levels of links, so it stands for a path
    // that exists but cannot be opened.
    ASSERT_EQ(symlink(Dir.File("loop").c_str(), Dir.File("loop").c_str()), 0);
    const struct {
        std::string Path;
        const char* Said;
    } Cases[] = {{Dir.File("fifo"), "is a FIFO"},
                 {Dir.File("folder"), "is a directory"},
                 {"/dev/null", "is a device"},
                 {Dir.File("loop"), "cannot be opened"}};
    for (const auto& C : Cases) {
        config::TSettings S;
        S.MqttPasswordFile = C.Path;
        std::string Error;
        EXPECT_FALSE(MqttOptionsFrom(S, "h", FromEnvironment, Error)) << C.Path;
        EXPECT_NE(Error.find("MQTT password file " + C.Path + " " + C.Said), std::string::npos)
            << Error;

        // The same path now as the CA file. The password file is cleared first, or its error could
        // come before the one expected here.
        S.MqttPasswordFile.clear();
        S.MqttTLS = true;
        S.MqttCAFile = C.Path;
        Error.clear();
        EXPECT_FALSE(MqttOptionsFrom(S, "h", FromEnvironment, Error)) << C.Path;
        EXPECT_NE(Error.find("MQTT CA file " + C.Path + " " + C.Said), std::string::npos) << Error;
    }
}

TEST(MqttOptions, SystemdCredentialComesBeforeThePasswordFile) {
    test::TTempDir Dir;
    ASSERT_EQ(mkdir(Dir.File("credentials").c_str(), 0700), 0);
    Dir.Write("file", "from-file\n");
    ASSERT_EQ(chmod(Dir.File("file").c_str(), 0600), 0);
    config::TSettings S;
    S.MqttPasswordFile = Dir.File("file");
    const std::string Credentials = Dir.File("credentials");
    // Credentials is a named string, so the pointer from c_str() stays valid for the whole test.
    const TPasswordSources Sources{Credentials.c_str(), "from-environment"};
    std::string Error;
    // Without the credential the file is used.
    auto O = MqttOptionsFrom(S, "h", Sources, Error);
    ASSERT_TRUE(O) << Error;
    EXPECT_EQ(O->Password, "from-file");

    // systemd decides the credential's mode: a group-readable one is taken.
    Dir.Write("credentials/mqtt-password", "from-credential\n");
    // 0440 would be refused for the password file, as the group may read it.
    ASSERT_EQ(chmod(Dir.File("credentials/mqtt-password").c_str(), 0440), 0);
    O = MqttOptionsFrom(S, "h", Sources, Error);
    ASSERT_TRUE(O) << Error;
    EXPECT_EQ(O->Password, "from-credential");

    // The unit's default credential is empty: the password file is used then.
    Dir.Write("credentials/mqtt-password", "\n");
    O = MqttOptionsFrom(S, "h", Sources, Error);
    ASSERT_TRUE(O) << Error;
    EXPECT_EQ(O->Password, "from-file");

    // mkfifo fails on a name that exists, so the credential is removed first.
    ASSERT_EQ(unlink(Dir.File("credentials/mqtt-password").c_str()), 0);
    ASSERT_EQ(mkfifo(Dir.File("credentials/mqtt-password").c_str(), 0600), 0);
    // The password file is still good here, but a credential that is present and not a regular
    // file is an error. Just a missing or empty one lets the file have its turn.
    EXPECT_FALSE(MqttOptionsFrom(S, "h", Sources, Error));
    EXPECT_NE(Error.find("is a FIFO"), std::string::npos) << Error;
}
