#include "engine/AtomicFile.h"
#include "engine/VarnosIntf.h"
#include "tests/FileSizeLimit.h"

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
    EXPECT_EQ(TryWriteFileAtomic((Dir / "missing" / "job.cpf").string(), "x"), ENOENT);
    EXPECT_EQ(EntriesIn(Dir), 1u);
}

// A file of someone else's (or a link to one) in a shared folder must not pass its mode on to
// the user's new file: a world-writable mode would let that someone change the user's data.
TEST_F(AtomicFileTest, TheModeComesOnlyFromTheUsersOwnFile) {
    const fs::path own = Dir / "own.hex";
    WriteText(own, "old", 0640);
    WriteFileAtomic(own.string(), "new");
    EXPECT_EQ(ModeOf(own), 0640u);

    const fs::path other = Dir / "other";
    WriteText(other, "someone's", 0666);
    const fs::path linked = Dir / "linked.hex";
    fs::create_symlink(other, linked);
    WriteFileAtomic(linked.string(), "new");
    EXPECT_FALSE(fs::is_symlink(linked)) << "the link is replaced, not followed";
    EXPECT_EQ(ReadText(linked), "new");
    EXPECT_EQ(ModeOf(linked), 0644u);
    EXPECT_EQ(ReadText(other), "someone's");
    EXPECT_EQ(ModeOf(other), 0666u);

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

} // namespace
} // namespace varnos
