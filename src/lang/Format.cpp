#include "lang/Format.h"

#include "platform/Locale.h"
#include "platform/Numbers.h"

#include <cstdio>

namespace vantrel::lang {

namespace {

std::string Number(const TFormatArg& Arg, char Conv, int Width, int Precision, bool Left) {
    char Pattern[32];
    char Out[512];
    const char* Flag = Left ? "-" : "";
    if (Conv == 'd' || Conv == 'u' || Conv == 'x' || Conv == 'X') {
        long long V = 0;
        if (const auto* I = std::get_if<long long>(&Arg))
            V = *I;
        else if (const auto* D = std::get_if<double>(&Arg))
            V = platform::TruncatedInteger(*D);
        std::snprintf(Pattern, sizeof Pattern, "%%%s*ll%c", Flag, Conv == 'u' ? 'd' : Conv);
        std::snprintf(Out, sizeof Out, Pattern, Width, V);
        return Out;
    }
    double V = 0;
    if (const auto* D = std::get_if<double>(&Arg))
        V = *D;
    else if (const auto* I = std::get_if<long long>(&Arg))
        V = static_cast<double>(*I);
    std::snprintf(Pattern, sizeof Pattern, "%%%s*.*%c", Flag, Conv);
    std::snprintf(Out, sizeof Out, Pattern, Width, Precision < 0 ? 2 : std::min(Precision, 30), V);
    std::string S = Out;
    if (const auto Dot = S.find('.'); Dot != std::string::npos)
        S.replace(Dot, 1, platform::DecimalSeparator());
    return S;
}

} // namespace

std::string FormatMessage(std::string_view Format, const std::vector<TFormatArg>& Args) {
    std::string Out;
    size_t Next = 0;
    for (size_t I = 0; I < Format.size(); ++I) {
        const char C = Format[I];
        if (C != '%') {
            Out += C;
            continue;
        }
        if (I + 1 < Format.size() && Format[I + 1] == '%') {
            Out += '%';
            ++I;
            continue;
        }
        size_t J = I + 1;
        bool Left = false;
        if (J < Format.size() && Format[J] == '-') {
            Left = true;
            ++J;
        }
        int Width = 0, Precision = -1;
        while (J < Format.size() && Format[J] >= '0' && Format[J] <= '9' && Width < 100)
            Width = Width * 10 + (Format[J++] - '0');
        if (J < Format.size() && Format[J] == '.') {
            Precision = 0;
            ++J;
            while (J < Format.size() && Format[J] >= '0' && Format[J] <= '9' && Precision < 100)
                Precision = Precision * 10 + (Format[J++] - '0');
        }
        if (J >= Format.size()) {
            Out.append(Format.substr(I));
            break;
        }
        const char Conv = Format[J];
        if (std::string_view("dusfegxXnm").find(Conv) == std::string_view::npos) {
            Out.append(Format.substr(I, J - I + 1)); // not a placeholder: keep the text
            I = J;
            continue;
        }
        const TFormatArg Arg = Next < Args.size() ? Args[Next] : TFormatArg(std::string());
        ++Next;
        std::string Piece;
        if (Conv == 's') {
            if (const auto* S = std::get_if<std::string>(&Arg))
                Piece = *S;
            else if (const auto* L = std::get_if<long long>(&Arg))
                Piece = std::to_string(*L);
            else
                Piece = Number(Arg, 'f', 0, 2, false);
            if (Precision >= 0 && Piece.size() > static_cast<size_t>(Precision))
                Piece.resize(static_cast<size_t>(Precision));
            if (Piece.size() < static_cast<size_t>(Width))
                Piece.insert(Left ? Piece.size() : 0, static_cast<size_t>(Width) - Piece.size(),
                             ' ');
        } else if (Conv == 'n' || Conv == 'm') {
            Piece = Number(Arg, 'f', Width, Conv == 'm' ? 2 : Precision, Left);
        } else {
            Piece = Number(Arg, Conv, Width, Precision, Left);
        }
        Out += Piece;
        I = J;
    }
    return Out;
}

} // namespace vantrel::lang
