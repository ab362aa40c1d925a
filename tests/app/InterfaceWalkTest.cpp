// A walk through every window and dialog of the program that collects every text a user can
// see. In English no Russian letter may be left; with the shipped Russian file every text is the
// one the program shows without a language file.

#include "FormFixture.h"

#include "app/JournalWindow.h"
#include "app/SensorChart.h"
#include "app/StatusBar.h"
#include "app/ThermometerWindow.h"
#include "dialogs/BoundedEdit.h"
#include "dialogs/LogViewer.h"
#include "dialogs/OptionsDialog.h"
#include "dialogs/SensorManager.h"
#include "platform/Cp1251.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

namespace vantrel::test {
namespace {

// Where a text was seen ("TOptionForm/ColorSheet/Label#3:text") and the text.
using TTexts = std::map<QString, QString>;

// The network of the walk: a thermometer and a switch, with names of the user's own in Latin
// letters, so that any Russian text is the program's.
const char* WalkNetwork = R"({"devices": [
    {"type": "DS18B20", "celsius": 21.5, "th": 30, "tl": 10},
    {"type": "DS2405"}]})";

// Whether O lies in a window of its own below Root (a dialog Root keeps): that one is walked
// by itself. Menus are popups, yet they belong to their window.
bool InOtherWindow(const QObject* O, const QObject* Root) {
    for (; O && O != Root; O = O->parent())
        if (auto* W = qobject_cast<const QWidget*>(O);
            W && W->isWindow() && !qobject_cast<const QMenu*>(W))
            return true;
    return false;
}

QString PathOf(const QObject* O, const QObject* Root) {
    QStringList Parts;
    for (; O && O != Root; O = O->parent()) {
        QString Part = O->objectName();
        if (Part.isEmpty()) {
            const QObject* P = O->parent();
            int Index = 0;
            if (P)
                for (const QObject* Sibling : P->children()) {
                    if (Sibling == O)
                        break;
                    Index += Sibling->metaObject() == O->metaObject();
                }
            Part =
                QStringLiteral("%1#%2").arg(QLatin1String(O->metaObject()->className())).arg(Index);
        }
        Parts.prepend(Part);
    }
    return Parts.join('/');
}

class TTextWalker {
public:
    TTexts Texts;

    void Add(const QString& Where, const QString& Text) {
        if (!Text.trimmed().isEmpty())
            Texts[Where] = Text;
    }

    void Model(const QString& Where, const QAbstractItemModel* M, const QModelIndex& Parent = {}) {
        if (!M)
            return;
        if (!Parent.isValid())
            for (int C = 0; C < M->columnCount(); ++C) {
                Add(QStringLiteral("%1:header%2").arg(Where).arg(C),
                    M->headerData(C, Qt::Horizontal).toString());
                Add(QStringLiteral("%1:headertip%2").arg(Where).arg(C),
                    M->headerData(C, Qt::Horizontal, Qt::ToolTipRole).toString());
            }
        for (int R = 0; R < M->rowCount(Parent); ++R)
            for (int C = 0; C < M->columnCount(Parent); ++C) {
                const QModelIndex I = M->index(R, C, Parent);
                const QString Cell = QStringLiteral("%1:%2.%3").arg(Where).arg(R).arg(C);
                Add(Cell, I.data().toString());
                Add(Cell + ":tip", I.data(Qt::ToolTipRole).toString());
                if (C == 0 && M->hasChildren(I))
                    Model(Cell, M, I);
            }
    }

    void Action(const QString& Where, const QAction* A) {
        Add(Where + ":text", A->text());
        Add(Where + ":tip",
            A->toolTip() == QString(A->text()).remove('&') ? QString() : A->toolTip());
        Add(Where + ":status", A->statusTip());
        if (A->menu())
            Add(Where + ":menu", A->menu()->title());
    }

