/*
 * Checks the wave file format and its file access. As EncodeWaveFile and DecodeWaveFile show, a
 * file is a 4-byte little-endian count followed by one byte per control point. LoadWaveFile and
 * SaveWaveFile add reading and writing with bounds and error messages that name the path.
 * ReadBytes and WriteBytes prepare and inspect files in a temporary directory. The save tests
 * check that a failed save keeps the old file, leaves no other entry in the folder, and that a
 * successful save keeps the file's permission bits.
 */
#include "glimwave/WaveFile.h"

#include "glimwave/WaveCurve.h"
#include "tests/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace glimwave {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened reads as empty.
Bytes ReadBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = f.readAll();
    return Bytes(data.begin(), data.end());
}

void WriteBytes(const QString& path, const Bytes& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

TEST(WaveFile, StartStateIs205Bytes) {
    // 201 zero points encode as a count of 201 plus 201 zero bytes, 205 bytes in all.
    const Bytes bytes = EncodeWaveFile(std::vector<int>(StartPointCount, 0));
    ASSERT_EQ(bytes.size(), 205u);
    EXPECT_EQ((Bytes{bytes.begin(), bytes.begin() + 4}), (Bytes{201, 0, 0, 0}));
    EXPECT_EQ((Bytes{bytes.begin() + 4, bytes.end()}), Bytes(201, 0));
}

TEST(WaveFile, ThreePointsRoundTripByteForByte) {
    // Decoding and then re-encoding must reproduce the file byte for byte.
    const Bytes file{3, 0, 0, 0, 0, 100, 200};
    const std::vector<int> points = DecodeWaveFile(file);
    EXPECT_EQ(points, (std::vector<int>{0, 100, 200}));
    EXPECT_EQ(BuildCurve(points).size(), 36u);
    EXPECT_EQ(EncodeWaveFile(points), file);
}

TEST(WaveFile, ByteAbove250IsKeptWhenLoadedAndWrittenAs250) {
    // Loading keeps 255 and 251 as they are, and encoding clamps each to 250.
    const std::vector<int> points = DecodeWaveFile({2, 0, 0, 0, 255, 251});
    EXPECT_EQ(points, (std::vector<int>{255, 251}));
    EXPECT_EQ(EncodeWaveFile(points), (Bytes{2, 0, 0, 0, 250, 250}));
}

TEST(WaveFile, CountsOfZeroOrLessGiveNoPointAndTrailingBytesAreIgnored) {
    // Read as a signed 32-bit count, all-0xFF bytes and a top byte of 0x80 are negative, so like
    // zero they give no points. The byte after the -1 count is ignored.
    const Bytes none[] = {{0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 1}, {0, 0, 0, 0x80}};
    for (const Bytes& bytes : none)
        EXPECT_TRUE(DecodeWaveFile(bytes).empty());
    EXPECT_EQ(DecodeWaveFile({1, 0, 0, 0, 42, 7, 7}), std::vector<int>{42});
}

// No fixed limit: a count is good when the file holds its bytes.
TEST(WaveFile, LargeCountIsAcceptedWhenTheFileHoldsEveryByte) {
    const std::int32_t count = 100001;
    // The count header is followed by exactly `count` bytes of 7, so the size check passes with no
    // fixed upper limit on the count.
    Bytes bytes{0xA1, 0x86, 0x01, 0x00};
    bytes.resize(4 + count, 7);
    const std::vector<int> points = DecodeWaveFile(bytes);
    ASSERT_EQ(points.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(points.back(), 7);
}

TEST(WaveFile, DamagedFilesAreRejected) {
    const struct {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"empty", {}, "shorter than its 4-byte count"},
        {"three bytes", {1, 0, 0}, "shorter than its 4-byte count"},
        {"short data", {5, 0, 0, 0, 1, 2, 3}, "names 5 control points but holds only 3"},
        {"absurd",
         {0xFF, 0xFF, 0xFF, 0x7F, 1, 2},
         "names 2147483647 control points but holds only 2"},
    };
    for (const auto& c : cases) {
        try {
            DecodeWaveFile(c.bytes);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const WaveFileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
}

TEST(WaveFile, SaveReplacesAndLoadReadsBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wave.dat"));
    WriteBytes(path, Bytes(500, 0xEE));
    // The old 500 bytes are fully replaced, not overwritten in place. 300 is saved and read back
    // as 250.
    SaveWaveFile(path.toStdString(), {1, 2, 300});
    EXPECT_EQ(ReadBytes(path), (Bytes{3, 0, 0, 0, 1, 2, 250}));
    EXPECT_EQ(LoadWaveFile(path.toStdString()), (std::vector<int>{1, 2, 250}));
}

TEST(WaveFile, LoadOfMissingOrDamagedFileThrowsWithItsName) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("none.dat"));
    EXPECT_THROW(LoadWaveFile(missing.toStdString()), WaveFileError);
    const QString shortFile = dir.filePath(QStringLiteral("short.dat"));
    WriteBytes(shortFile, {9, 0, 0, 0, 1});
    EXPECT_THROW(LoadWaveFile(shortFile.toStdString()), WaveFileError);
}

// Only a regular file of a bounded size is read: a FIFO chosen in the open dialog must not hang
// the window, and a file beyond the bound is refused unread.
TEST(WaveFile, LoadRefusesAFifoAndAFileBeyondTheBound) {
    QTemporaryDir dir;
    const std::string fifo = dir.filePath(QStringLiteral("fifo.dat")).toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = dir.filePath(QStringLiteral("huge.dat")).toStdString();
    QFile file(QString::fromStdString(huge));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is made one byte past MaxWaveFileBytes without writing its content. The expected
    // message shows it is refused by size.
    ASSERT_TRUE(file.resize(static_cast<qint64>(MaxWaveFileBytes) + 1));
    file.close();
    const std::pair<std::string, std::string> cases[] = {
        {fifo, "Cannot open file \"" + fifo + "\": it is no regular file"},
        {huge, "Cannot read file \"" + huge + "\": it is larger than " +
                   std::to_string(MaxWaveFileBytes) + " bytes"},
    };
    for (const auto& [path, message] : cases) {
        try {
            LoadWaveFile(path);
            ADD_FAILURE() << "loaded " << path;
        } catch (const WaveFileError& e) {
            // The whole message is compared: the FIFO fails at opening and the large file at
            // reading.
            EXPECT_EQ(e.what(), message);
        }
    }
}

TEST(WaveFile, SaveIntoMissingFolderFailsWithoutAFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no/such/folder/wave.dat"));
    // A missing folder throws, and no file appears at the path.
    EXPECT_THROW(SaveWaveFile(path.toStdString(), {1, 2}), WaveFileError);
    EXPECT_FALSE(QFile::exists(path));
}

// A disk that fills up while the file is written: a write that fails only when a buffer is
// flushed must not be renamed over the old file.
TEST(WaveFile, SaveThatCanNotWriteKeepsTheOldFileAndSaysWhy) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wave.dat"));
    WriteBytes(path, Bytes(500, 0xEE));
    try {
        // The limit object lives only inside the try block, so it is gone before the checks after
        // the catch run. The 205-byte file exceeds 100, and the expected text carries
        // strerror(EFBIG).
        const TFileSizeLimit limit(100);
        SaveWaveFile(path.toStdString(), std::vector<int>(StartPointCount, 0));
        FAIL() << "saved";
    } catch (const WaveFileError& e) {
        EXPECT_EQ(e.what(),
                  "Cannot write file \"" + path.toStdString() + "\". " + std::strerror(EFBIG));
    }
    // The old content survives, and the folder holds only wave.dat, so no other written file
    // remains.
    EXPECT_EQ(ReadBytes(path), Bytes(500, 0xEE));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("wave.dat")});
}

TEST(WaveFile, SaveKeepsTheModeOfTheUsersFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wave.dat"));
    WriteBytes(path, Bytes(5, 0));
    // Mode 0640 is set before the save and must still be there afterwards, with no extra entry
    // left in the folder.
    ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), 0640), 0);
    SaveWaveFile(path.toStdString(), {1, 2});
    struct stat st {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("wave.dat")});
}

} // namespace
} // namespace glimwave
