// The cases every whole-file writer of both programs must pass, run against each writer through a
// small adapter. Include this header in one source of a test executable, define the adapters
// there and instantiate the suite:
//
//   INSTANTIATE_WHOLE_FILE_WRITER_CASES(Engine, kWriters);
//
// Each case lays out a few files in a fresh folder, lets the writer save, and compares the whole
// folder (types, contents, link targets, modes, owners, groups, extended attributes) with what
// it must hold after: the same as before with only the real file's content new, or exactly as
// before on a refusal. A temporary file left behind, a link replaced, a mode, group or ACL lost
// all show as a difference. Every writer goes through the one writer of fileio/WholeFile.h, so a
// case makes a step fail, or changes the folders between the walk and the write, through its
// seam. Cases that need a second user run the writer in a child that becomes one (root only);
// other users' ids need no account.
#pragma once

#include "fileio/WholeFile.h"
#include "tests/FileFixtures.h"
#include "tests/FolderSnapshot.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace wholefiletest {

namespace fs = std::filesystem;

// The step of the writer that a test makes fail through the writer's seam.
enum class TStep { Write, Sync, Close, SyncFolder };

struct TWriter {
    const char* Name;
    // Saves a file made from Text at Path; gives "" or the message shown to the user.
    std::string (*Write)(const std::string& Path, const std::string& Text);
    // The bytes Write puts in the file for Text.
    std::string (*Bytes)(const std::string& Text);
    // The program's own start-up code that concerns writing files.
    void (*StartUp)();
};

// System calls that fail as a full disk, a broken disk or a quota on close would. They keep
// their word on what they do to the descriptor: the failing close still closes it.
inline ssize_t FailingWrite(int, const void*, size_t) {
    errno = ENOSPC;
    return -1;
}
inline int FailingSync(int) {
    errno = EIO;
    return -1;
}
inline int FailingClose(int Fd) {
    ::close(Fd);
    errno = EDQUOT;
    return -1;
}

// Makes Step of the one writer that every program uses fail until the real calls are back.
inline void Fail(TStep Step) {
    fileio::TWholeFileCalls Calls;
    switch (Step) {
    case TStep::Write:
        Calls.Write = FailingWrite;
        break;
    case TStep::Sync:
        Calls.Sync = FailingSync;
        break;
    case TStep::Close:
        Calls.Close = FailingClose;
        break;
    case TStep::SyncFolder:
        Calls.SyncFolder = FailingSync;
        break;
    }
    fileio::ReplaceWholeFileCalls(Calls);
}

inline void RestoreCalls() {
    fileio::ReplaceWholeFileCalls({});
}

// A group the user may give a file, other than the one a new file gets; 0 when there is none.
inline gid_t OtherGroup() {
    if (::geteuid() == 0)
        return 65534;
    std::vector<gid_t> Groups(static_cast<size_t>(::getgroups(0, nullptr)) + 1);
    Groups.resize(static_cast<size_t>(::getgroups(static_cast<int>(Groups.size()), Groups.data())));
    for (const gid_t Group : Groups)
        if (Group != ::getegid())
            return Group;
    return 0;
}

enum class TOutcome { Written, Refused, WrittenButReported };

// The folder of one case and what the case expects of it.
struct TScene {
    fs::path Folder;
    std::string Target;   // the name handed to the writer
    std::string RealName; // the file that gets the content, relative to Folder
    std::string Named;    // a name the message must hold
    std::string Skip;     // why this user cannot set the case up
    // The writer runs in a child as kSaver (primary group kSaver, also in kProject).
    bool AsSaver = false;
    // The real file's owner after the save, when the saver is not its owner.
    std::optional<uid_t> NewOwner;
    // The real file's type and mode after the save, when they change.
    std::optional<mode_t> NewMode;
    // Called once between the writer's walk and its first step in the folder. It must undo
    // itself when called twice: the case calls it around taking the expected snapshot.
    std::function<void()> AfterWalk;
};