    // Every text of Window and of the widgets and actions it holds.
    void Window(const QString& Name, QWidget* Window) {
        ASSERT_NE(Window, nullptr) << Name.toStdString();
        QList<QObject*> All{Window};
        for (QObject* O : Window->findChildren<QObject*>())
            if (!InOtherWindow(O, Window))
                All << O;
        for (QObject* O : All) {
            const QString Where = Name + '/' + PathOf(O, Window);
            if (auto* A = qobject_cast<QAction*>(O)) {
                Action(Where, A);
                continue;
            }
            auto* W = qobject_cast<QWidget*>(O);
            if (!W)
                continue;
            if (W->isWindow())
                Add(Where + ":title", W->windowTitle());
            Add(Where + ":tip", W->toolTip());
            Add(Where + ":status", W->statusTip());
            Add(Where + ":whatsThis", W->whatsThis());
            if (auto* B = qobject_cast<QAbstractButton*>(W))
                Add(Where + ":text", B->text());
            if (auto* L = qobject_cast<QLabel*>(W))
                Add(Where + ":text", L->text());
            if (auto* G = qobject_cast<QGroupBox*>(W))
                Add(Where + ":title", G->title());
            if (auto* M = qobject_cast<QMenu*>(W))
                Add(Where + ":title", M->title());
            if (auto* E = qobject_cast<QLineEdit*>(W))
                Add(Where + ":placeholder", E->placeholderText());
            if (auto* S = qobject_cast<QSpinBox*>(W)) {
                Add(Where + ":prefix", S->prefix());
                Add(Where + ":suffix", S->suffix());
            }
            if (auto* S = qobject_cast<QAbstractSpinBox*>(W))
                Add(Where + ":special", S->specialValueText());
            if (auto* C = qobject_cast<QComboBox*>(W))
                for (int I = 0; I < C->count(); ++I)
                    Add(QStringLiteral("%1:item%2").arg(Where).arg(I), C->itemText(I));
            if (auto* T = qobject_cast<QTabWidget*>(W))
                for (int I = 0; I < T->count(); ++I) {
                    Add(QStringLiteral("%1:tab%2").arg(Where).arg(I), T->tabText(I));
                    Add(QStringLiteral("%1:tabtip%2").arg(Where).arg(I), T->tabToolTip(I));
                }
            if (auto* V = qobject_cast<QAbstractItemView*>(W); V && !qobject_cast<QHeaderView*>(W))
                Model(Where, V->model());
            if (auto* Chart = qobject_cast<app::TSensorChart*>(W)) {
                Add(Where + ":chartTitle", Chart->Title());
                Add(Where + ":unit", Chart->ValueUnit());
                for (int I = 0; I < Chart->legend->itemCount(); ++I)
                    if (auto* P = qobject_cast<QCPPlottableLegendItem*>(Chart->legend->item(I)))
                        Add(QStringLiteral("%1:legend%2").arg(Where).arg(I),
                            P->plottable()->name());
            }
        }
    }

    // Collects and closes the message boxes that come up meanwhile.
    void WatchBoxes(QTimer& Timer) {
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            for (QWidget* W : QApplication::topLevelWidgets())
                if (auto* Box = qobject_cast<QMessageBox*>(W); Box && Box->isVisible()) {
                    Window(QStringLiteral("MessageBox%1").arg(Boxes++), Box);
                    Box->close();
                }
        });
        Timer.start(20);
    }
    int Boxes = 0;
};

class InterfaceWalk : public TFormTest {
protected:
    void Ship(const std::string& Name) {
        std::filesystem::create_directories(Dir.File("Lang"));
        std::ifstream In(std::string(VANTREL_LANG_DIR) + "/" + Name, std::ios::binary);
        std::stringstream S;
        S << In.rdbuf();
        Dir.Write("Lang/" + Name, S.str());
    }

