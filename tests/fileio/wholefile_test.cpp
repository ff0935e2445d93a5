/*
 * Tests the atomic whole-file writer and the folder walk beneath it. TryWriteFileAtomic must
 * replace a target whole, keep the mode of an own file, give a new file the umask's default or the
 * mode asked for, and on failure leave the old file and no temporary behind while reporting the
 * errno and its text. WalkToFolder resolves a name to an open folder and a last part, following
 * links and "." and "..", returns errno codes for loops, dangling links and misplaced files or
 * folders, makes folders only in Make mode, and names a refused link the way it was reached. At
 * the end the writer joins the shared writer cases.
 */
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

// A missing file reads as an empty string.
std::string ReadText(const fs::path& Path) {
    std::ifstream in(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The write is not atomic; the chmod afterwards sets the exact mode whatever the umask is.
void WriteText(const fs::path& Path, const std::string& Text, mode_t Mode = 0644) {
    std::ofstream(Path, std::ios::binary) << Text;
    ::chmod(Path.c_str(), Mode);
}

// lstat gives a link's own mode, and the zeroed stat yields 0 if the call fails.
mode_t ModeOf(const fs::path& Path) {
    struct stat info {};
    ::lstat(Path.c_str(), &info);
    return info.st_mode & 07777;
}

// Records a failure without stopping the test; the default 0666 under the fixture's umask 022
// gives a new file 0644.
void WriteFileAtomic(const std::string& Path, std::string_view Text, mode_t Mode = 0666) {
    const TWholeFileResult Result = TryWriteFileAtomic(Path, Text, Mode);
    EXPECT_FALSE(Result.Failed()) << Path << ": " << Result.Reason();
}

// Counts every entry, so a leftover temporary file shows as a second one.
size_t EntriesIn(const fs::path& Dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(Dir), {}));
}

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "atomicfile-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Dir = pattern;
        // A fixed umask makes the modes of new files predictable; TearDown puts back the old one.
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
    // Two writes leave one entry: each temporary file was renamed over the target.
    EXPECT_EQ(EntriesIn(Dir), 1u);
}

