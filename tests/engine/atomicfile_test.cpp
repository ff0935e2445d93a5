#include "engine/AtomicFile.h"
#include "engine/DeviceTableBuilder.h"
#include "engine/FileSizeSignal.h"
#include "engine/OwnLinks.h"
#include "engine/VarnosIntf.h"
#include "tests/FileSizeLimit.h"
#include "tests/WholeFileWriterCases.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace varnos {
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
    try {
        const TFileSizeLimit limit(100);
        WriteFileAtomic(target.string(), std::string(298, 'n'));
        FAIL() << "written";
    } catch (const Exception& e) {
        EXPECT_EQ(e.what(),
                  "Error: can not write file \"" + target.string() + "\": " + std::strerror(EFBIG));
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
} // namespace varnos

namespace {

using wholefiletest::TStep;

std::string WriteAtomically(const std::string& Path, const std::string& Text) {
    try {
        varnos::WriteFileAtomic(Path, Text);
        return "";
    } catch (const varnos::Exception& e) {
        return e.what();
    }
}

std::string WriteDeviceTable(const std::string& Path, const std::string& Text) {
    try {
        varnos::WriteDeviceTableFile(Path, {Text});
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::string SameBytes(const std::string& Text) {
    return Text;
}

std::string Lines(const std::string& Text) {
    return Text + "\r\n";
}

void Fail(TStep Step) {
    varnos::TWholeFileCalls calls;
    switch (Step) {
    case TStep::Write:
        calls.Write = wholefiletest::FailingWrite;
        break;
    case TStep::Sync:
        calls.Sync = wholefiletest::FailingSync;
        break;
    case TStep::Close:
        calls.Close = wholefiletest::FailingClose;
        break;
    case TStep::SyncFolder:
        calls.SyncFolder = wholefiletest::FailingSync;
        break;
    }
    varnos::ReplaceWholeFileCalls(calls);
}

void Restore() {
    varnos::ReplaceWholeFileCalls({});
}

const wholefiletest::TWriter kWriters[] = {
    {"AtomicFile", WriteAtomically, SameBytes, varnos::IgnoreFileSizeSignal, Fail, Restore},
    {"DeviceTable", WriteDeviceTable, Lines, varnos::IgnoreFileSizeSignal, Fail, Restore},
};

} // namespace

INSTANTIATE_WHOLE_FILE_WRITER_CASES(Engine, kWriters)