    // Walks the program in the language saved as Language.
    TTexts Walk(const std::string& Language) {
        WriteSettings("IntervalT=1\r\n[Startup]\r\nLang=" + platform::Utf8ToCp1251(Language) +
                      "\r\n");
        app::TMainWindow& F = Open(WalkNetwork);
        F.FormStart();
        EXPECT_EQ(F.Settings.Lang, Language);
        TTextWalker Walker;
        QTimer Boxes;
        Walker.WatchBoxes(Boxes);

        // Names of the user's own, the sensor on the thermometer window.
        {
            const monitor::TListLoan Loan = F.Monitor().Lend();
            EXPECT_TRUE(Loan);
            F.Monitor().Sensors().Items(0)->Name = "Boiler";
            F.Monitor().Switches().Items(0)->Name = "Pump";
        }
        EXPECT_TRUE(WaitUntil([&] { return F.Sensors().Items(0)->Name == "Boiler"; }));

        // While monitoring: the chart's dated title, the status bar, the thermometer.
        F.StartActionExecute();
        EXPECT_TRUE(WaitUntil([&] { return F.CyclesShown() >= 1; }));
        F.PauseActionExecute();
        EXPECT_TRUE(WaitUntil([&] { return F.State() == app::TMonitorState::Paused; }));
        F.ShowThermo(0);
        Walker.Window(QStringLiteral("TMainForm"), &F);
        Walker.Window(QStringLiteral("TThermoForm"), &F.ThermoForm());
        F.StopActionExecute();
        EXPECT_TRUE(WaitUntil([&] { return F.State() == app::TMonitorState::Stopped; }));
        Walker.Window(QStringLiteral("TMainFormStopped"), &F);

        // The options dialog, page by page, and the warning of a value out of range.
        F.SetRunOptions([&](dialogs::TOptionsDialog& D) {
            auto* Pages = D.findChild<QTabWidget*>();
            for (int I = 0; I < Pages->count(); ++I) {
                Pages->setCurrentIndex(I);
                Walker.Window(QStringLiteral("TOptionForm%1").arg(I), &D);
            }
            // A conversion time out of range: the dialog's warning.
            const int Shown = Walker.Boxes;
            auto* Conversion = D.findChild<dialogs::TBoundedIntEdit*>(QStringLiteral("TConvEdit"));
            Conversion->findChild<QLineEdit*>()->setText(QStringLiteral("99"));
            Conversion->CheckBounds(QStringLiteral("99"));
            EXPECT_EQ(Walker.Boxes, Shown + 1);
            return int(QDialog::Rejected);
        });
        F.OptionActionExecute();

        // The sensor manager with each kind of node picked.
        F.SetRunManager([&](dialogs::TSensorManager& M) {
            Walker.Window(QStringLiteral("TManagerForm"), &M);
            auto* Tree = M.findChild<QTreeWidget*>(QStringLiteral("SensView"));
            int Node = 0;
            for (QTreeWidgetItemIterator It(Tree); *It; ++It) {
                Tree->setCurrentItem(*It);
                M.ChangeState();
                Walker.Window(QStringLiteral("TManagerForm%1").arg(Node++), &M);
            }
            EXPECT_GE(Node, 6); // the bus, three groups, a sensor, a switch and the ports
            // A search: its progress and its summary.
            const int Shown = Walker.Boxes;
            M.SearchObjectExecute();
            if (auto* Progress = M.findChild<QProgressDialog*>())
                Walker.Window(QStringLiteral("SearchProgress"), Progress);
            EXPECT_TRUE(WaitUntil([&] { return M.findChild<QProgressDialog*>() == nullptr; }));
            EXPECT_TRUE(WaitUntil([&] { return Walker.Boxes > Shown; }));
            return 0;
        });
        WhileTheWindowWaits([&] { F.ManagerAction->trigger(); });

        // The log viewer on the log just written, its filter dialog, the journal.
        dialogs::TLogViewer& Viewer = F.LogObjForm();
        Viewer.show();
        EXPECT_GT(Viewer.Model().rowCount(), 0);
        Walker.Window(QStringLiteral("TLogObjForm"), &Viewer);
        auto* Filter = Viewer.findChild<QDialog*>(QStringLiteral("LogFilterForm"));
        Filter->show();
        Walker.Window(QStringLiteral("TLogFilterForm"), Filter);
        Filter->hide();
        Viewer.close();
        F.EventForm().show();
        Walker.Window(QStringLiteral("TEventForm"), &F.EventForm());

        // The about box.
        F.AboutAction->trigger();
        EXPECT_GE(Walker.Boxes, 1);
        for (const QString& T : Warnings)
            Walker.Add(QStringLiteral("Warning"), T);
        return Walker.Texts;
    }
};

