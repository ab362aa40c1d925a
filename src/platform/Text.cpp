#include "platform/Text.h"

#include <cstdint>

namespace vantrel::platform {

std::string Trim(std::string_view Text) {
    size_t Begin = 0, End = Text.size();
    while (Begin < End && static_cast<unsigned char>(Text[Begin]) <= ' ')
        ++Begin;
    while (End > Begin && static_cast<unsigned char>(Text[End - 1]) <= ' ')
        --End;
    return std::string(Text.substr(Begin, End - Begin));
}

bool NextCodePoint(std::string_view S, size_t& Pos, char32_t& Cp) {
    const auto B0 = static_cast<unsigned char>(S[Pos]);
    const size_t Extra = B0 >= 0xF0 ? 3 : B0 >= 0xE0 ? 2 : B0 >= 0xC0 ? 1 : 0;
    if (B0 >= 0x80 && (Extra == 0 || Pos + Extra >= S.size())) {
        Cp = B0;
        ++Pos;
        return false;
    }
    char32_t Value = B0 & (Extra ? (0x3F >> Extra) : 0x7F);
    for (size_t i = 1; i <= Extra; ++i) {
        const auto B = static_cast<unsigned char>(S[Pos + i]);
        if ((B & 0xC0) != 0x80) {
            Cp = B0;
            ++Pos;
            return false;
        }
        Value = (Value << 6) | (B & 0x3F);
    }
    Pos += Extra + 1;
    Cp = Value;
    return true;
}

void AppendUtf8(std::string& Out, char32_t Cp) {
    if (Cp < 0x80) {
        Out += static_cast<char>(Cp);
    } else if (Cp < 0x800) {
        Out += static_cast<char>(0xC0 | (Cp >> 6));
        Out += static_cast<char>(0x80 | (Cp & 0x3F));
    } else if (Cp < 0x10000) {
        Out += static_cast<char>(0xE0 | (Cp >> 12));
        Out += static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Cp & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (Cp >> 18));
        Out += static_cast<char>(0x80 | ((Cp >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Cp & 0x3F));
    }
}

namespace {
char32_t UpperCodePoint(char32_t C) {
    if (C >= U'a' && C <= U'z')
        return C - 32;
    if (C >= 0xE0 && C <= 0xFE && C != 0xF7)
        return C - 32;
    if (C >= 0x430 && C <= 0x44F)
        return C - 32;
    if (C >= 0x450 && C <= 0x45F)
        return C - 80;
    if (C == 0x491)
        return 0x490;
    return C;
}
} // namespace

std::string UpperCase(std::string_view Utf8) {
    std::string Out;
    Out.reserve(Utf8.size());
    size_t Pos = 0;
    while (Pos < Utf8.size()) {
        const size_t Start = Pos;
        char32_t Cp = 0;
        if (!NextCodePoint(Utf8, Pos, Cp)) { // a stray byte stays as it is
            Out += Utf8[Start];
            continue;
        }
        AppendUtf8(Out, UpperCodePoint(Cp));
    }
    return Out;
}

size_t CharCount(std::string_view Utf8) {
    size_t Count = 0;
    for (const char C : Utf8)
        if ((static_cast<unsigned char>(C) & 0xC0) != 0x80)
            ++Count;
    return Count;
}

std::string LeftChars(std::string_view Utf8, size_t Count) {
    size_t Pos = 0, Seen = 0;
    while (Pos < Utf8.size()) {
        if ((static_cast<unsigned char>(Utf8[Pos]) & 0xC0) != 0x80) {
            if (Seen == Count)
                break;
            ++Seen;
        }
        ++Pos;
    }
    return std::string(Utf8.substr(0, Pos));
}

} // namespace vantrel::platform
