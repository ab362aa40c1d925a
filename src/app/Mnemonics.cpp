#include "app/Mnemonics.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <set>

namespace vantrel::app {

namespace {

// The position of the character a text marks as its mnemonic, or -1.
qsizetype MarkedAt(const QString& Text) {
    for (qsizetype I = 0; I + 1 < Text.size(); ++I) {
        if (Text[I] != u'&')
            continue;
        if (Text[I + 1] == u'&') {
            ++I; // a literal ampersand
            continue;
        }
        return I + 1;
    }
    return -1;
}

void Assign(const QList<QAction*>& Actions) {
    std::vector<QAction*> Named;
    std::vector<QString> Texts;
    for (QAction* A : Actions)
        if (!A->isSeparator() && !A->text().isEmpty()) {
            Named.push_back(A);
            Texts.push_back(A->text());
        }
    const std::vector<QString> Marked = WithMnemonics(Texts);
    for (size_t I = 0; I < Named.size(); ++I) {
        if (Named[I]->text() != Marked[I])
            Named[I]->setText(Marked[I]);
        if (QMenu* Sub = Named[I]->menu())
            AssignMnemonics(Sub);
    }
}

} // namespace

std::vector<QString> WithMnemonics(const std::vector<QString>& Texts) {
    std::set<QChar> Taken;
    for (const QString& T : Texts)
        if (const qsizetype At = MarkedAt(T); At >= 0)
            Taken.insert(T[At].toLower());
    std::vector<QString> Out = Texts;
    for (QString& T : Out) {
        if (MarkedAt(T) >= 0)
            continue;
        // First letters of words first, then any letter.
        qsizetype Chosen = -1;
        for (int Pass = 0; Pass < 2 && Chosen < 0; ++Pass)
            for (qsizetype I = 0; I < T.size() && Chosen < 0; ++I) {
                const bool WordStart = I == 0 || !T[I - 1].isLetterOrNumber();
                if (T[I].isLetterOrNumber() && (Pass == 1 || WordStart) &&
                    !Taken.count(T[I].toLower()))
                    Chosen = I;
            }
        if (Chosen < 0)
            continue;
        Taken.insert(T[Chosen].toLower());
        T.insert(Chosen, u'&');
    }
    return Out;
}

QString WithoutMnemonic(const QString& Text) {
    QString Plain;
    for (qsizetype I = 0; I < Text.size(); ++I) {
        if (Text[I] == u'&' && I + 1 < Text.size())
            ++I; // "&x" is x, "&&" is "&"
        Plain += Text[I];
    }
    return Plain;
}

void AssignMnemonics(QMenuBar* Bar) {
    Assign(Bar->actions());
}

void AssignMnemonics(QMenu* Menu) {
    Assign(Menu->actions());
}

} // namespace vantrel::app
