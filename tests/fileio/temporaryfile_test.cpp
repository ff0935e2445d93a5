// The temporary file between its creation and the rename: another user who watches the folder
// may open it at any of the writer's steps, and a descriptor opened then outlives the rename, so
// at no step may it give him more than the saved file gives him. And whatever ends the save
// early, the temporary file is closed and removed.
#include "fileio/WholeFile.h"
#include "tests/FileFixtures.h"
#include "tests/FolderSnapshot.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace wholefiletest;

constexpr uid_t kWatcher = 64104;

// A child that has become User (no groups of his own) and, asked through a pipe, opens every
// hidden file in a folder for reading and for writing, as an inotify watcher would the moment it
// appears. It answers with one line: "r" and "w" for each open that succeeded, "!" when it could
// not look.
class TWatcher {
public:
    TWatcher(const fs::path& Folder, uid_t User) {
        int Ask[2];
        int Answer[2];
        if (::pipe(Ask) != 0 || ::pipe(Answer) != 0)
            return;
        FChild = ::fork();
        if (FChild == 0) {
            ::close(Ask[1]);
            ::close(Answer[0]);
            ::alarm(60);
            if (::setgroups(0, nullptr) != 0 || ::setresgid(User, User, User) != 0 ||
                ::setresuid(User, User, User) != 0)
                ::_exit(3);
            char Command;
            while (::read(Ask[0], &Command, 1) == 1) {
                const std::string Line = Probe(Folder) + "\n";
                if (::write(Answer[1], Line.data(), Line.size()) !=
                    static_cast<ssize_t>(Line.size()))
                    ::_exit(4);
            }
            ::_exit(0);
        }
        ::close(Ask[0]);
        ::close(Answer[1]);
        FAsk = Ask[1];
        FAnswer = Answer[0];
    }
    TWatcher(const TWatcher&) = delete;
    TWatcher& operator=(const TWatcher&) = delete;
    ~TWatcher() {
        ::close(FAsk);
        ::close(FAnswer);
        int Status = 0;
        if (FChild > 0)
            ::waitpid(FChild, &Status, 0);
    }

    // What the watcher could open just now; "!" when he did not answer.
    std::string Look() {
        if (::write(FAsk, "p", 1) != 1)
            return "!";
        std::string Line;
        char C;
        while (::read(FAnswer, &C, 1) == 1 && C != '\n')
            Line += C;
        return Line;
    }

private:
    static std::string Probe(const fs::path& Folder) {
        std::string Opened;
        DIR* Dir = ::opendir(Folder.c_str());
        if (Dir == nullptr)
            return "!";
        while (const dirent* Item = ::readdir(Dir)) {
            const std::string Name = Item->d_name;
            if (Name[0] != '.' || Name == "." || Name == "..")
                continue;
            for (const auto& [Flag, Letter] :
                 {std::pair{O_RDONLY, "r"}, std::pair{O_WRONLY, "w"}}) {
                const int Fd =
                    ::open((Folder / Name).c_str(), Flag | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                if (Fd >= 0) {
                    Opened += Letter;
                    ::close(Fd);
                }
            }
        }
        ::closedir(Dir);
        return Opened;
    }

    pid_t FChild = -1;
    int FAsk = -1;
    int FAnswer = -1;
};

// What the watcher saw at each step of the writer, for the seam that has no captures.
TWatcher* Watching = nullptr;
std::vector<std::string>* Seen = nullptr;

void LookAtTheFolder() {
    Seen->push_back(Watching->Look());
}

struct TOpenCase {
    const char* Name;
    // Lays out the old file "saved.txt" in Folder; gives "" or why it cannot.
    std::string (*Arrange)(const fs::path& Folder);
    uid_t Watcher;
    // What the watcher may do with the saved file, in the probe's letters.
    const char* Allowed;
};

std::string SetAcl(const fs::path& Path, const char* Name, const std::string& Value) {
    return ::setxattr(Path.c_str(), Name, Value.data(), Value.size(), 0) == 0
               ? ""
               : std::string("the test's file system takes no ACL: ") + std::strerror(errno);
}

const TOpenCase kOpenCases[] = {
    // Open to all but the watcher, whom its ACL shuts out.
    {"AclShutsOutOneUser",
     [](const fs::path& Folder) {
         MakeFile(Folder / "saved.txt", "old", 0666);
         return SetAcl(Folder / "saved.txt", "system.posix_acl_access",
                       AclValue({{kAclUserObj, 6, kAclNoId},
                                 {kAclUser, 0, kWatcher},
                                 {kAclGroupObj, 6, kAclNoId},
                                 {kAclMask, 6, kAclNoId},
                                 {kAclOther, 6, kAclNoId}}));
     },
     kWatcher, ""},
    // The folder's default ACL grants the watcher everything; the old file has no ACL.
    {"DefaultAclOfTheFolderGrantsTheWatcher",
     [](const fs::path& Folder) {
         MakeFile(Folder / "saved.txt", "old", 0640);
         return SetAcl(Folder, "system.posix_acl_default",
                       AclValue({{kAclUserObj, 7, kAclNoId},
                                 {kAclUser, 7, kWatcher},
                                 {kAclGroupObj, 5, kAclNoId},
                                 {kAclMask, 7, kAclNoId},
                                 {kAclOther, 5, kAclNoId}}));
     },
     kWatcher, ""},
    // Root saves a member's file that its owner may only read: she must not get to write it.
    {"OwnerWhoMayOnlyRead",
     [](const fs::path& Folder) {
         MakeFile(Folder / "saved.txt", "old");
         Own(Folder / "saved.txt", kMember, kProject, 0460);
         return std::string();
     },
     kMember, "r"},
};

class TemporaryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string Pattern = (fs::temp_directory_path() / "temporaryfile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(Pattern.data()), nullptr);
        Folder = Pattern;
        ::chmod(Folder.c_str(), 0755);
        FOldUmask = ::umask(022);
    }
    void TearDown() override {
        fileio::ReplaceWholeFileCalls({});
        ::umask(FOldUmask);
        RemoveTree(Folder.string());
    }

