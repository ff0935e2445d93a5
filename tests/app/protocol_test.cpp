/*
 * Tests the protocol's line text and colours and TProtocolPage, the text page that shows protocol
 * lines. ProtocolTimeText, ProtocolLineText and the colour functions are checked on their own; the
 * page is checked for a grey time prefix, code-coloured messages, appending at the end, clearing
 * with ESC, RTF export and saving. The fixture fixes the page clock to kTime, so every line gets
 * the same prefix text and the expected strings can be written out in full.
 */
#include "QtPrinters.h"
#include "RtfReader.h"
#include "app/ProtocolLine.h"
#include "app/ProtocolPage.h"
#include "engine/VarnosIntf.h"
#include "tests/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <cstring>
#include <gtest/gtest.h>

namespace varnos {
namespace {

// Seven milliseconds, so the tests can see the milliseconds padded to three digits.
const QDateTime kTime(QDate(2026, 2, 3), QTime(14, 5, 9, 7));
const QColor kGrey(128, 128, 128);
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

// The foreground colour of the character at Position of the document; invalid when the text
// has the page's own colour.
QColor ColourAt(const QTextDocument& Doc, int Position) {
    const QTextBlock Block = Doc.findBlock(Position);
    for (auto It = Block.begin(); !It.atEnd(); ++It) {
        const QTextFragment F = It.fragment();
        if (Position >= F.position() && Position < F.position() + F.length()) {
            const QTextCharFormat Format = F.charFormat();
            return Format.hasProperty(QTextFormat::ForegroundBrush) ? Format.foreground().color()
                                                                    : QColor();
        }
    }
    return QColor(1, 2, 3); // no such character
}

struct ProtocolPage : ::testing::Test {
    TProtocolPage Page;
    ProtocolPage() {
        Page.SetClock([] { return kTime; });
    }
    // MReceived is the page's text edit; its document holds the lines the tests look at.
    const QTextDocument& Doc() { return *Page.MReceived->document(); }
};

TEST(ProtocolLine, TimeTextHasTwoDigitFieldsAndThreeDigitMilliseconds) {
    // Day, month and a two-digit year, then the time, with fields joined by dots, colons and
    // dashes.
    EXPECT_EQ(ProtocolTimeText(kTime), QStringLiteral("03.02.26-14:05:09-007"));
    EXPECT_EQ(ProtocolTimeText(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999))),
              QStringLiteral("31.12.99-23:59:59-999"));
    EXPECT_EQ(ProtocolLineText(kTime, QStringLiteral("Device connected")),
              QStringLiteral("03.02.26-14:05:09-007 > Device connected"));
}

TEST(ProtocolLine, ColoursByCode) {
    EXPECT_EQ(ProtocolMessageColour(ocError), kRed);
    EXPECT_EQ(ProtocolMessageColour(ocNote), kBlue);
    // Codes other than ocError and ocNote, including 0, -1 and values with other bits set, get no
    // colour, so the text keeps the page's own colour.
    for (int32_t Code : {ocInfo, 0, 0x00FF0000, 0x02FFFFFF, -1})
        EXPECT_FALSE(ProtocolMessageColour(Code).isValid()) << Code;
    EXPECT_EQ(ProtocolTimeColour(), kGrey);
}

TEST_F(ProtocolPage, LinePrefixIsGreyAndTheRestTakesTheCodeColour) {
    struct TCase {
        int32_t Code;
        QColor Colour;
    } Cases[] = {{ocInfo, QColor()}, {ocError, kRed}, {ocNote, kBlue}, {0x00800000, QColor()}};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Code);
        Page.Clear();
        Page.Write(QStringLiteral("message"), Case.Code);
        EXPECT_EQ(Page.PlainText(), QStringLiteral("03.02.26-14:05:09-007 > message"));
        // Every character of the prefix must be grey; from kProtocolPrefixLength to the end of the
        // line every character takes the code's colour.
        for (int P = 0; P < kProtocolPrefixLength; ++P)
            ASSERT_EQ(ColourAt(Doc(), P), kGrey) << P;
        for (int P = kProtocolPrefixLength; P < Page.PlainText().size(); ++P)
            ASSERT_EQ(ColourAt(Doc(), P), Case.Colour) << P;
    }
}

TEST_F(ProtocolPage, LinesAreAppendedAtTheEndWhateverIsSelected) {
    Page.Write(QStringLiteral("one"), ocInfo);
    // Selects positions 3 to 10 in the edit; the next line must still go at the end, and the
    // selection must be gone afterwards.
    QTextCursor Cursor(Page.MReceived->document());
    Cursor.setPosition(3);
    Cursor.setPosition(10, QTextCursor::KeepAnchor);
    Page.MReceived->setTextCursor(Cursor);
    Page.Write(QStringLiteral("two"), ocNote);
    EXPECT_EQ(Page.PlainText(),
              QStringLiteral("03.02.26-14:05:09-007 > one\n03.02.26-14:05:09-007 > two"));
    EXPECT_FALSE(Page.MReceived->textCursor().hasSelection());
    // The second line's own prefix is grey again, its message blue.
    const int Second = Doc().findBlockByNumber(1).position();
    EXPECT_EQ(ColourAt(Doc(), Second), kGrey);
    EXPECT_EQ(ColourAt(Doc(), Second + kProtocolPrefixLength), kBlue);
}

