/*
 * Keeps the journal's entries in memory and turns them into the bytes of its file and back.
 * ToFileBytes escapes each entry into one line, and LoadFromBytes splits the lines and has
 * ParseJournalLine undo the escaping, so the two sides must change together. Add and Clear report
 * through OnChange. A load reports one change through Clear, while the list is still empty, and
 * calls OnLoad once the entries are in.
 */
#include "log/EventLog.h"

#include "platform/AtomicFile.h"
#include "platform/Cp1251.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace vantrel::log {

void TEventLog::SetMaxElement(int Value) {
    if (Value >= 0)
        MaxElement = Value;
}

void TEventLog::Add(const std::string& Date, const std::string& Event, const std::string& Extra,
                    int Position) {
    if (MaxElement > 0 && Count() >= MaxElement)
        Entries.pop_back();
    // Clamped after the drop above, so that a position at the old end still falls inside the
    // shortened list.
    const auto At = static_cast<size_t>(std::clamp(Position, 0, Count()));
    Entries.insert(Entries.begin() + static_cast<std::ptrdiff_t>(At),
                   TEventEntry{Date, Event, Extra});
    Changed();
}

void TEventLog::Clear() {
    Entries.clear();
    Changed();
}

namespace {

// An extra text that starts with ">" would read back as part of the separator, so one that
// starts with backslashes and then ">" gets one more backslash in front, which reading drops.
bool NeedsEscape(std::string_view Extra) {
    // Looks past leading backslashes, so a text such as "\>x" is escaped too; otherwise reading
    // would strip a backslash that belongs to it.
    const size_t First = Extra.find_first_not_of('\\');
    return First != std::string_view::npos && Extra[First] == '>';
}

// A line break inside a text would start a new entry: it is kept as a blank.
std::string OneLine(std::string Text) {
    // NUL is replaced as well, because LoadFromBytes stops at the first one.
    std::replace_if(
        Text.begin(), Text.end(), [](char C) { return C == '\r' || C == '\n' || C == '\0'; }, ' ');
    return Text;
}

} // namespace

std::string TEventLog::ToFileBytes() const {
    std::string Out;
    for (const auto& E : Entries) {
        std::string Event;
        for (const char C : E.Event) {
            Event += C;
            if (C == '>')
                Event += '>';
        }
        const std::string Extra = NeedsEscape(E.Extra) ? "\\" + E.Extra : E.Extra;
        Out += platform::Utf8ToCp1251(OneLine("[" + E.Date + "]" + Event + ">" + Extra));
        Out += "\r\n";
    }
    return Out;
}

bool TEventLog::SaveToFile(const std::string& Path, std::string* Error) const {
    if (!platform::WriteFileAtomically(Path, ToFileBytes(), Error))
        return false;
    // Reached only after the write succeeded.
    if (OnSave)
        OnSave(const_cast<TEventLog*>(this));
    return true;
}

bool ParseJournalLine(std::string_view Line, TEventEntry& Entry) {
    const size_t Open = Line.find('[');
    if (Open == std::string_view::npos)
        return false;
    const std::string_view AfterOpen = Line.substr(Open + 1);
    const size_t Close = AfterOpen.find(']');
    if (Close == std::string_view::npos)
        return false;
    const std::string_view Date = AfterOpen.substr(0, Close);
    const std::string_view R = AfterOpen.substr(Close + 1);
    // Find the separator: the first ">" that is not one of a doubled ">>". Positions count
    // from 1; j stops at the last character at the latest.
    const size_t L = R.size();
    // For "a>>b>x" j goes 1, 2, 4, 5 and stops on the single ">", which gives "a>>b" and "x".
    size_t j = 1;
    bool Found = false;
    while (j < L) {
        if (R[j - 1] != '>')
            ++j;
        else if (j + 1 < L && R[j] == '>')
            j += 2;
        else {
            Found = true;
            break;
        }
    }
    std::string_view Escaped, Extra;
    if (Found) {
        Escaped = R.substr(0, j - 1);
        Extra = R.substr(j);
    } else {
        // With an empty extra the separator is the last character, which the loop does not
        // examine: "a>" ends at j = 2 and loses its final ">" here.
        Escaped = L > 0 ? R.substr(0, L - 1) : R;
    }
    std::string Event;
    for (size_t i = 0; i < Escaped.size(); ++i) {
        Event += Escaped[i];
        if (Escaped[i] == '>' && i + 1 < Escaped.size() && Escaped[i + 1] == '>')
            ++i;
    }
    // Drops just the backslash that writing added: "\>x" becomes ">x", while "\x" stays as it is.
    if (Extra.size() > 1 && Extra[0] == '\\' && NeedsEscape(Extra.substr(1)))
        Extra.remove_prefix(1);
    Entry.Date = platform::Cp1251ToUtf8(Date);
    Entry.Event = platform::Cp1251ToUtf8(Event);
    Entry.Extra = platform::Cp1251ToUtf8(Extra);
    return true;
}

void TEventLog::LoadFromBytes(std::string_view Bytes) {
    Clear();
    if (const size_t Nul = Bytes.find('\0'); Nul != std::string_view::npos)
        Bytes = Bytes.substr(0, Nul);
    size_t Pos = 0;
    while (Pos < Bytes.size()) {
        size_t End = Bytes.find_first_of("\r\n", Pos);
        if (End == std::string_view::npos)
            End = Bytes.size();
        const std::string_view Line = Bytes.substr(Pos, End - Pos);
        Pos = End;
        if (Pos < Bytes.size()) {
            // CR LF counts as one break, and so does a lone CR or LF. An empty line holds no "["
            // and is skipped below.
            Pos += Bytes[Pos] == '\r' && Pos + 1 < Bytes.size() && Bytes[Pos + 1] == '\n' ? 2 : 1;
        }
        TEventEntry Entry;
        // MaxElement is not applied here, so a longer file is loaded whole.
        if (ParseJournalLine(Line, Entry))
            Entries.push_back(std::move(Entry));
    }
    if (OnLoad)
        OnLoad(this);
}

bool TEventLog::LoadFromFile(const std::string& Path, std::string* Error) {
    std::string Bytes;
    // Read in full before LoadFromBytes clears the list.
    if (!platform::ReadWholeFile(Path, Bytes, platform::MaxJournalFileSize, Error))
        return false;
    LoadFromBytes(Bytes);
    return true;
}

} // namespace vantrel::log