inline bool NeedsRoot(TScene& S, const char* Why) {
    if (::geteuid() != 0)
        S.Skip = Why;
    return S.Skip.empty();
}

// The test's folder opened to a second user (mkdtemp made it private).
inline bool ForSaver(TScene& S) {
    if (!NeedsRoot(S, "a second user needs root to take"))
        return false;
    ::chmod(S.Folder.c_str(), 0755);
    S.AsSaver = true;
    return true;
}

inline bool SetAttribute(TScene& S, const fs::path& Path, const char* Name,
                         const std::string& Value) {
    if (::setxattr(Path.c_str(), Name, Value.data(), Value.size(), 0) != 0)
        S.Skip =
            std::string("the test's file system takes no ") + Name + ": " + std::strerror(errno);
    return S.Skip.empty();
}

// Makes the folders of Parts under Dir, each from its parent's descriptor, and goes into the
// last: its name may be longer than PATH_MAX.
inline void EnterDeepFolder(const fs::path& Dir, const std::vector<std::string>& Parts) {
    int Fd = ::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& Part : Parts) {
        ::mkdirat(Fd, Part.c_str(), 0755);
        const int Next = ::openat(Fd, Part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(Fd);
        Fd = Next;
    }
    [[maybe_unused]] const int Changed = ::fchdir(Fd);
    ::close(Fd);
}

inline void ExchangeNames(const fs::path& A, const fs::path& B) {
    ::renameat2(AT_FDCWD, A.c_str(), AT_FDCWD, B.c_str(), RENAME_EXCHANGE);
}

// Another member's file Name with Mode in the project's setgid folder "proj", which the saver
// is to save; gives its path.
inline fs::path MembersProjectFile(TScene& S, const std::string& Name, mode_t Mode) {
    fs::create_directory(S.Folder / "proj");
    Own(S.Folder / "proj", 0, kProject, 02775);
    const fs::path File = S.Folder / "proj" / Name;
    MakeFile(File, "old");
    Own(File, kMember, kProject, Mode);
    S.Target = File.string();
    S.RealName = "proj/" + Name;
    S.NewOwner = kSaver;
    return File;
}

// A folder that everyone may write and only owners may delete from, like /tmp, with a link that
// belongs to another user.
inline bool ForeignLink(TScene& S, const std::string& Link, const std::string& To) {
    fs::create_directory(S.Folder / "shared");
    ::chmod((S.Folder / "shared").c_str(), 01777);
    fs::create_symlink(To, S.Folder / "shared" / Link);
    if (::lchown((S.Folder / "shared" / Link).c_str(), 65534, 65534) != 0) {
        S.Skip = "a link of another user needs root to make";
        return false;
    }
    return true;
}

// A folder "shared" that others may write and only owners delete from (Mode 01777 like /tmp, or
// 01770 for a group), owned by FolderOwner, holding report.txt of FileOwner.
inline bool SharedFolderFile(TScene& S, mode_t Mode, uid_t FolderOwner, uid_t FileOwner) {
    if (!NeedsRoot(S, "files of other users need root to make"))
        return false;
    fs::create_directory(S.Folder / "shared");
    Own(S.Folder / "shared", FolderOwner, kProject, Mode);
    MakeFile(S.Folder / "shared" / "report.txt", "old", 0666);
    Own(S.Folder / "shared" / "report.txt", FileOwner, kProject, 0666);
    S.Target = (S.Folder / "shared" / "report.txt").string();
    S.RealName = "shared/report.txt";
    return true;
}

constexpr const char* kPlanted = "it belongs to another user in a shared folder";

struct TCase {
    const char* Name;
    void (*Arrange)(TScene&);
    TOutcome Outcome;
    int Error;                     // the reason the message names, unless Written
    bool SizeLimit;                // written by a child under ulimit -f with SIGXFSZ at default
    std::optional<TStep> FailStep; // made to fail through the writer's seam
    const char* Says = nullptr;    // the reason the message names instead of Error's
};

