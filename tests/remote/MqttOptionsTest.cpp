#include "remote/MqttPublisher.h"

#include "config/Settings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vantrel;
using namespace vantrel::remote;

TEST(MqttOptions, EmptyClientIdAndPrefixAreMadeFromTheHostName) {
    config::TSettings S;
    S.MqttHost = "broker.lan";
    S.MqttQoS = 1;
    std::string Error;
    const auto O = MqttOptionsFrom(S, "boiler", nullptr, Error);
    ASSERT_TRUE(O) << Error;
    EXPECT_EQ(O->Host, "broker.lan");
    EXPECT_EQ(O->ClientId, "vantrel-boiler");
    EXPECT_EQ(O->TopicPrefix, "vantrel/boiler");
    EXPECT_EQ(O->QoS, 1);
    EXPECT_EQ(O->Password, "");
    S.MqttTopicPrefix = "home/boiler";
    S.MqttClientId = "kotel";
    EXPECT_EQ(MqttOptionsFrom(S, "boiler", nullptr, Error)->TopicPrefix, "home/boiler");
    EXPECT_EQ(MqttOptionsFrom(S, "boiler", nullptr, Error)->ClientId, "kotel");
}

TEST(MqttOptions, PasswordFileMustBeReadableByItsOwnerOnly) {
    test::TempDir Dir;
    Dir.Write("secret", "s3cret-word\r\nsecond line\n");
    config::TSettings S;
    S.MqttPasswordFile = Dir.File("secret");
    struct Case {
        mode_t Mode;
        bool Accepted;
    };
    for (const Case C : {Case{0600, true}, Case{0400, true}, Case{0640, false}, Case{0604, false},
                         Case{0620, false}, Case{0602, false}}) {
        ASSERT_EQ(chmod(Dir.File("secret").c_str(), C.Mode), 0);
        std::string Error;
        const auto O = MqttOptionsFrom(S, "h", "from-environment", Error);
        EXPECT_EQ(O.has_value(), C.Accepted) << std::oct << C.Mode;
        if (O) {
            // The first line, and the file wins over the environment.
            EXPECT_EQ(O->Password, "s3cret-word");
        } else {
            EXPECT_NE(Error.find("chmod 600"), std::string::npos) << Error;
            EXPECT_EQ(Error.find("s3cret"), std::string::npos) << Error;
        }
    }
}

TEST(MqttOptions, MissingPasswordFileIsAnErrorNotAFallBack) {
    test::TempDir Dir;
    config::TSettings S;
    S.MqttPasswordFile = Dir.File("absent");
    std::string Error;
    EXPECT_FALSE(MqttOptionsFrom(S, "h", "from-environment", Error));
    EXPECT_NE(Error.find(Dir.File("absent")), std::string::npos);

    S.MqttPasswordFile.clear();
    Error.clear();
    const auto O = MqttOptionsFrom(S, "h", "from-environment", Error);
    ASSERT_TRUE(O);
    EXPECT_EQ(O->Password, "from-environment");
}
