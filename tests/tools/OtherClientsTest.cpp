// Independent 1-Wire programs (owserver with owdir/owread, digitemp) read the network that
// vantrel-sim serves, on both adapters. Each test skips when its program is not installed.
// The programs that open the port run at the lowest priority, the emulator above them: some
// write a command that gets no answer and flush the port at once, and on a pty that flush drops
// what the emulator has not read yet. A busy machine must not delay the emulator past it.

#include "Process.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

using namespace vantrel;
using test::TProcess;

namespace {

// The devices get the serial numbers 1 to 7 in order. The DS18S20's reading has AA as low
// byte, which some programs took for the power-on value.
const char* const Network = R"({"devices": [
    {"type": "DS18B20", "celsius": 21.5},
    {"type": "DS18S20", "celsius": -43},
    {"type": "DS2405"},
    {"type": "DS1822", "celsius": 12.25},
    {"type": "DS1825", "celsius": 30.5, "address": 3},
    {"type": "MAX31850", "celsius": 401.75, "cold_junction": 22.5},
    {"type": "DS28EA00", "celsius": -5.0625}]})";

bool Installed(const std::string& Program) {
    for (const char* Dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        if (access((Dir + Program).c_str(), X_OK) == 0)
            return true;
    return false;
}

// Waits (up to five seconds) until a server listens on Port.
bool Listening(int Port) {
    for (int Try = 0; Try < 100; ++Try) {
        const int S = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in A{};
        A.sin_family = AF_INET;
        A.sin_port = htons(static_cast<uint16_t>(Port));
        A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool Up = connect(S, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0;
        close(S);
        if (Up)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string Trimmed(std::string Text) {
    const size_t First = Text.find_first_not_of(" \n");
    const size_t Last = Text.find_last_not_of(" \n");
    return First == std::string::npos ? "" : Text.substr(First, Last - First + 1);
}

class OtherClients : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        Dir.Write("net.json", Network);
        // The emulator at a higher priority where that is allowed (else nice warns and runs it
        // as it is).
        std::vector<std::string> Command{"nice", "-n", "-10"};
        for (std::string& Word : test::TSimProcess::WithProgram(
                 {"--adapter", Adapter(), "--network", Dir.File("net.json"), "--link", Link()}))
            Command.push_back(std::move(Word));
        Sim = std::make_unique<TProcess>(std::move(Command));
        ASSERT_EQ(Sim->FirstLine().rfind("/dev/pts/", 0), 0u);
    }
    std::string Adapter() const { return GetParam(); }
    std::string Link() const { return Dir.File("adapter"); }
    bool Ds2480b() const { return Adapter() == "DS9097U"; }

    test::TTempDir Dir;
    std::unique_ptr<TProcess> Sim;
};

TEST_P(OtherClients, OwserverFindsAndReadsEveryDevice) {
    for (const char* Program : {"owserver", "owdir", "owread"})
        if (!Installed(Program))
            GTEST_SKIP() << Program << " is not installed (Debian packages owserver, ow-shell)";
    const std::string Port = std::to_string(test::FreeLoopbackPort());
    TProcess Server({"nice", "-n", "19", "owserver", "--foreground", "--error_level=0",
                     Ds2480b() ? "-d" : "--passive", Link(), "-p", "127.0.0.1:" + Port});
    ASSERT_TRUE(Listening(std::stoi(Port)));
    // On a very busy machine a flush can still beat the emulator: owserver's search or read then
    // fails, and it is asked again (each time afresh, past its cache).
    auto Ask = [&](const char* Program, const std::string& Path, auto Good) {
        std::string Answer;
        for (int Try = 0; Try < 5 && !Good(Answer); ++Try)
            Answer = TProcess({Program, "-s", "127.0.0.1:" + Port, Path}).Output();
        return Answer;
    };
    const char* const Devices[] = {"/28.0100A5000000", "/10.0200A5000000", "/05.0300A5000000",
                                   "/22.0400A5000000", "/3B.0500A5000000", "/3B.0600A5000000",
                                   "/42.0700A5000000"};
    const std::string Listed = Ask("owdir", "/uncached", [&](const std::string& Text) {
        for (const char* Device : Devices)
            if (Text.find(Device) == std::string::npos)
                return false;
        return true;
    });
    for (const char* Device : Devices)
        EXPECT_NE(Listed.find(Device), std::string::npos) << Device << " in\n" << Listed;
    // The emulator's chips convert in real time, as real ones do: when the emulator falls behind
    // on a loaded machine, the scratchpad is read before the conversion ends and owserver gets
    // the power-on value (85). A wrong answer is therefore asked again; one that stays wrong fails.
    auto Read = [&](const std::string& Path, const std::string& Expected) {
        return Trimmed(Ask("owread", "/uncached" + Path,
                           [&](const std::string& Text) { return Trimmed(Text) == Expected; }));
    };
    const std::pair<const char*, const char*> Readings[] = {
        {"/28.0100A5000000/temperature", "21.5"},
        {"/10.0200A5000000/temperature", "-43"},
        {"/05.0300A5000000/sensed", "1"},
        {"/22.0400A5000000/temperature", "12.25"},
        {"/3B.0500A5000000/temperature", "30.5"},
        // owserver tells the MAX31850 from the DS1825 by its configuration register, and names
        // the cold junction's temperature "temperature".
        {"/3B.0600A5000000/temperature", "22.5"},
        {"/42.0700A5000000/temperature", "-5.0625"}};
    for (const auto& [Path, Expected] : Readings)
        EXPECT_EQ(Read(Path, Expected), Expected) << Path;
}

TEST_P(OtherClients, DigitempFindsAndReadsEverySensor) {
    const std::string Program = Ds2480b() ? "digitemp_DS9097U" : "digitemp_DS9097";
    if (!Installed(Program))
        GTEST_SKIP() << Program << " is not installed (Debian package digitemp)";
    const std::string Config = Dir.File("digitemprc");
    const std::string Found =
        TProcess({"nice", "-n", "19", Program, "-q", "-s", Link(), "-c", Config, "-i"}).Output();
    EXPECT_NE(Found.find("280100A500000001"), std::string::npos) << Found;
    EXPECT_NE(Found.find("100200A5000000BD"), std::string::npos) << Found;
    EXPECT_NE(Found.find("220400A500000061"), std::string::npos) << Found;
    const std::string Read = TProcess({"nice", "-n", "19", Program, "-q", "-s", Link(), "-c",
                                       Config, "-a", "-o", "%R %.4C"})
                                 .Output();
    EXPECT_NE(Read.find("280100A500000001 21.5000"), std::string::npos) << Read;
    EXPECT_NE(Read.find("100200A5000000BD -43.0000"), std::string::npos) << Read;
    EXPECT_NE(Read.find("220400A500000061 12.2500"), std::string::npos) << Read;
}

INSTANTIATE_TEST_SUITE_P(Adapters, OtherClients, ::testing::Values("DS9097U", "DS9097E"));

} // namespace