inline const TCase kCases[] = {
    {"UsersLinkIsWrittenThrough",
     [](TScene& S) {
         MakeFile(S.Folder / "real.asm", "old key");
         fs::create_symlink("real.asm", S.Folder / "link.asm");
         S.Target = (S.Folder / "link.asm").string();
         S.RealName = "real.asm";
     },
     TOutcome::Written, 0, false, std::nullopt},
    {"ChainOfUsersLinksAcrossFolders",
     [](TScene& S) {
         fs::create_directories(S.Folder / "a");
         fs::create_directories(S.Folder / "b");
         MakeFile(S.Folder / "b" / "real.hex", "old");
         fs::create_symlink("../b/real.hex", S.Folder / "a" / "inner.hex");
         fs::create_symlink(S.Folder / "a" / "inner.hex", S.Folder / "outer.hex");
         S.Target = (S.Folder / "outer.hex").string();
         S.RealName = "b/real.hex";
     },
     TOutcome::Written, 0, false, std::nullopt},
    {"ForeignLinkInStickyFolderIsRefused",
     [](TScene& S) {
         MakeFile(S.Folder / "precious.txt", "precious");
         if (!ForeignLink(S, "settings.ini", "../precious.txt"))
             return;
         S.Target = (S.Folder / "shared" / "settings.ini").string();
         S.Named = S.Target;
     },
     TOutcome::Refused, EACCES, false, std::nullopt},
    {"UsersLinkToAForeignLinkIsRefused",
     [](TScene& S) {
         MakeFile(S.Folder / "precious.txt", "precious");
         if (!ForeignLink(S, "theirs", "../precious.txt"))
             return;
         fs::create_symlink("shared/theirs", S.Folder / "mine");
         S.Target = (S.Folder / "mine").string();
         S.Named = (S.Folder / "shared" / "theirs").string();
     },
     TOutcome::Refused, EACCES, false, std::nullopt},
    {"WriteProtectedFileIsRefused",
     [](TScene& S) {
         MakeFile(S.Folder / "locked.asm", "old", 0444);
         S.Target = (S.Folder / "locked.asm").string();
     },
     TOutcome::Refused, EACCES, false, std::nullopt},
    {"ModeAndGroupAreKept",
     [](TScene& S) {
         const gid_t Group = OtherGroup();
         if (Group == 0) {
             S.Skip = "the user belongs to no second group";
             return;
         }
         MakeFile(S.Folder / "key.asm", "old", 0640);
         if (::chown((S.Folder / "key.asm").c_str(), static_cast<uid_t>(-1), Group) != 0)
             S.Skip = "cannot give the file another group";
         S.Target = (S.Folder / "key.asm").string();
         S.RealName = "key.asm";
     },
     TOutcome::Written, 0, false, std::nullopt},
    {"LongestLegalName",
     [](TScene& S) {
         const std::string Name(255, 'w');
         MakeFile(S.Folder / Name, "old");
         S.Target = (S.Folder / Name).string();
         S.RealName = Name;
     },
     TOutcome::Written, 0, false, std::nullopt},
    {"SizeLimitIsReported",
     [](TScene& S) {
         MakeFile(S.Folder / "wave.dat", std::string(500, 'o'));
         S.Target = (S.Folder / "wave.dat").string();
     },
     TOutcome::Refused, EFBIG, true, std::nullopt},
    {"FailingWriteKeepsTheOldFile",
     [](TScene& S) {
         MakeFile(S.Folder / "out.rtf", "old");
         S.Target = (S.Folder / "out.rtf").string();
     },
     TOutcome::Refused, ENOSPC, false, TStep::Write},
    {"FailingSyncKeepsTheOldFile",
     [](TScene& S) {
         MakeFile(S.Folder / "out.rtf", "old");
         S.Target = (S.Folder / "out.rtf").string();
     },
     TOutcome::Refused, EIO, false, TStep::Sync},
    {"FailingCloseKeepsTheOldFile",
     [](TScene& S) {
         MakeFile(S.Folder / "out.rtf", "old");
         S.Target = (S.Folder / "out.rtf").string();
     },
     TOutcome::Refused, EDQUOT, false, TStep::Close},
    // The new file is in place by then; the user must still learn that it may not last.
    {"FailingFolderSyncIsReported",
     [](TScene& S) {
         MakeFile(S.Folder / "out.rtf", "old");
         S.Target = (S.Folder / "out.rtf").string();
         S.RealName = "out.rtf";
     },
     TOutcome::WrittenButReported, EIO, false, TStep::SyncFolder},
    // Between the check and the write another user exchanges the checked folder with his link
    // to a folder of the victim's: the save still goes to the folder that was checked.
    {"FolderExchangedAfterTheWalk",
     [](TScene& S) {
         fs::create_directory(S.Folder / "pub");
         fs::create_directory(S.Folder / "victim");
         MakeFile(S.Folder / "pub" / "out.txt", "old");
         fs::create_symlink("victim", S.Folder / "evil");
         ::lchown((S.Folder / "evil").c_str(), 65534, 65534);
         S.Target = (S.Folder / "pub" / "out.txt").string();
         S.RealName = "evil/out.txt";
         S.AfterWalk = [Folder = S.Folder] { ExchangeNames(Folder / "pub", Folder / "evil"); };
     },
     TOutcome::Written, 0, false, std::nullopt},
    {"MissingFoldersAreNotMadeThroughAForeignLink",
     [](TScene& S) {
         fs::create_directory(S.Folder / "home");
         if (!ForeignLink(S, "lnk", "../home"))
             return;
         S.Target = (S.Folder / "shared" / "lnk" / "new" / "x.ini").string();
         S.Named = (S.Folder / "shared" / "lnk").string();
     },
     TOutcome::Refused, EACCES, false, std::nullopt},
    {"RootKeepsOwnerGroupAndMode",
     [](TScene& S) {
         if (!NeedsRoot(S, "another user's file needs root to make"))
             return;
         MakeFile(S.Folder / "notes.txt", "old");
         Own(S.Folder / "notes.txt", kMember, kProject, 0600);
         S.Target = (S.Folder / "notes.txt").string();
         S.RealName = "notes.txt";
     },
     TOutcome::Written, 0, false, std::nullopt},
    // Another member's file in the project's setgid folder keeps group and mode; only root
    // could keep its owner.
    {"GroupMemberKeepsGroupAndMode",
     [](TScene& S) {
         if (!ForSaver(S))
             return;
         MembersProjectFile(S, "plan.txt", 0660);
     },
     TOutcome::Written, 0, false, std::nullopt},
    // Another member's set-id program: the saver's new file must not run as the saver.
    {"SetIdBitsOfAnotherUsersFileAreDropped",
     [](TScene& S) {
         if (!ForSaver(S))
             return;
         MembersProjectFile(S, "tool", 06770);
         S.NewMode = S_IFREG | 0770;
     },
     TOutcome::Written, 0, false, std::nullopt},
    // The project may write the file, its owner only read it: the saver's copy keeps that mode
    // and the attribute, which has to be given before the mode takes the saver's write away.
    {"AttributeOfAFileTheProjectMayWrite",
     [](TScene& S) {
         if (!ForSaver(S))
             return;
         const fs::path File = MembersProjectFile(S, "plan.txt", 0460);
         if (!SetAttribute(S, File, "user.note", "checked"))
             return;
     },
     TOutcome::Written, 0, false, std::nullopt},
    // An administrator gave the saver's file a group she is not in: refused, naming it.
    {"OwnFileInAFormerGroupIsRefused",
     [](TScene& S) {
         if (!ForSaver(S))
             return;
         fs::create_directory(S.Folder / "mine");
         Own(S.Folder / "mine", kSaver, kSaver, 0755);
         MakeFile(S.Folder / "mine" / "plan.txt", "old");
         Own(S.Folder / "mine" / "plan.txt", kSaver, kFormerGroup, 0640);
         S.Target = (S.Folder / "mine" / "plan.txt").string();
         S.Named = "\"" + std::to_string(kFormerGroup) + "\"";
     },
     TOutcome::Refused, EPERM, false, std::nullopt},
    // A drop folder: others may make files in it but not list it.
    {"WriteOnlyDropFolder",
     [](TScene& S) {
         if (!ForSaver(S))
             return;
         fs::create_directory(S.Folder / "drop");
         Own(S.Folder / "drop", 0, 0, 01733);
         S.Target = (S.Folder / "drop" / "report.txt").string();
         S.RealName = "drop/report.txt";
         S.NewOwner = kSaver;
     },
     TOutcome::Written, 0, false, std::nullopt},
    {"AclAndUserAttributeAreKept",
     [](TScene& S) {
         MakeFile(S.Folder / "shared.txt", "old", 0640);
         if (SetAttribute(S, S.Folder / "shared.txt", "user.note", "checked") &&
             SetAttribute(S, S.Folder / "shared.txt", "system.posix_acl_access",
                          AclGrantingUser(kMember)))
             S.Target = (S.Folder / "shared.txt").string();
         S.RealName = "shared.txt";
     },
     TOutcome::Written, 0, false, std::nullopt},
    // The folder's default ACL would open the new file to another user; the old file had no ACL.
    {"DefaultAclOfTheFolderIsNotInherited",
     [](TScene& S) {
         fs::create_directory(S.Folder / "team");
         MakeFile(S.Folder / "team" / "narrow.txt", "old", 0600);
         if (SetAttribute(S, S.Folder / "team", "system.posix_acl_default",
                          AclGrantingUser(kMember)))
             S.Target = (S.Folder / "team" / "narrow.txt").string();
         S.RealName = "team/narrow.txt";
     },
     TOutcome::Written, 0, false, std::nullopt},
    // Another user planted a file of his, open to all, where root is about to save: root's
    // content must not go into a file he owns, in a folder anyone or only a group may write.
    {"PlantedFileInASharedFolderIsRefused",
     [](TScene& S) { SharedFolderFile(S, 01777, 0, kMember); }, TOutcome::Refused, 0, false,
     std::nullopt, kPlanted},
    {"PlantedFileInAGroupSharedFolderIsRefused",
     [](TScene& S) { SharedFolderFile(S, 01770, 0, kMember); }, TOutcome::Refused, 0, false,
     std::nullopt, kPlanted},
    // The sticky bit refuses a user other than root the rename: the same words say why.
    {"SaverIsToldWhyAPlantedFileIsRefused",
     [](TScene& S) {
         if (SharedFolderFile(S, 01777, 0, kMember))
             ForSaver(S);
     },
     TOutcome::Refused, 0, false, std::nullopt, kPlanted},
    {"OwnFileInASharedFolder", [](TScene& S) { SharedFolderFile(S, 01777, 0, 0); },
     TOutcome::Written, 0, false, std::nullopt},
    {"FolderOwnersFileInASharedFolder",
     [](TScene& S) { SharedFolderFile(S, 01777, kMember, kMember); }, TOutcome::Written, 0, false,
     std::nullopt},
    // Shared with a group but not sticky: members may replace each other's files anyway.
    {"GroupFolderWithoutStickyBit", [](TScene& S) { SharedFolderFile(S, 0770, 0, kMember); },
     TOutcome::Written, 0, false, std::nullopt},
    {"FifoIsRefused",
     [](TScene& S) {
         ::mkfifo((S.Folder / "pipe").c_str(), 0644);
         S.Target = (S.Folder / "pipe").string();
     },
     TOutcome::Refused, 0, false, std::nullopt, "it is no regular file"},
    {"DeviceIsRefused",
     [](TScene& S) {
         if (::mknod((S.Folder / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
             S.Skip = std::string("no device can be made here: ") + std::strerror(errno);
         S.Target = (S.Folder / "null").string();
     },
     TOutcome::Refused, 0, false, std::nullopt, "it is no regular file"},
    {"FileWithSlashIsNoFolder",
     [](TScene& S) {
         MakeFile(S.Folder / "notes.txt", "old");
         S.Target = (S.Folder / "notes.txt").string() + "/";
     },
     TOutcome::Refused, ENOTDIR, false, std::nullopt},
    {"MissingNameWithDotMakesNothing",
     [](TScene& S) { S.Target = (S.Folder / "missing").string() + "/."; }, TOutcome::Refused,
     ENOENT, false, std::nullopt},
    {"WorkingFolderDeeperThanPathMax",
     [](TScene& S) {
         const std::vector<std::string> Parts(20, std::string(250, 'd'));
         EnterDeepFolder(S.Folder, Parts);
         MakeFile("out.txt", "old");
         S.Target = "out.txt";
         for (const std::string& Part : Parts)
             S.RealName += Part + "/";
         S.RealName += "out.txt";
     },
     TOutcome::Written, 0, false, std::nullopt},
};

// Runs the writer in a child whose only signal set-up is the program's own start-up code, under
// a file-size limit if asked, as the second user if the scene asks; gives the message, or a note
// how the child ended when it did not report.
inline std::string WriteInChild(const TWriter& Writer, const TScene& Scene, const std::string& Text,
                                bool SizeLimit) {
    int Pipe[2];
    if (::pipe(Pipe) != 0)
        return "no pipe";
    const pid_t Child = ::fork();
    if (Child == 0) {
        ::close(Pipe[0]);
        ::alarm(60); // a hanging writer fails the test instead of hanging it
        std::signal(SIGXFSZ, SIG_DFL);
        Writer.StartUp();
        if (SizeLimit) {
            rlimit Limit{};
            ::getrlimit(RLIMIT_FSIZE, &Limit);
            Limit.rlim_cur = 100;
            ::setrlimit(RLIMIT_FSIZE, &Limit);
        }
        const gid_t Groups[] = {kProject};
        if (Scene.AsSaver &&
            (::setgroups(1, Groups) != 0 || ::setresgid(kSaver, kSaver, kSaver) != 0 ||
             ::setresuid(kSaver, kSaver, kSaver) != 0))
            ::_exit(3);
        const std::string Message = Writer.Write(Scene.Target, Text);
        [[maybe_unused]] const ssize_t Sent = ::write(Pipe[1], Message.data(), Message.size());
        ::_exit(0);
    }
    ::close(Pipe[1]);
    std::string Message;
    char Buffer[4096];
    ssize_t N;
    while ((N = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0 || (N < 0 && errno == EINTR))
        if (N > 0)
            Message.append(Buffer, static_cast<size_t>(N));
    ::close(Pipe[0]);
    int Status = 0;
    while (::waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(Status))
        return "the writer was killed by signal " + std::to_string(WTERMSIG(Status));
    if (WEXITSTATUS(Status) != 0)
        return "the writer could not become the second user";
    return Message;
}

// The one step between the walk and the writing that a case asks for.
inline std::function<void()>& AfterWalkStep() {
    static std::function<void()> Step;
    return Step;
}

inline void RunAfterWalkStep() {
    AfterWalkStep()();
}

class WholeFileWriterTest : public ::testing::TestWithParam<std::tuple<TWriter, TCase>> {
protected:
    void SetUp() override {
        std::string Pattern = (fs::temp_directory_path() / "wholefile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(Pattern.data()), nullptr);
        // Canonical, so that a name in a message compares with the folder's real name.
        Folder = fs::canonical(Pattern);
        FOldUmask = ::umask(022);
        FWorkingFolder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    void TearDown() override {
        ::umask(FOldUmask);
        [[maybe_unused]] const int Back = ::fchdir(FWorkingFolder);
        ::close(FWorkingFolder);
        RemoveTree(Folder.string());
    }

    fs::path Folder;

private:
    mode_t FOldUmask = 0;
    int FWorkingFolder = -1;
};

TEST_P(WholeFileWriterTest, FollowsTheRule) {
    const auto& [Writer, Case] = GetParam();
    TScene Scene;
    Scene.Folder = Folder;
    Case.Arrange(Scene);
    if (!Scene.Skip.empty())
        GTEST_SKIP() << Scene.Skip;
    const std::string Text(5000, 'n');

    if (Scene.AfterWalk)
        Scene.AfterWalk();
    TSnapshot Expected = Snapshot(Folder.string());
    if (Scene.AfterWalk)
        Scene.AfterWalk();

    std::string Message;
    if (Case.SizeLimit || Scene.AsSaver) {
        Message = WriteInChild(Writer, Scene, Text, Case.SizeLimit);
    } else {
        if (Case.FailStep)
            Fail(*Case.FailStep);
        fileio::TWholeFileCalls Calls;
        if (Scene.AfterWalk) {
            AfterWalkStep() = Scene.AfterWalk;
            Calls.AfterWalk = RunAfterWalkStep;
            fileio::ReplaceWholeFileCalls(Calls);
        }
        Message = Writer.Write(Scene.Target, Text);
        RestoreCalls();
    }
    const TSnapshot After = Snapshot(Folder.string());

    if (Case.Outcome != TOutcome::Refused) {
        TEntry& Real = Expected[Scene.RealName];
        if (Real.Mode == 0) { // a new file: its mode is the writer's choice
            const auto Made = After.find(Scene.RealName);
            Real.Mode = Made == After.end() ? 0 : Made->second.Mode;
            Real.Group = Made == After.end() ? 0 : Made->second.Group;
        }
        Real.Data = Writer.Bytes(Text);
        if (Scene.NewOwner)
            Real.Owner = *Scene.NewOwner;
        if (Scene.NewMode)
            Real.Mode = *Scene.NewMode;
    }
    if (Case.Outcome == TOutcome::Written) {
        EXPECT_EQ(Message, "");
    } else {
        EXPECT_NE(Message.find(Scene.Target), std::string::npos) << Message;
        EXPECT_NE(Message.find(Case.Says ? Case.Says : std::strerror(Case.Error)),
                  std::string::npos)
            << Message;
        EXPECT_NE(Message.find(Scene.Named), std::string::npos) << Message;
    }
    EXPECT_TRUE(After == Expected) << "expected:\n"
                                   << Describe(Expected) << "found:\n"
                                   << Describe(After);
}

inline void PrintTo(const TWriter& Writer, std::ostream* Out) {
    *Out << Writer.Name;
}
inline void PrintTo(const TCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

inline std::string CaseName(const ::testing::TestParamInfo<std::tuple<TWriter, TCase>>& Info) {
    return std::string(std::get<0>(Info.param).Name) + "_" + std::get<1>(Info.param).Name;
}

} // namespace wholefiletest

#define INSTANTIATE_WHOLE_FILE_WRITER_CASES(Prefix, Writers)                                       \
    namespace wholefiletest {                                                                      \
    INSTANTIATE_TEST_SUITE_P(Prefix, WholeFileWriterTest,                                          \
                             ::testing::Combine(::testing::ValuesIn(Writers),                      \
                                                ::testing::ValuesIn(kCases)),                      \
                             CaseName);                                                            \
    }
