// A small RTF writer: coloured runs of text in one font, split into paragraphs, as a word
// processor reads them.
#pragma once

#include <QColor>
#include <QString>
#include <string>
#include <vector>

class QTextDocument;

namespace varnos {

class TRtfWriter {
public:
    // Size in points; RTF counts half points.
    TRtfWriter(const QString& FontName, int PointSize);

    // An invalid colour writes in the reader's automatic text colour.
    void Text(const QString& Text, const QColor& Colour);
    void Paragraph();

    // The whole file.
    std::string Result() const;

private:
    int ColourIndex(const QColor& Colour);

    QString FFontName;
    int FPointSize;
    std::vector<QColor> FColours;
    std::string FBody;
    int FCurrentColour = 0;
};

// The document's text with the foreground colours of its characters, one paragraph per block.
std::string DocumentToRtf(const QTextDocument& Document, const QString& FontName, int PointSize);

} // namespace varnos
