// vantrel-sim as a user runs it: a separate process serving a network file on a pty.

#include "Process.h"
#include "onewire/DS2480B.h"
#include "onewire/PassiveSerial.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vantrel;
using test::TSimProcess;

namespace {

const char* Network = R"({"devices": [
    {"type": "DS18B20", "celsius": 21.5},
    {"type": "DS18S20"}, {"type": "DS2405"}]})";

int CountDevices(onewire::TOneWireAdapter& A) {
    onewire::TSearchState State;
    int N = 0;
    while (onewire::SearchNext(A, State, 0xF0))
        ++N;
    return N;
}

TEST(VantrelSim, ServesTheNetworkThroughItsLinkUntilInterrupted) {
    test::TTempDir Dir;
    Dir.Write("net.json", Network);
    for (const std::string Adapter : {"DS9097U", "DS9097E"}) {
        const std::string Link = Dir.File("adapter-" + Adapter);
        TSimProcess Sim({"--adapter", Adapter, "--network", Dir.File("net.json"), "--link", Link});
        const std::string Path = Sim.FirstLine();
        ASSERT_EQ(Path.rfind("/dev/pts/", 0), 0u) << Path;
        // One client after another, as a user starting and stopping programs.
        for (int Client = 0; Client < 2; ++Client) {
            std::unique_ptr<onewire::TOneWireAdapter> A;
            if (Adapter == "DS9097U")
                A = std::make_unique<onewire::TDS2480B>(Link);
            else
                A = std::make_unique<onewire::TPassiveSerial>(Link);
            ASSERT_EQ(A->Setup(), onewire::setupOk) << Adapter << " client " << Client;
            EXPECT_EQ(CountDevices(*A), 3) << Adapter << " client " << Client;
        }
        EXPECT_EQ(Sim.Interrupt(), 0);
        EXPECT_NE(access(Link.c_str(), F_OK), 0) << "the link goes with the simulator";
    }
}

TEST(VantrelSim, BadUsageAndBadFilesAreRefusedPlainly) {
    test::TTempDir Dir;
    Dir.Write("bad.json", "{\"devices\": [{\"type\": \"DS9999\"}]}");
    Dir.Write("not-a-link", "keep me");
    EXPECT_EQ(TSimProcess({"--adapter", "DS1490", "--network", "x"}).Wait(), 2);
    EXPECT_EQ(TSimProcess({"--adapter", "DS9097U"}).Wait(), 2);
    EXPECT_EQ(TSimProcess({"--adapter", "DS9097U", "--network", Dir.File("bad.json")}).Wait(), 1);
    Dir.Write("net.json", Network);
    EXPECT_EQ(TSimProcess({"--adapter", "DS9097U", "--network", Dir.File("net.json"), "--link",
                           Dir.File("not-a-link")})
                  .Wait(),
              1);
    EXPECT_EQ(Dir.Read("not-a-link"), "keep me");
}

} // namespace
