#include "fileio/FileSizeSignal.h"
#include "fileio/OwnLinks.h"
#include "fileio/WholeFile.h"
#include "tests/FileSizeLimit.h"
#include "tests/WholeFileWriterCases.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& Path) {
    std::ifstream in(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteText(const fs::path& Path, const std::string& Text, mode_t Mode = 0644) {
    std::ofstream(Path, std::ios::binary) << Text;
    ::chmod(Path.c_str(), Mode);
}

mode_t ModeOf(const fs::path& Path) {
    struct stat info {};
    ::lstat(Path.c_str(), &info);
    return info.st_mode & 07777;
}

void WriteFileAtomic(const std::string& Path, std::string_view Text, mode_t Mode = 0666) {
    const TWholeFileResult Result = TryWriteFileAtomic(Path, Text, Mode);
    EXPECT_FALSE(Result.Failed()) << Path << ": " << Result.Reason();
}

size_t EntriesIn(const fs::path& Dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(Dir), {}));
}

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "atomicfile-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Dir = pattern;
        FOldUmask = ::umask(022);
    }
    void TearDown() override {
        ::umask(FOldUmask);
        fs::remove_all(Dir);
    }

    fs::path Dir;

private:
    mode_t FOldUmask = 0;
};

TEST_F(AtomicFileTest, ReplacesTheTargetWholeAndLeavesNothingElse) {
    const fs::path target = Dir / "job.cpf";
    WriteFileAtomic(target.string(), "first");
    EXPECT_EQ(ReadText(target), "first");
    EXPECT_EQ(ModeOf(target), 0644u) << "a new file gets the umask's default";
    WriteFileAtomic(target.string(), std::string(100000, 'x'));
    EXPECT_EQ(ReadText(target), std::string(100000, 'x'));
    EXPECT_EQ(EntriesIn(Dir), 1u);
}

TEST_F(AtomicFileTest, AFailedWriteLeavesTheTargetAndNamesTheReason) {
    const fs::path target = Dir / "job.cpf";
    WriteText(target, std::string(5000, 'o'));
    {
        const TFileSizeLimit limit(100);
        const TWholeFileResult Result = TryWriteFileAtomic(target.string(), std::string(298, 'n'));
        EXPECT_EQ(Result.Error, EFBIG);
        EXPECT_EQ(Result.Reason(), std::strerror(EFBIG));
    }
    EXPECT_EQ(ReadText(target), std::string(5000, 'o'));
    EXPECT_EQ(EntriesIn(Dir), 1u) << "temporary file left";

    // No folder to write in: the system's reason, nothing made.
    EXPECT_EQ(TryWriteFileAtomic((Dir / "missing" / "job.cpf").string(), "x").Error, ENOENT);
    EXPECT_EQ(EntriesIn(Dir), 1u);
}

// A file of someone else's in a shared folder must not pass its mode on to the user's new file:
// a world-writable mode would let that someone change the user's data.
TEST_F(AtomicFileTest, TheModeComesOnlyFromTheUsersOwnFile) {
    const fs::path own = Dir / "own.hex";
    WriteText(own, "old", 0640);
    WriteFileAtomic(own.string(), "new");
    EXPECT_EQ(ModeOf(own), 0640u);

    if (::geteuid() != 0) {
        GTEST_SKIP() << "a file owned by another user needs root to make";
    }
    const fs::path foreign = Dir / "foreign.hex";
    WriteText(foreign, "old", 0666);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    WriteFileAtomic(foreign.string(), "new");
    EXPECT_EQ(ModeOf(foreign), 0644u);
}

TEST_F(AtomicFileTest, ANewFileCanBeKeptPrivate) {
    const fs::path target = Dir / "Varnostelica.ini";
    WriteFileAtomic(target.string(), "[System]\r\n", 0600);
    EXPECT_EQ(ModeOf(target), 0600u);
}

// Where a name leads: links in folders and at the end, relative to the link's own folder, "."
// and "..", a new last part, and the failures.
TEST_F(AtomicFileTest, LinksAreFollowedToTheRealName) {
    const std::string dir = fs::canonical(Dir).string();
    fs::create_directories(Dir / "a" / "b");
    WriteText(Dir / "a" / "b" / "real", "x");
    fs::create_symlink("a/b", Dir / "folderlink");
    fs::create_symlink("../b/real", Dir / "a" / "b" / "up");
    fs::create_symlink(dir + "/a/b/up", Dir / "absolute");
    fs::create_symlink("loop", Dir / "loop");
    fs::create_symlink("missing/real", Dir / "dangling");
    struct TCase {
        std::string Name;
        int Error;
        std::string Real;
    };
    const TCase cases[] = {
        {dir + "/a/b/real", 0, dir + "/a/b/real"},
        {dir + "/folderlink/real", 0, dir + "/a/b/real"},
        {dir + "/a/b/up", 0, dir + "/a/b/real"},
        {dir + "/absolute", 0, dir + "/a/b/real"},
        {dir + "/a/./b/../b/real", 0, dir + "/a/b/real"},
        {dir + "/folderlink/../b/real", 0, dir + "/a/b/real"},
        {dir + "/folderlink/new", 0, dir + "/a/b/new"},
        {dir + "/loop", ELOOP, ""},
        {dir + "/dangling", ENOENT, ""},
        {dir + "/a/b/real/x", ENOTDIR, ""},
        {"", ENOENT, ""},
    };
    for (const TCase& c : cases) {
        std::string real;
        std::string refused;
        EXPECT_EQ(FollowOwnLinks(c.Name, real, refused), c.Error) << c.Name;
        if (c.Error == 0) {
            EXPECT_EQ(real, c.Real) << c.Name;
        }
        EXPECT_EQ(refused, "") << c.Name;
    }
}

} // namespace
} // namespace fileio

namespace {

std::string WriteAtomically(const std::string& Path, const std::string& Text) {
    const fileio::TWholeFileResult Result = fileio::TryWriteFileAtomic(Path, Text);
    return Result.Failed() ? "Cannot write \"" + Path + "\": " + Result.Reason() : "";
}

std::string SameBytes(const std::string& Text) {
    return Text;
}

const wholefiletest::TWriter kWriters[] = {
    {"WholeFile", WriteAtomically, SameBytes, fileio::IgnoreFileSizeSignal},
};

} // namespace

INSTANTIATE_WHOLE_FILE_WRITER_CASES(FileIo, kWriters)