TEST_F(ProtocolPage, MessageWithLineBreaksGivesSeveralLinesInTheCodeColour) {
    // Both \r\n and \n break the line, giving three blocks. Only the first one has a prefix, as
    // the plain "second" block shows.
    Page.Write(QStringLiteral("first\r\nsecond\nthird"), ocError);
    EXPECT_EQ(Doc().blockCount(), 3);
    EXPECT_EQ(Doc().findBlockByNumber(1).text(), QStringLiteral("second"));
    const QString Text = Page.PlainText();
    for (int P = kProtocolPrefixLength; P < Text.size(); ++P) {
        // The separator between blocks lies in no fragment, so ColourAt would give its sentinel
        // there.
        if (Text[P] != QLatin1Char('\n')) {
            ASSERT_EQ(ColourAt(Doc(), P), kRed) << P;
        }
    }
}

TEST_F(ProtocolPage, EscClearsInsteadOfWriting) {
    Page.Write(QStringLiteral("one"), ocInfo);
    Page.Write(QStringLiteral("two"), ocError);
    // A message that is one ESC character alone clears the page and adds no line.
    Page.Write(QString(QChar(27)), ocInfo);
    EXPECT_TRUE(Page.PlainText().isEmpty());
    // ESC inside a longer text is written like any other character.
    Page.Write(QStringLiteral("a\x1b"), ocInfo);
    EXPECT_EQ(Page.PlainText(), QStringLiteral("03.02.26-14:05:09-007 > a\x1b"));
    // The first line after a clear starts at the top, without an empty line above it.
    Page.Clear();
    Page.Write(QStringLiteral("b"), ocInfo);
    EXPECT_EQ(Doc().blockCount(), 1);
}

TEST_F(ProtocolPage, ClearButtonEmptiesTheProtocol) {
    Page.Write(QStringLiteral("one"), ocInfo);
    Page.BtnClearOutput->click();
    EXPECT_TRUE(Page.PlainText().isEmpty());
}

TEST_F(ProtocolPage, RtfKeepsTextColoursAndLines) {
    Page.Write(QStringLiteral("Connecting..."), ocInfo);
    Page.Write(QStringLiteral("Switch to 2-Wire mode"), ocNote);
    // Braces, a backslash and non-ASCII characters check that RTF escaping round-trips through
    // ReadRtf.
    Page.Write(QStringLiteral("Error: {bad} C:\\path \u00e4\u20ac"), ocError);

    const test::TRtfDocument Rtf = test::ReadRtf(Page.ToRtf());
    EXPECT_EQ(Rtf.Font, QStringLiteral("Courier New"));
    // In the RTF text each line, the last one included, ends with a newline.
    EXPECT_EQ(Rtf.PlainText(), Page.PlainText() + QStringLiteral("\n"));

    // Runs: grey prefix, auto message, grey prefix, blue, grey, red.
    std::vector<std::pair<QString, QColor>> Expected = {
        {QStringLiteral("03.02.26-14:05:09-007 >"), kGrey},
        {QStringLiteral(" Connecting...\n"), QColor()},
        {QStringLiteral("03.02.26-14:05:09-007 >"), kGrey},
        {QStringLiteral(" Switch to 2-Wire mode\n"), kBlue},
        {QStringLiteral("03.02.26-14:05:09-007 >"), kGrey},
        {QStringLiteral(" Error: {bad} C:\\path \u00e4\u20ac\n"), kRed},
    };
    ASSERT_EQ(Rtf.Runs.size(), Expected.size());
    for (size_t I = 0; I < Expected.size(); ++I) {
        EXPECT_EQ(Rtf.Runs[I].Text, Expected[I].first) << I;
        EXPECT_EQ(Rtf.Runs[I].Colour, Expected[I].second) << I;
    }
}

TEST_F(ProtocolPage, SaveReplacesAnExistingFileWhole) {
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("Protocol.rtf"));
    {
        QFile Old(Name);
        ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
        // 100000 bytes is far more than the new content, so equal content proves that no tail of
        // the old file survived.
        Old.write(QByteArray(100000, 'x'));
    }
    Page.Write(QStringLiteral("saved"), ocInfo);
    Page.SaveRtf(Name);
    QFile Saved(Name);
    ASSERT_TRUE(Saved.open(QIODevice::ReadOnly));
    const QByteArray Content = Saved.readAll();
    EXPECT_EQ(Content.toStdString(), Page.ToRtf());
    EXPECT_TRUE(Content.startsWith("{\\rtf1"));
}

TEST_F(ProtocolPage, SaveOntoAFullDiskKeepsTheOldFileAndSaysWhy) {
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("Protocol.rtf"));
    {
        QFile Old(Name);
        ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
        Old.write(QByteArray(5000, 'o'));
    }
    Page.Write(QStringLiteral("saved"), ocInfo);
    try {
        // The limit lives only inside the try block, so the write fails with EFBIG and the
        // read-back below runs without it.
        const TFileSizeLimit Limit(100);
        Page.SaveRtf(Name);
        FAIL() << "saved";
    } catch (const std::runtime_error& E) {
        EXPECT_EQ(E.what(), "Cannot write \"" + Name.toStdString() + "\": " + std::strerror(EFBIG));
    }
    QFile Kept(Name);
    ASSERT_TRUE(Kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(Kept.readAll(), QByteArray(5000, 'o'));
    // Only the old file remains: no temporary file is left behind.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Protocol.rtf")});
}

TEST_F(ProtocolPage, SaveIntoAMissingFolderRaisesAndWritesNothing) {
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("missing/Protocol.rtf"));
    Page.Write(QStringLiteral("x"), ocInfo);
    EXPECT_THROW(Page.SaveRtf(Name), std::runtime_error);
    EXPECT_FALSE(QFile::exists(Name));
    // A failed save leaves the page's text as it was.
    EXPECT_EQ(Page.PlainText(), QStringLiteral("03.02.26-14:05:09-007 > x"));
}

} // namespace
} // namespace varnos
