/*
 * Turns coloured text into an RTF document. TRtfWriter collects runs with Text and paragraph ends
 * with Paragraph into a body, and numbers each distinct colour once. Result then wraps that body
 * in the header, a font table and a colour table. DocumentToRtf feeds it the fragments of a
 * QTextDocument.
 */
#include "app/RtfWriter.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <cstdio>

namespace varnos {

namespace {

// Writes a control word and its number, for example "cf" and 3 as "\cf3"; the caller adds any
// space that ends the word.
void AppendNumber(std::string& Out, const char* Word, int Value) {
    char Buffer[32];
    std::snprintf(Buffer, sizeof Buffer, "\\%s%d", Word, Value);
    Out += Buffer;
}

// Plain ASCII passes; RTF's own characters are escaped; everything else becomes \uN? with the
// UTF-16 unit as a signed 16-bit number, as the format asks.
void AppendEscaped(std::string& Out, const QString& Text) {
    for (const QChar C : Text) {
        const char16_t U = C.unicode();
        if (U == '\\' || U == '{' || U == '}') {
            Out += '\\';
            Out += static_cast<char>(U);
        } else if (U == '\t') {
            Out += "\\tab ";
        } else if (U == '\n' || U == QChar::ParagraphSeparator || U == QChar::LineSeparator) {
            Out += "\\line ";
        } else if (U < 0x20) {
            // Other control characters have no place in the text.
        } else if (U < 0x80) {
            Out += static_cast<char>(U);
        } else {
            AppendNumber(Out, "u", static_cast<int16_t>(U));
            Out += '?';
        }
    }
}

} // namespace

TRtfWriter::TRtfWriter(const QString& FontName, int PointSize)
    : FFontName(FontName), FPointSize(PointSize) {}

// Colour 0 is the empty first entry of the colour table, the reader's automatic colour. Colours
// are matched by RGB alone, so two colours that differ only in alpha share one entry. Indices
// start at 1 in order of first use.
int TRtfWriter::ColourIndex(const QColor& Colour) {
    if (!Colour.isValid())
        return 0;
    const QRgb Rgb = Colour.rgb();
    for (size_t I = 0; I < FColours.size(); ++I)
        if (FColours[I].rgb() == Rgb)
            return static_cast<int>(I) + 1;
    FColours.push_back(Colour);
    return static_cast<int>(FColours.size());
}

void TRtfWriter::Text(const QString& Text, const QColor& Colour) {
    if (Text.isEmpty())
        return;
    const int Index = ColourIndex(Colour);
    // "\cf" is written only when the colour changes; the space after it ends the control word so
    // the text cannot run into the number.
    if (Index != FCurrentColour) {
        AppendNumber(FBody, "cf", Index);
        FBody += ' ';
        FCurrentColour = Index;
    }
    AppendEscaped(FBody, Text);
}

void TRtfWriter::Paragraph() {
    FBody += "\\par\n";
}

std::string TRtfWriter::Result() const {
    std::string Out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fmodern ";
    AppendEscaped(Out, FFontName);
    // The colour table starts with an empty entry for index 0, so colour N of FColours is entry N.
    Out += ";}}\n{\\colortbl ;";
    for (const QColor& C : FColours) {
        AppendNumber(Out, "red", C.red());
        AppendNumber(Out, "green", C.green());
        AppendNumber(Out, "blue", C.blue());
        Out += ';';
    }
    Out += "}\n\\pard\\f0";
    // The size is given in half points, so 10 points becomes "\fs20".
    AppendNumber(Out, "fs", FPointSize * 2);
    Out += ' ';
    Out += FBody;
    Out += "}\n";
    return Out;
}

std::string DocumentToRtf(const QTextDocument& Document, const QString& FontName, int PointSize) {
    TRtfWriter Writer(FontName, PointSize);
    for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next()) {
        for (auto It = Block.begin(); !It.atEnd(); ++It) {
            const QTextFragment Fragment = It.fragment();
            if (!Fragment.isValid())
                continue;
            const QTextCharFormat Format = Fragment.charFormat();
            // A fragment without an explicit foreground gets an invalid colour, which is written
            // as the automatic colour.
            const QColor Colour = Format.hasProperty(QTextFormat::ForegroundBrush)
                                      ? Format.foreground().color()
                                      : QColor();
            Writer.Text(Fragment.text(), Colour);
        }
        // Every block gets a "\par" except a last block that is empty. Blocks "a" and "b" followed
        // by an empty block thus give "a\par\nb\par\n".
        if (Block.next().isValid() || !Block.text().isEmpty())
            Writer.Paragraph();
    }
    return Writer.Result();
}

} // namespace varnos