TEST_F(AtomicFileTest, AFailedWriteLeavesTheTargetAndNamesTheReason) {
    const fs::path target = Dir / "job.cpf";
    WriteText(target, std::string(5000, 'o'));
    {
        // The size limit lasts only for this block, so the reads after it run unlimited.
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

// The user's own file keeps its mode; a new one gets the umask's default (the writers' table
// has the files of others).
TEST_F(AtomicFileTest, AnOwnFileKeepsItsMode) {
    const fs::path own = Dir / "own.hex";
    // The expected mode is 0640, not the 0644 a new file would get.
    WriteText(own, "old", 0640);
    WriteFileAtomic(own.string(), "new");
    EXPECT_EQ(ModeOf(own), 0640u);
}

TEST_F(AtomicFileTest, ANewFileCanBeKeptPrivate) {
    const fs::path target = Dir / "Varnostelica.ini";
    WriteFileAtomic(target.string(), "[System]\r\n", 0600);
    EXPECT_EQ(ModeOf(target), 0600u);
}

bool SameFile(int Fd, const fs::path& Path) {
    struct stat Held {};
    struct stat Named {};
    return ::fstat(Fd, &Held) == 0 && ::stat(Path.c_str(), &Named) == 0 &&
           Held.st_dev == Named.st_dev && Held.st_ino == Named.st_ino;
}

// Where a name leads: links in folders and at the end, relative to the link's own folder, "."
// and "..", a new last part, names that end in a folder, and the failures.
TEST_F(AtomicFileTest, LinksAreFollowedToTheRealFolder) {
    // canonical takes out any links in the temporary folder's own path, so the expected folders
    // match what the walk reaches.
    const std::string dir = fs::canonical(Dir).string();
    fs::create_directories(Dir / "a" / "b");
    WriteText(Dir / "a" / "b" / "real", "x");
    fs::create_symlink("a/b", Dir / "folderlink");
    fs::create_symlink("../b/real", Dir / "a" / "b" / "up");
    fs::create_symlink(dir + "/a/b/up", Dir / "absolute");
    fs::create_symlink("loop", Dir / "loop");
    fs::create_symlink("missing/real", Dir / "dangling");
    fs::create_symlink("a/b/", Dir / "slashlink");
    struct TCase {
        std::string Name;
        int Error;
        std::string Folder;
        std::string BaseName;
    };
    // In folderlink/../b/real, folderlink becomes a/b first and ".." then leads to a, so ".."
    // applies after the link is followed; a name ending in a folder still yields its parent and
    // last part.
    const TCase cases[] = {
        {dir + "/a/b/real", 0, dir + "/a/b", "real"},
        {dir + "/folderlink/real", 0, dir + "/a/b", "real"},
        {dir + "/a/b/up", 0, dir + "/a/b", "real"},
        {dir + "/absolute", 0, dir + "/a/b", "real"},
        {dir + "/a/./b/../b/real", 0, dir + "/a/b", "real"},
        {dir + "/folderlink/../b/real", 0, dir + "/a/b", "real"},
        {dir + "/folderlink/new", 0, dir + "/a/b", "new"},
        {dir + "/a/b", 0, dir + "/a", "b"},
        {dir + "/loop", ELOOP, "", ""},
        {dir + "/dangling", ENOENT, "", ""},
        {dir + "/a/b/real/x", ENOTDIR, "", ""},
        {dir + "/a/b/real/", ENOTDIR, "", ""},
        {dir + "/a/b/real/.", ENOTDIR, "", ""},
        {dir + "/a/b/missing/.", ENOENT, "", ""},
        {dir + "/a/b/missing/", ENOENT, "", ""},
        {dir + "/a/b/", EISDIR, "", ""},
        {dir + "/a/b/..", EISDIR, "", ""},
        {dir + "/slashlink", EISDIR, "", ""},
        {"/", EISDIR, "", ""},
        {"", ENOENT, "", ""},
    };
    for (const TCase& c : cases) {
        TFolderWalk walk;
        EXPECT_EQ(WalkToFolder(c.Name, TFolders::Existing, walk), c.Error) << c.Name;
        if (c.Error == 0) {
            EXPECT_TRUE(SameFile(walk.Folder.Get(), c.Folder)) << c.Name;
            EXPECT_EQ(walk.BaseName, c.BaseName) << c.Name;
        }
        // No link here belongs to another user, so no case refuses one.
        EXPECT_EQ(walk.RefusedLink, "") << c.Name;
    }
}

// Folders are made on the way only when asked, and never below a name that ends in ".".
TEST_F(AtomicFileTest, MissingFoldersAreMadeOnTheWay) {
    const std::string dir = fs::canonical(Dir).string();
    TFolderWalk walk;
    EXPECT_EQ(WalkToFolder(dir + "/x/y/file", TFolders::Existing, walk), ENOENT);
    EXPECT_FALSE(fs::exists(Dir / "x"));
    // A name ending in "." is refused, and p/q is not made.
    EXPECT_EQ(WalkToFolder(dir + "/p/q/.", TFolders::Make, walk), ENOENT);
    EXPECT_FALSE(fs::exists(Dir / "p" / "q"));
    ASSERT_EQ(WalkToFolder(dir + "/m/n/file", TFolders::Make, walk), 0);
    EXPECT_TRUE(SameFile(walk.Folder.Get(), Dir / "m" / "n"));
    EXPECT_EQ(walk.BaseName, "file");
    // Any number of them, as mkdir -p makes.
    std::string deep = dir;
    // Forty nested folders, all made in one walk.
    for (int i = 0; i < 40; ++i) {
        deep += "/d" + std::to_string(i);
    }
    ASSERT_EQ(WalkToFolder(deep + "/file", TFolders::Make, walk), 0);
    EXPECT_TRUE(SameFile(walk.Folder.Get(), deep));
}

// The refused link is named the way the walk reached it, also from a relative name that climbs.
TEST_F(AtomicFileTest, ARefusedLinkIsNamedAsReached) {
    fs::create_directories(Dir / "shared");
    fs::create_directories(Dir / "a" / "b" / "c");
    fs::create_symlink("x", Dir / "shared" / "theirs");
    // 65534 is another owner's id for the link; changing a link's owner needs root.
    if (::lchown((Dir / "shared" / "theirs").c_str(), 65534, 65534) != 0) {
        GTEST_SKIP() << "a link of another user needs root to make";
    }
    const std::string dir = fs::canonical(Dir).string();
    struct TCase {
        std::string WorkingFolder;
        std::string Name;
        std::string Named;
    };
    const TCase cases[] = {
        {dir, dir + "/shared/theirs", dir + "/shared/theirs"},
        {dir, "shared/theirs", "shared/theirs"},
        {dir + "/a", "../shared/theirs", "../shared/theirs"},
        {dir + "/a/b", "../../shared/theirs", "../../shared/theirs"},
        {dir + "/a/b/c", "../../../shared/theirs", "../../../shared/theirs"},
        {dir + "/a/b", "c/../../../shared/theirs", "../../shared/theirs"},
    };
    // Each case changes the working folder; it is put back after the loop.
    const fs::path before = fs::current_path();
    for (const TCase& c : cases) {
        fs::current_path(c.WorkingFolder);
        TFolderWalk walk;
        EXPECT_EQ(WalkToFolder(c.Name, TFolders::Existing, walk), EACCES) << c.Name;
        EXPECT_EQ(walk.RefusedLink, c.Named) << c.Name;
    }
    fs::current_path(before);
}

} // namespace
} // namespace fileio

namespace {

// Fits the writer table: empty on success, else a message with the path and the reason.
std::string WriteAtomically(const std::string& Path, const std::string& Text) {
    const fileio::TWholeFileResult Result = fileio::TryWriteFileAtomic(Path, Text);
    return Result.Failed() ? "Cannot write \"" + Path + "\": " + Result.Reason() : "";
}

// This writer stores the text as given, so the bytes expected on disk are the same bytes.
std::string SameBytes(const std::string& Text) {
    return Text;
}

const wholefiletest::TWriter kWriters[] = {
    {"WholeFile", WriteAtomically, SameBytes, fileio::IgnoreFileSizeSignal},
};

} // namespace

// Runs the shared writer cases under the FileIo prefix, once for each entry in kWriters.
INSTANTIATE_WHOLE_FILE_WRITER_CASES(FileIo, kWriters)