    fs::path Folder;

private:
    mode_t FOldUmask = 0;
};

TEST_F(TemporaryFileTest, NeverMoreOpenThanTheSavedFile) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a second user needs root to take";
    for (const TOpenCase& Case : kOpenCases) {
        SCOPED_TRACE(Case.Name);
        RemoveTree(Folder.string());
        fs::create_directory(Folder);
        ::chmod(Folder.c_str(), 0755);
        if (const std::string Skip = Case.Arrange(Folder); !Skip.empty())
            GTEST_SKIP() << Skip;

        TWatcher Watcher(Folder, Case.Watcher);
        std::vector<std::string> Steps;
        Watching = &Watcher;
        Seen = &Steps;
        fileio::TWholeFileCalls Calls;
        Calls.BeforeChange = LookAtTheFolder;
        fileio::ReplaceWholeFileCalls(Calls);
        const fileio::TWholeFileResult Result =
            fileio::TryWriteFileAtomic((Folder / "saved.txt").string(), "secret");
        fileio::ReplaceWholeFileCalls({});
        EXPECT_FALSE(Result.Failed()) << Result.Reason();

        ASSERT_FALSE(Steps.empty());
        for (std::size_t Step = 0; Step < Steps.size(); ++Step)
            EXPECT_TRUE(Steps[Step].find_first_not_of(Case.Allowed) == std::string::npos)
                << "before step " << Step + 1 << " of " << Steps.size()
                << " the watcher opened the temporary file for \"" << Steps[Step] << "\"";
    }
}

// A throw out of a step after the temporary file exists (a bad_alloc in the group lookup, say)
// leaves neither the file nor its descriptor behind, and the old file as it was.
ssize_t ThrowingWrite(int, const void*, size_t) {
    throw std::bad_alloc();
}
int ThrowingSync(int) {
    throw std::bad_alloc();
}

std::size_t OpenDescriptors() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TEST_F(TemporaryFileTest, AThrowLeavesNothingBehind) {
    MakeFile(Folder / "saved.txt", "old");
    const TSnapshot Before = Snapshot(Folder.string());
    fileio::TWholeFileCalls Throwing[2];
    Throwing[0].Write = ThrowingWrite;
    Throwing[1].Sync = ThrowingSync;
    for (const fileio::TWholeFileCalls& Calls : Throwing) {
        const std::size_t Descriptors = OpenDescriptors();
        fileio::ReplaceWholeFileCalls(Calls);
        const fileio::TWholeFileResult Result =
            fileio::TryWriteFileAtomic((Folder / "saved.txt").string(), "new");
        fileio::ReplaceWholeFileCalls({});
        EXPECT_EQ(Result.Error, ENOMEM);
        EXPECT_EQ(OpenDescriptors(), Descriptors);
        EXPECT_TRUE(Snapshot(Folder.string()) == Before) << Describe(Snapshot(Folder.string()));
    }
}

} // namespace