// Texts that hold the clock: digits left out, so that two walks compare.
QString WithoutDigits(QString Text) {
    return Text.remove(QRegularExpression(QStringLiteral("[0-9]")));
}

TEST_F(InterfaceWalk, EnglishShowsNoRussianText) {
    Ship("English.lng");
    const TTexts Texts = Walk("English");
    EXPECT_GT(Texts.size(), 300u);
    const QRegularExpression Cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    std::map<QString, QString> Russian; // each text once, with a place it was seen
    for (const auto& [Where, Text] : Texts)
        if (Text.contains(Cyrillic) && !Where.contains(QStringLiteral("LangMenu/Lang")))
            Russian.emplace(Text, Where);
    for (const auto& [Text, Where] : Russian)
        std::cerr << Where.toStdString() << " = " << Text.toStdString() << "\n";
    EXPECT_EQ(Russian.size(), 0u) << "Russian texts listed above";
    // The walk reached the search, the message boxes and the log viewer.
    QStringList Values;
    for (const auto& [Where, Text] : Texts)
        Values << Text;
    for (const char* Seen : {"Searching for sensors...", "About", "Min. t", "Value"})
        EXPECT_TRUE(Values.contains(QString::fromUtf8(Seen))) << Seen;
    EXPECT_TRUE(Values.filter(QStringLiteral("Conversion time 99")).size() == 1);
}

TEST_F(InterfaceWalk, RussianFileShowsTheBuiltInTexts) {
    const TTexts FirstWalk = Walk("Русский");
    Form.reset();
    Warnings.clear();
    for (const auto& E : std::filesystem::directory_iterator(Dir.Path()))
        std::filesystem::remove_all(E.path());
    Ship("English.lng");
    Ship("Русский.lng");
    const TTexts SecondWalk = Walk("Русский");
    // The language menu lists the files of the folder: there are none in the first walk.
    const auto Compared = [](const TTexts& Texts) {
        TTexts Out;
        for (const auto& [Where, Text] : Texts)
            if (!Where.contains(QStringLiteral("LangMenu/Lang")))
                Out[Where] = WithoutDigits(Text);
        return Out;
    };
    const TTexts BuiltIn = Compared(FirstWalk), Russian = Compared(SecondWalk);
    std::ostringstream Differ;
    for (const auto& [Where, Text] : BuiltIn) {
        const auto It = Russian.find(Where);
        const QString Other = It == Russian.end() ? QStringLiteral("(none)") : It->second;
        if (Other != Text)
            Differ << Where.toStdString() << ": " << Text.toStdString() << " | "
                   << Other.toStdString() << "\n";
    }
    for (const auto& [Where, Text] : Russian)
        if (!BuiltIn.contains(Where))
            Differ << Where.toStdString() << ": (none) | " << Text.toStdString() << "\n";
    std::cerr << Differ.str();
    EXPECT_TRUE(Differ.str().empty()) << "differences listed above";
    // English left in the Russian interface, and the other system's name.
    for (const auto& [Where, Text] : SecondWalk) {
        QString Plain = Text;
        Plain.remove(QStringLiteral("Windows-1251"));
        for (const char* Left :
             {"Windows", "Gray", "Silver", "Port not available", "Parallel Port"})
            EXPECT_FALSE(Plain.contains(QLatin1String(Left)))
                << Where.toStdString() << ": " << Text.toStdString();
    }
}

} // namespace
} // namespace vantrel::test
