// Reads back the RTF the protocol writes, as a word processor would: the colour table, and the
// text as runs of one colour with paragraph breaks as "\n". Enough of RTF for that, no more.
#pragma once

#include <QColor>
#include <QString>
#include <cctype>
#include <string>
#include <vector>

namespace varnos::test {

struct TRtfRun {
    QString Text;
    QColor Colour; // invalid: the automatic colour
};

struct TRtfDocument {
    std::vector<QColor> Colours; // index 0 is the automatic colour
    std::vector<TRtfRun> Runs;
    QString Font;

    // Joins the runs in order, so colour changes disappear while paragraph and line breaks stay as
    // "\n".
    QString PlainText() const {
        QString T;
        for (const TRtfRun& R : Runs)
            T += R.Text;
        return T;
    }
};

// Scans the bytes once: braces save and restore the destination, control words switch it or set
// state, and any other byte becomes text only while the destination is 0; an unmatched closing
// brace ends the scan.
inline TRtfDocument ReadRtf(const std::string& Rtf) {
    TRtfDocument Doc;
    QColor Current;
    int Red = 0, Green = 0, Blue = 0;
    // Destination of each open group: 0 text, 1 colour table, 2 font table, 3 skipped.
    std::vector<int> Groups;
    int Destination = 0;
    // Appends to the last run while its colour equals Current, otherwise starts a new run, so text
    // of one colour split by control words still forms a single run.
    auto Emit = [&](const QString& Text) {
        if (Destination != 0 || Text.isEmpty())
            return;
        if (Doc.Runs.empty() || Doc.Runs.back().Colour != Current)
            Doc.Runs.push_back({QString(), Current});
        Doc.Runs.back().Text += Text;
    };
    size_t I = 0;
    while (I < Rtf.size()) {
        const char C = Rtf[I];
        if (C == '{') {
            // A new group inherits the current destination; "{\colortbl ...}" changes it inside
            // the group only, because the closing brace restores the saved value.
            Groups.push_back(Destination);
            ++I;
        } else if (C == '}') {
            if (Groups.empty())
                break;
            Destination = Groups.back();
            Groups.pop_back();
            ++I;
        } else if (C == '\\') {
            ++I;
            if (I >= Rtf.size())
                break;
            if (!std::isalpha(static_cast<unsigned char>(Rtf[I]))) {
                const char Symbol = Rtf[I++];
                // "\'hh" takes two hex digits as one character code, e.g. "\'e9" gives U+00E9.
                if (Symbol == '\'' && I + 2 <= Rtf.size()) {
                    Emit(QString(QChar(std::stoi(Rtf.substr(I, 2), nullptr, 16))));
                    I += 2;
                } else if (Symbol == '\\' || Symbol == '{' || Symbol == '}') {
                    // Only escaped backslashes and braces produce text; any other control symbol
                    // is dropped.
                    Emit(QString(QChar(Symbol)));
                }
                continue;
            }
            std::string Word;
            while (I < Rtf.size() && std::isalpha(static_cast<unsigned char>(Rtf[I])))
                Word += Rtf[I++];
            std::string Number;
            if (I < Rtf.size() &&
                (Rtf[I] == '-' || std::isdigit(static_cast<unsigned char>(Rtf[I]))))
                Number += Rtf[I++];
            while (I < Rtf.size() && std::isdigit(static_cast<unsigned char>(Rtf[I])))
                Number += Rtf[I++];
            // One space after the word or number delimits the control word and is consumed, e.g.
            // "\cf2 x" gives word cf, value 2 and text "x".
            if (I < Rtf.size() && Rtf[I] == ' ')
                ++I;
            // A missing parameter counts as 0, so a bare "\cf", like any index outside the table,
            // selects the automatic colour.
            const int Value = Number.empty() ? 0 : std::stoi(Number);
            if (Word == "colortbl")
                Destination = 1;
            else if (Word == "fonttbl")
                Destination = 2;
            else if (Word == "red")
                Red = Value;
            else if (Word == "green")
                Green = Value;
            else if (Word == "blue")
                Blue = Value;
            else if (Word == "cf")
                Current = Value > 0 && Value < static_cast<int>(Doc.Colours.size())
                              ? Doc.Colours[Value]
                              : QColor();
            else if (Word == "par" || Word == "line")
                Emit(QStringLiteral("\n"));
            else if (Word == "tab")
                Emit(QStringLiteral("\t"));
            else if (Word == "u") {
                // RTF writes code units above 32767 as negative numbers; the int16_t cast wraps
                // them back, e.g. -4064 becomes 0xF020, and the next byte, the substitute, is
                // skipped.
                Emit(QString(QChar(static_cast<char16_t>(static_cast<int16_t>(Value)))));
                if (I < Rtf.size())
                    ++I; // the substitute character
            }
        } else if (C == ';' && Destination == 1) {
            // Each semicolon closes one table entry; the first entry is stored as the invalid
            // automatic colour whatever its components, so "\cfN" indexes match table order, and
            // the components reset for the next entry.
            Doc.Colours.push_back(Doc.Colours.empty() ? QColor() : QColor(Red, Green, Blue));
            Red = Green = Blue = 0;
            ++I;
        } else if (C == '\n' || C == '\r') {
            // Raw line breaks carry no meaning; only "\par" and "\line" produce "\n".
            ++I;
        } else {
            // Every font table character except semicolons is appended to Font, so with several
            // fonts their names run together.
            if (Destination == 2 && C != ';')
                Doc.Font += QChar(C);
            Emit(QString(QChar(C)));
            ++I;
        }
    }
    return Doc;
}

} // namespace varnos::test
