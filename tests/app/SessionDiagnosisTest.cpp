// "Diagnose" beside the retry question after a session failure: the doctor's checks of the
// configured port are shown in the interface language, then the same question comes again.

#include "FormFixture.h"

#include <fstream>
#include <sstream>

using namespace vantrel;

namespace {

// The window under test is the real main form; this class only adds the language files, which the
// temporary data folder lacks.
class SessionDiagnosis : public test::TFormTest {
protected:
    // Copies a language file byte for byte, since these files are not UTF-8 text to be converted
    // on the way. A second call finds the Lang folder already there, which create_directories
    // accepts.
    void Ship(const std::string& Name) {
        std::ifstream In(std::string(VANTREL_LANG_DIR) + "/" + Name, std::ios::binary);
        std::stringstream S;
        S << In.rdbuf();
        std::filesystem::create_directories(Dir.File("Lang"));
        Dir.Write("Lang/" + Name, S.str());
    }
};

TEST_F(SessionDiagnosis, ShowsWhatIsWrongWithThePortInTheInterfaceLanguageThenAsksAgain) {
    Ship("English.lng");
    Ship("Русский.lng");
    struct TCase {
        const char* What;
        std::string Settings; // beyond the port map
        std::string Target;
        std::string First, Says;
    };
    // Lies in the test's own folder and is never created, so the "does not exist" answer does not
    // depend on the machine.
    const std::string Device = Dir.File("dev/ttyUSB9");
    const std::string English = "[Startup]\r\nLang=English\r\n";
    // The INI file holds the language name in code page 1251, while the file copied by Ship is
    // named in UTF-8.
    const std::string Russian = "[Startup]\r\nLang=" + platform::Utf8ToCp1251("Русский") + "\r\n";
    const TCase Cases[] = {
        {"a network file that is not there", English, "sim:absent.json",
         "OK    COM1 is sim:absent.json\n",
         "FAIL  the network file " + Dir.File("absent.json") +
             " does not exist\n      fix: write it, or correct the line [Ports] "
             "COM1=sim:absent.json\n"},
        {"a serial adapter that is not plugged in", English + "[General]\r\nPortType=5\r\n", Device,
         "OK    COM1 is " + Device + "\n",
         "FAIL  " + Device + " does not exist\n      fix: plug the adapter in"},
        {"in Russian", Russian + "[General]\r\nPortType=5\r\n", Device,
         "Норма  COM1 настроен на " + Device + "\n",
         "Сбой   " + Device + " не существует\n       что сделать: подключите адаптер\n"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        // Both lists gather over the whole test, so they are emptied for the counts below to
        // belong to this case alone.
        Questions.clear();
        Diagnoses.clear();
        Dir.Write("Vantrel.INI", C.Settings + "[Ports]\r\nCOM1=" + C.Target + "\r\nIO=sim:\r\n");
        // Set again in each pass: the first question is answered with a diagnosis, and the second
        // ends the asking.
        DiagnoseFirst = 1;
        app::TMainWindow& F = Make();
        F.FormCreate();
        ASSERT_TRUE(WaitUntil([&] { return Questions.size() == 2u; }));
        ASSERT_EQ(Diagnoses.size(), 1u);
        const std::string Text = Diagnoses[0].toStdString();
        // rfind from position 0 can match only at the start, so this checks that the port line
        // comes first.
        EXPECT_EQ(Text.rfind(C.First, 0), 0u) << Text;
        EXPECT_NE(Text.find(C.Says), std::string::npos) << Text;
        // The same question, answered "no" this time: the window stays offline.
        EXPECT_EQ(Questions[1], Questions[0]);
        EXPECT_EQ(F.State(), app::TMonitorState::Offline);
        Form.reset();
    }
}

} // namespace
