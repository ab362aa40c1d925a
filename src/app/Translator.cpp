#include "app/Translator.h"

#include "app/Mnemonics.h"

#include <cstring>
#include <utility>

#include "lang/LanguageSelection.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

#include <cstring>
#include <optional>

namespace vantrel::app {

namespace {

QString Q(std::string_view Utf8) {
    return QString::fromUtf8(Utf8.data(), static_cast<qsizetype>(Utf8.size()));
}

bool Same(const QString& A, std::string_view B) {
    return A.compare(Q(B), Qt::CaseInsensitive) == 0;
}

// A language file changes texts only: never whether a control is enabled, visible, its size, a
// style sheet or any other behaviour of the window.
bool TextProperty(const QMetaProperty& P) {
    static const char* const Names[] = {"text",
                                        "title",
                                        "windowTitle",
                                        "toolTip",
                                        "statusTip",
                                        "whatsThis",
                                        "placeholderText",
                                        "prefix",
                                        "suffix",
                                        "specialValueText",
                                        "iconText",
                                        "plainText",
                                        "accessibleName",
                                        "accessibleDescription"};
    const int Type = P.metaType().id();
    if (Type == QMetaType::QStringList)
        return true;
    if (Type != QMetaType::QString)
        return false;
    for (const char* Name : Names)
        if (std::strcmp(Name, P.name()) == 0)
            return true;
    return false;
}

// A property a path may name: a text, or an object to go on into.
bool Reachable(const QMetaProperty& P) {
    return P.isWritable() &&
           (TextProperty(P) || (P.metaType().flags() & QMetaType::PointerToQObject));
}

QStringList Lines(std::string_view Raw) {
    QStringList Out;
    for (const std::string& L : lang::ParseLineList(Raw))
        Out << Q(L);
    return Out;
}

// A window of its own (a dialog or a top-level form) that a path never reaches into from
// another window; menus are popups, yet they belong to their window.
bool IsOtherWindow(const QObject* O, const QObject* Root) {
    const auto* W = qobject_cast<const QWidget*>(O);
    if (!W || O == Root || qobject_cast<const QMenu*>(W))
        return false;
    return W->windowType() == Qt::Window || W->windowType() == Qt::Dialog;
}

// The object named Name among those Parent holds: its own children first, then theirs, never
// inside another window.
QObject* FindNamed(QObject* Parent, std::string_view Name) {
    QList<QObject*> Level = Parent->children();
    while (!Level.isEmpty()) {
        QList<QObject*> Next;
        for (QObject* C : Level) {
            if (IsOtherWindow(C, Parent))
                continue;
            if (!C->objectName().isEmpty() && Same(C->objectName(), Name))
                return C;
            Next += C->children();
        }
        Level = std::move(Next);
    }
    return nullptr;
}

bool SetLines(QObject* O, const QStringList& Items) {
    if (auto* Combo = qobject_cast<QComboBox*>(O)) {
        // Renaming keeps what the items carry (a colour list's colours and swatches, and the
        // custom colours after its named ones).
        if (Combo->count() >= Items.size()) {
            for (int I = 0; I < Items.size(); ++I)
                Combo->setItemText(I, Items[I]);
            return true;
        }
        const int Current = Combo->currentIndex();
        Combo->clear();
        Combo->addItems(Items);
        Combo->setCurrentIndex(std::min(Current, static_cast<int>(Items.size()) - 1));
        return true;
    }
    if (auto* List = qobject_cast<QListWidget*>(O)) {
        const int Current = List->currentRow();
        List->clear();
        List->addItems(Items);
        List->setCurrentRow(std::min(Current, static_cast<int>(Items.size()) - 1));
        return true;
    }
    if (auto* Tabs = qobject_cast<QTabWidget*>(O)) {
        for (int I = 0; I < Tabs->count() && I < Items.size(); ++I)
            Tabs->setTabText(I, Items[I]);
        return true;
    }
    if (auto* Bar = qobject_cast<QTabBar*>(O)) {
        for (int I = 0; I < Bar->count() && I < Items.size(); ++I)
            Bar->setTabText(I, Items[I]);
        return true;
    }
    if (auto* Edit = qobject_cast<QPlainTextEdit*>(O)) {
        Edit->setPlainText(Items.join('\n'));
        return true;
    }
    if (auto* Label = qobject_cast<QLabel*>(O)) {
        Label->setText(Items.join('\n'));
        return true;
    }
    if (auto* Group = qobject_cast<QGroupBox*>(O)) { // a radio group: its buttons in order
        const auto Buttons = Group->findChildren<QRadioButton*>();
        for (int I = 0; I < Buttons.size() && I < Items.size(); ++I)
            Buttons[I]->setText(Items[I]);
        return true;
    }
    return false;
}

bool SetCaption(QObject* O, const QString& Text) {
    if (auto* W = qobject_cast<QWidget*>(O)) {
        // A tab page's caption is its tab's text.
        if (auto* Stack = qobject_cast<QStackedWidget*>(W->parentWidget()))
            if (auto* Tabs = qobject_cast<QTabWidget*>(Stack->parentWidget())) {
                Tabs->setTabText(Tabs->indexOf(W), Text);
                return true;
            }
        if (auto* Menu = qobject_cast<QMenu*>(W)) {
            Menu->setTitle(Text);
            return true;
        }
        if (W->isWindow()) {
            W->setWindowTitle(Text);
            return true;
        }
    }
    for (const char* Name : {"title", "text"})
        if (O->metaObject()->indexOfProperty(Name) >= 0)
            return O->setProperty(Name, Text);
    return false;
}

// Column headers: "Columns.Items(N).Caption" on a table or tree.
bool SetColumn(QObject* O, std::string_view Rest, std::string_view Raw) {
    auto [IndexPart, Property] = lang::SplitPath(Rest);
    if (Same(QStringLiteral("Items"), IndexPart) || IndexPart.empty()) // "Items.(3)"-less forms
        std::tie(IndexPart, Property) = lang::SplitPath(Property);
    const auto Index = lang::CollectionIndex(IndexPart);
    if (!Index || !Same(QStringLiteral("Caption"), Property))
        return false;
    const QString Text = Q(lang::DecodeValue(Raw));
    if (auto* Tree = qobject_cast<QTreeWidget*>(O)) {
        if (*Index < 0 || *Index >= Tree->columnCount())
            return false;
        Tree->headerItem()->setText(*Index, Text);
        return true;
    }
    if (auto* View = qobject_cast<QAbstractItemView*>(O); View && View->model()) {
        if (*Index < 0 || *Index >= View->model()->columnCount())
            return false;
        return View->model()->setHeaderData(*Index, Qt::Horizontal, Text);
    }
    return false;
}

// The usual names of the window program's properties on Qt widgets. Nothing when O has no
// such property; otherwise whether it was set.
std::optional<bool> SetAlias(QObject* O, std::string_view Head, std::string_view Rest,
                             std::string_view Raw) {
    const QString Name = Q(Head).toLower();
    if (Name == QLatin1String("caption") && Rest.empty())
        return SetCaption(O, Q(lang::DecodeValue(Raw)));
    if (Name == QLatin1String("hint") && Rest.empty() &&
        O->metaObject()->indexOfProperty("toolTip") >= 0) {
        const QString Text = Q(lang::DecodeValue(Raw));
        O->setProperty("toolTip", Text);
        // A command that shows its hint in the status bar shows the new one there too.
        if (auto* A = qobject_cast<QAction*>(O); A && !A->statusTip().isEmpty())
            A->setStatusTip(Text);
        return true;
    }
    if ((Name == QLatin1String("items") || Name == QLatin1String("lines") ||
         Name == QLatin1String("tabs")) &&
        Same(QStringLiteral("Strings"), Rest))
        if (SetLines(O, Lines(Raw)))
            return true;
    if (Name == QLatin1String("columns") && qobject_cast<QAbstractItemView*>(O))
        return SetColumn(O, Rest, Raw);
    // "Field.Label.Caption": the label that names an input field.
    if (auto* Field = qobject_cast<QWidget*>(O);
        Field && Name == QLatin1String("label") && !Rest.empty())
        for (QLabel* L : Field->window()->findChildren<QLabel*>())
            if (L->buddy() == Field)
                return SetPropertyPath(L, Rest, Raw);
    return std::nullopt;
}

bool SetProperty(QObject* O, const QMetaProperty& P, std::string_view Rest, std::string_view Raw) {
    const QVariant Current = P.read(O);
    switch (P.metaType().id()) {
    case QMetaType::QString:
        return Rest.empty() && P.write(O, Q(lang::DecodeValue(Raw)));
    case QMetaType::QStringList:
        return Same(QStringLiteral("Strings"), Rest) && P.write(O, Lines(Raw));
    default:
        break;
    }
    if (P.metaType().flags() & QMetaType::PointerToQObject)
        if (QObject* Inner = Current.value<QObject*>(); Inner && !Rest.empty())
            return SetPropertyPath(Inner, Rest, Raw);
    return false;
}

// The readers below mirror the setters above, path form for path form.

std::optional<QStringList> GetLines(QObject* O) {
    QStringList Out;
    if (auto* Combo = qobject_cast<QComboBox*>(O)) {
        for (int I = 0; I < Combo->count(); ++I)
            Out << Combo->itemText(I);
    } else if (auto* List = qobject_cast<QListWidget*>(O)) {
        for (int I = 0; I < List->count(); ++I)
            Out << List->item(I)->text();
    } else if (auto* Tabs = qobject_cast<QTabWidget*>(O)) {
        for (int I = 0; I < Tabs->count(); ++I)
            Out << Tabs->tabText(I);
    } else if (auto* Bar = qobject_cast<QTabBar*>(O)) {
        for (int I = 0; I < Bar->count(); ++I)
            Out << Bar->tabText(I);
    } else if (auto* Edit = qobject_cast<QPlainTextEdit*>(O)) {
        Out = Edit->toPlainText().split('\n');
    } else if (auto* Label = qobject_cast<QLabel*>(O)) {
        Out = Label->text().split('\n');
    } else if (auto* Group = qobject_cast<QGroupBox*>(O)) {
        for (QRadioButton* B : Group->findChildren<QRadioButton*>())
            Out << B->text();
    } else {
        return std::nullopt;
    }
    return Out;
}

std::optional<QString> GetCaption(QObject* O) {
    if (auto* W = qobject_cast<QWidget*>(O)) {
        if (auto* Stack = qobject_cast<QStackedWidget*>(W->parentWidget()))
            if (auto* Tabs = qobject_cast<QTabWidget*>(Stack->parentWidget()))
                return Tabs->tabText(Tabs->indexOf(W));
        // Menus carry the mnemonics the window picks itself: a language file holds plain text.
        if (auto* Menu = qobject_cast<QMenu*>(W))
            return WithoutMnemonic(Menu->title());
        if (W->isWindow())
            return W->windowTitle();
    }
    if (auto* Action = qobject_cast<QAction*>(O))
        return WithoutMnemonic(Action->text());
    for (const char* Name : {"title", "text"})
        if (O->metaObject()->indexOfProperty(Name) >= 0)
            return O->property(Name).toString();
    return std::nullopt;
}

std::optional<QString> GetColumn(QObject* O, std::string_view Rest) {
    auto [IndexPart, Property] = lang::SplitPath(Rest);
    if (Same(QStringLiteral("Items"), IndexPart) || IndexPart.empty())
        std::tie(IndexPart, Property) = lang::SplitPath(Property);
    const auto Index = lang::CollectionIndex(IndexPart);
    if (!Index || !Same(QStringLiteral("Caption"), Property))
        return std::nullopt;
    if (auto* Tree = qobject_cast<QTreeWidget*>(O)) {
        if (*Index < 0 || *Index >= Tree->columnCount())
            return std::nullopt;
        return Tree->headerItem()->text(*Index);
    }
    if (auto* View = qobject_cast<QAbstractItemView*>(O); View && View->model()) {
        if (*Index < 0 || *Index >= View->model()->columnCount())
            return std::nullopt;
        return View->model()->headerData(*Index, Qt::Horizontal).toString();
    }
    return std::nullopt;
}

// Outer nothing: O has no such alias; inner nothing: it has, but it reads nothing.
std::optional<std::optional<QString>> GetAlias(QObject* O, std::string_view Head,
                                               std::string_view Rest) {
    const QString Name = Q(Head).toLower();
    if (Name == QLatin1String("caption") && Rest.empty())
        return GetCaption(O);
    if (Name == QLatin1String("hint") && Rest.empty() &&
        O->metaObject()->indexOfProperty("toolTip") >= 0)
        return O->property("toolTip").toString();
    if ((Name == QLatin1String("items") || Name == QLatin1String("lines") ||
         Name == QLatin1String("tabs")) &&
        Same(QStringLiteral("Strings"), Rest))
        if (const auto L = GetLines(O))
            return L->join('\n');
    if (Name == QLatin1String("columns") && qobject_cast<QAbstractItemView*>(O))
        return GetColumn(O, Rest);
    if (auto* Field = qobject_cast<QWidget*>(O);
        Field && Name == QLatin1String("label") && !Rest.empty())
        for (QLabel* L : Field->window()->findChildren<QLabel*>())
            if (L->buddy() == Field) {
                std::string V;
                if (!GetPropertyPath(L, Rest, V))
                    return std::optional<QString>();
                return Q(V);
            }
    return std::nullopt;
}

std::optional<QString> GetProperty(QObject* O, const QMetaProperty& P, std::string_view Rest) {
    const QVariant Current = P.read(O);
    switch (P.metaType().id()) {
    case QMetaType::QString:
        if (!Rest.empty())
            return std::nullopt;
        return Current.toString();
    case QMetaType::QStringList:
        if (!Same(QStringLiteral("Strings"), Rest))
            return std::nullopt;
        return Current.toStringList().join('\n');
    default:
        break;
    }
    if (P.metaType().flags() & QMetaType::PointerToQObject)
        if (QObject* Inner = Current.value<QObject*>(); Inner && !Rest.empty()) {
            std::string V;
            if (GetPropertyPath(Inner, Rest, V))
                return Q(V);
        }
    return std::nullopt;
}

} // namespace

QString WindowSection(const QObject* Window) {
    // Language files name their sections after the windows of the first release; the classes
    // have been renamed since, the sections must not be.
    static const std::pair<const char*, const char*> Sections[] = {
        {"vantrel::app::TMainWindow", "TMainForm"},
        {"vantrel::app::TJournalWindow", "TEventForm"},
        {"vantrel::app::TThermometerWindow", "TThermoForm"},
        {"vantrel::dialogs::TOptionsDialog", "TOptionForm"},
        {"vantrel::dialogs::TSensorManager", "TManagerForm"},
        {"vantrel::dialogs::TLogViewer", "TLogObjForm"},
        {"vantrel::dialogs::TLogFilterDialog", "TLogFilterForm"},
        {"vantrel::dialogs::TPageSetupDialog", "TPageSetupForm"},
    };
    const char* Class = Window->metaObject()->className();
    for (const auto& [Name, Section] : Sections)
        if (std::strcmp(Class, Name) == 0)
            return QString::fromLatin1(Section);
    return {};
}

bool SetPropertyPath(QObject* Root, std::string_view Path, std::string_view RawValue) {
    const auto [Head, Rest] = lang::SplitPath(Path);
    if (Head.empty())
        return false;
    const QMetaObject* Meta = Root->metaObject();
    for (int I = 0; I < Meta->propertyCount(); ++I) {
        const QMetaProperty P = Meta->property(I);
        if (Reachable(P) && Same(QString::fromLatin1(P.name()), Head))
            return SetProperty(Root, P, Rest, RawValue);
    }
    if (const auto Set = SetAlias(Root, Head, Rest, RawValue))
        return *Set;
    if (QObject* Child = FindNamed(Root, Head); Child && !Rest.empty())
        return SetPropertyPath(Child, Rest, RawValue);
    return false;
}

bool GetPropertyPath(QObject* Root, std::string_view Path, std::string& Utf8Value) {
    const auto [Head, Rest] = lang::SplitPath(Path);
    if (Head.empty())
        return false;
    std::optional<QString> Value;
    bool Found = false;
    const QMetaObject* Meta = Root->metaObject();
    for (int I = 0; I < Meta->propertyCount() && !Found; ++I) {
        const QMetaProperty P = Meta->property(I);
        // Only what a language file could set is read back.
        if (Reachable(P) && Same(QString::fromLatin1(P.name()), Head)) {
            Value = GetProperty(Root, P, Rest);
            Found = true;
        }
    }
    if (!Found)
        if (auto Alias = GetAlias(Root, Head, Rest)) {
            Value = *Alias;
            Found = true;
        }
    if (!Found)
        if (QObject* Child = FindNamed(Root, Head); Child && !Rest.empty())
            return GetPropertyPath(Child, Rest, Utf8Value);
    if (!Value)
        return false;
    Utf8Value = Value->toStdString();
    return true;
}

void TranslateForm(QWidget* Window, const lang::TTranslator& Translator) {
    if (!Window || !Translator.Loaded())
        return;
    for (const auto& [Key, Raw] : Translator.SectionValues(WindowSection(Window).toStdString()))
        SetPropertyPath(Window, Key, Raw);
}

} // namespace vantrel::app
