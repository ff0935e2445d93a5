/*
 * Checks how compiled wave data becomes C header text. ByteListText and EntryListText render the
 * sample bytes and the wave entries, HeaderText fills a printf-like template with five arguments,
 * and ExportHeader reads a template file and writes the filled result. The file tests run inside a
 * fresh temporary directory per test: WriteText lays down the template, and ReadText reads the
 * produced header back. The failure cases check two things: which exception is thrown, and that
 * the target header is left unchanged or never created.
 */
#include "glimwave/HeaderExport.h"

#include "glimwave/TemplateFormatter.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace glimwave {
namespace {

// An unreadable file yields the text "<missing>" instead of a throw, so a header that was never
// written fails the comparison with a readable value.
std::string ReadText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll().toStdString();
}

void WriteText(const QString& path, const std::string& text) {
    QFile f(path);
    // ASSERT_TRUE in a void helper returns only from this helper, so a failed open marks the test
    // failed but the caller keeps running.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), static_cast<qint64>(text.size()));
}

TEST(HeaderExport, ByteListHolds16ValuesPerLineWithoutTrailingComma) {
    // The values i*12 for i = 1..20 run from 0x0C to 0xF0. The first line holds 16 of them, ending
    // in a comma because more follow, and the last line holds four with no trailing comma. Each
    // line starts with CRLF and a tab, and an empty list gives no text at all.
    std::vector<std::uint8_t> samples;
    for (int i = 1; i <= 20; ++i)
        samples.push_back(static_cast<std::uint8_t>(i * 12));
    EXPECT_EQ(ByteListText(samples),
              "\r\n\t0x0C,0x18,0x24,0x30,0x3C,0x48,0x54,0x60,0x6C,0x78,0x84,0x90,0x9C,0xA8,0xB4,"
              "0xC0,"
              "\r\n\t0xCC,0xD8,0xE4,0xF0");
    EXPECT_EQ(ByteListText({1}), "\r\n\t0x01");
    EXPECT_EQ(ByteListText({}), "");
}

TEST(HeaderExport, EntryListPointsAtFirstAndOnePastLastSample) {
    // Each entry prints &wave[Start], &wave[Start+Count] and Energy, with the fields
    // right-aligned. Start 23 with Count 23 gives &wave[  46], one past the wave's last sample.
    EXPECT_EQ(EntryListText({{0, 23, 0, 327}}), "\r\n\t{&wave[   0], &wave[  23],  327}");
    EXPECT_EQ(EntryListText({{0, 23, 0, 327}, {23, 23, 0, 652}}),
              "\r\n\t{&wave[   0], &wave[  23],  327},"
              "\r\n\t{&wave[  23], &wave[  46],  652}");
}

TEST(HeaderExport, HeaderTextFillsTheFiveArgumentsInOrder) {
    // The output shows the argument order: the wave count (1), the sample count (2), the byte
    // list, the wave count again, then the entry list. %% yields a single %.
    const std::string text = HeaderText("n=%d m=%d {%s} again=%d [%s]%%", {5, 6}, {{0, 2, 61, 8}});
    EXPECT_EQ(text, "n=1 m=2 {\r\n\t0x05,0x06} again=1 [\r\n\t{&wave[   0], &wave[   2],    8}]%");
}

// Each test gets its own temporary directory, which goes away with the fixture. The one wave
// covers all three samples, and its SumSq 1342 equals 81+361+900.
class HeaderExportFiles : public ::testing::Test {
protected:
    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir_;
    const std::vector<std::uint8_t> samples_{9, 19, 30};
    const THeaderArray waves_{{0, 3, 1342, 37}};
};

TEST_F(HeaderExportFiles, WritesExactlyTheFilledTemplate) {
    // The template mixes CRLF and LF, and the expected header keeps both, so the filled text is
    // written byte for byte.
    WriteText(Path("wave.template"), "// %d waves\r\nconst char wave[%d] = {%s};\n");
    ExportHeader(Path("wave.template").toStdString(), Path("wave.h").toStdString(), samples_,
                 waves_);
    EXPECT_EQ(ReadText(Path("wave.h")),
              "// 1 waves\r\nconst char wave[3] = {\r\n\t0x09,0x13,0x1E};\n");
}

TEST_F(HeaderExportFiles, BadTemplateLeavesAnExistingHeaderAsItWas) {
    // The templates fail in different ways: a text specifier on an integer, an index past the
    // fifth argument, a sixth argument, a huge width and a huge precision. The old header is
    // rewritten before each round, so every round checks that a throwing export leaves it as it
    // was.
    for (const char* tmpl : {"%s", "%5:d", "%d %d %s %d %s %d", "%99999d", "%.5000d"}) {
        WriteText(Path("wave.template"), tmpl);
        WriteText(Path("wave.h"), "old header");
        EXPECT_THROW(ExportHeader(Path("wave.template").toStdString(), Path("wave.h").toStdString(),
                                  samples_, waves_),
                     TemplateFormatError)
            << tmpl;
        EXPECT_EQ(ReadText(Path("wave.h")), "old header") << tmpl;
    }
}

TEST_F(HeaderExportFiles, MissingTemplateCreatesNoHeader) {
    // No template exists here, so the error is HeaderExportError rather than TemplateFormatError.
    EXPECT_THROW(ExportHeader(Path("wave.template").toStdString(), Path("wave.h").toStdString(),
                              samples_, waves_),
                 HeaderExportError);
    EXPECT_FALSE(QFile::exists(Path("wave.h")));
}

// A FIFO placed as the template must not hang the window: refused, no header made.
TEST_F(HeaderExportFiles, TemplateThatIsNoRegularFileIsRefused) {
    const std::string templatePath = Path("wave.template").toStdString();
    // A named pipe sits where the template should be. The expected message shows it is refused by
    // its file type, not read.
    ASSERT_EQ(::mkfifo(templatePath.c_str(), 0600), 0);
    try {
        ExportHeader(templatePath, Path("wave.h").toStdString(), samples_, waves_);
        ADD_FAILURE() << "exported";
    } catch (const HeaderExportError& e) {
        // what() gives a const char*, and comparing it with a std::string makes EXPECT_EQ compare
        // contents rather than pointers.
        EXPECT_EQ(e.what(), "Cannot open file \"" + templatePath + "\": it is no regular file");
    }
    EXPECT_FALSE(QFile::exists(Path("wave.h")));
}

} // namespace
} // namespace glimwave
