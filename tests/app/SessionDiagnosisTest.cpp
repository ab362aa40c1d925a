// "Diagnose" beside the retry question after a session failure: the doctor's checks of the
// configured port are shown, then the same question comes again.

#include "FormFixture.h"

using namespace vantrel;

namespace {

class SessionDiagnosis : public test::FormTest {};

TEST_F(SessionDiagnosis, ShowsWhatIsWrongWithThePortThenAsksAgain) {
    struct Case {
        const char* What;
        std::string Settings; // beyond the port map
        std::string Target;
        std::string Says;
    };
    const std::string Device = Dir.File("dev/ttyUSB9");
    const Case Cases[] = {
        {"a network file that is not there", "", "sim:absent.json",
         "FAIL  the network file " + Dir.File("absent.json") +
             " does not exist\n      fix: write it, or correct the line [Ports] "
             "COM1=sim:absent.json\n"},
        {"a serial adapter that is not plugged in", "[General]\r\nPortType=5\r\n", Device,
         "FAIL  " + Device + " does not exist\n      fix: plug the adapter in"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        Questions.clear();
        Diagnoses.clear();
        Dir.Write("Vantrel.INI", C.Settings + "[Ports]\r\nCOM1=" + C.Target + "\r\nIO=sim:\r\n");
        DiagnoseFirst = 1;
        app::TMainWindow& F = Make();
        F.FormCreate();
        ASSERT_TRUE(WaitUntil([&] { return Questions.size() == 2u; }));
        ASSERT_EQ(Diagnoses.size(), 1u);
        const std::string Text = Diagnoses[0].toStdString();
        EXPECT_EQ(Text.rfind("OK    COM1 is " + C.Target + "\n", 0), 0u) << Text;
        EXPECT_NE(Text.find(C.Says), std::string::npos) << Text;
        // The same question, answered "no" this time: the window stays offline.
        EXPECT_EQ(Questions[1], Questions[0]);
        EXPECT_EQ(F.State(), app::msOffline);
        Form.reset();
    }
}

} // namespace
