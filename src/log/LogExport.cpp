#include "log/DataLog.h"

#include "log/DateFormat.h"
#include "platform/AtomicFile.h"
#include "platform/Cp1251.h"
#include "platform/Text.h"

namespace vantrel::log {

namespace {

const char* const Captions[] = {"Дата", "Время", "Имя", "ID", "Данные", "Дополнительно"};

bool Blank(const std::string& Text) {
    return platform::Trim(Text).empty();
}

// An item's text as HTML text: a sensor name is never markup.
std::string HtmlText(std::string_view Text) {
    std::string Out;
    for (const char Ch : Text) {
        switch (Ch) {
        case '&':
            Out += "&amp;";
            break;
        case '<':
            Out += "&lt;";
            break;
        case '>':
            Out += "&gt;";
            break;
        case '"':
            Out += "&quot;";
            break;
        default:
            Out += Ch;
        }
    }
    return Out;
}

// All lines of the export in UTF-8, each ended by CR LF.
std::string Render(TDataLog& Log, const TLogExport& Words, TLogExportType Type, int From, int To) {
    auto Text = [&Log](TExportItemType Kind, const TLogItem* Item, std::string Default) {
        if (Log.OnExportItem)
            Log.OnExportItem(&Log, Item, Kind, Default);
        return Default;
    };
    std::string C[6];
    for (int i = 0; i < 6; ++i)
        C[i] = Text(static_cast<TExportItemType>(i), nullptr, Captions[i]);
    const std::string Title = Text(eitTitle, nullptr, "Лог-файл");
    const std::string FromText =
        Text(eitFrom, nullptr, FormatDateTime("dd.mm.yyyy hh:nn:ss", Log.CreatedTime()));
    const std::string ToText =
        Text(eitTo, nullptr, FormatDateTime("dd.mm.yyyy hh:nn:ss", Log.ClosedTime()));
    const std::string CountText =
        Text(eitCount, nullptr, "Кол-во измерений - " + std::to_string(Log.Count()));

    std::string Out;
    auto Line = [&Out](std::string_view L) {
        Out += L;
        Out += "\r\n";
    };
    const bool Html = Type == etHTML;
    const std::string Sep = Type == etCSV ? ";" : " ";
    if (Html) {
        Line("<html><head><a name=0 a>");
        if (!Blank(Title)) {
            Line("<font size=\"36\">");
            Line("<big>" + Title + "</big></font>");
            Line("<br>");
        }
        if (!Blank(FromText) && !Blank(ToText))
            Line("<br> <B> " + HtmlText(Words.FromWord) + " " + FromText + " " +
                 HtmlText(Words.ToWord) + " " + ToText + "</B>");
        if (!Blank(CountText))
            Line("<br> <B>" + CountText + "</B>");
        Line("</head><body><br><hr>");
        Line("<table WIDTH=100% border=1> ");
        Line("<tr>");
        for (const auto& Caption : C)
            Line("<td ><tt>" + Caption + "</tt></td>");
    } else {
        if (!Blank(Title))
            Line(Title);
        if (!Blank(FromText) && !Blank(ToText))
            Line(Words.FromWord + " " + FromText + " " + Words.ToWord + " " + ToText);
        if (!Blank(CountText))
            Line(CountText);
        std::string Head;
        for (const auto& Caption : C)
            Head += Caption + Sep;
        Line(Head);
    }

    std::string F[6];
    for (int i = From; i <= To; ++i) {
        const auto Item = Log.Items(i);
        const TLogItem* P = &*Item;
        F[0] = Text(eitDate, P, FormatDateTime("dd.mmmm.yyyy", Item->DateTime));
        F[1] = Text(eitTime, P, FormatDateTime("hh:nn:ss", Item->DateTime));
        F[2] = Text(eitName, P, Item->Sensor.Name);
        F[3] = Text(eitID, P, Item->Sensor.SerialID);
        F[4] = Text(eitData, P, {});
        F[5] = Text(eitExtra, P, {});
        const std::string Cell = Text(eitCellPrefix, P, {});
        const std::string DataPrefix = Text(eitDataPrefix, P, {});
        const std::string ExtraPrefix = Text(eitExtraPrefix, P, {});
        if (Html) {
            Line("<tr>");
            // The prefixes are markup the handler chooses (a font, a colour); the texts are not.
            for (int k = 0; k < 4; ++k)
                Line("<td> <tt>" + Cell + HtmlText(F[k]) + "</font/tt /td >");
            Line("<td> <tt >" + DataPrefix + HtmlText(F[4]) + "</font /tt /td >");
            Line("<td> <tt >" + ExtraPrefix + HtmlText(F[5]) + "</font /tt /td >");
            Line("</tr>");
        } else {
            for (const auto& Field : F) {
                Out += Field;
                Out += Sep;
            }
            Out += "\r\n";
        }
    }
    if (Html) {
        Line("</table>");
        Line("</B></a></p>");
        Line("<hr>");
        Line("<p align=center><a href=#0>" + HtmlText(Words.TopLink) + "</a>");
        Line("</body></html>");
    }
    return Out;
}

} // namespace

std::vector<std::string> TLogExport::Lines() {
    std::vector<std::string> Result;
    if (Log.Count() == 0 || ExportType < etTxt || ExportType > etHTML)
        return Result;
    const int Last = iFrom < 0 ? Log.Count() - 1 : std::min(iTo, Log.Count() - 1);
    const std::string Text = Render(Log, *this, ExportType, std::max(iFrom, 0), Last);
    size_t Pos = 0;
    while (Pos < Text.size()) {
        const size_t End = Text.find("\r\n", Pos);
        Result.push_back(Text.substr(Pos, End - Pos));
        Pos = End + 2;
    }
    return Result;
}

bool TLogExport::Execute() {
    LastErrorText.clear();
    if (Log.Count() == 0 || ExportType < etTxt || ExportType > etHTML)
        return false;
    const int Last = iFrom < 0 ? Log.Count() - 1 : std::min(iTo, Log.Count() - 1);
    const std::string Text = Render(Log, *this, ExportType, std::max(iFrom, 0), Last);
    std::string Why;
    if (!platform::WriteFileAtomically(FileName, platform::Utf8ToCp1251(Text), &Why)) {
        LastErrorText = "Cannot write \"" + FileName + "\": " + Why;
        return false;
    }
    return true;
}

} // namespace vantrel::log
