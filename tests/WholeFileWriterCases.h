// The cases every whole-file writer of both programs must pass, run against each writer through a
// small adapter. Include this header in one source of a test executable, define the adapters
// there and instantiate the suite:
//
//   INSTANTIATE_WHOLE_FILE_WRITER_CASES(Engine, kWriters);
//
// Each case lays out a few files in a fresh folder, lets the writer save, and compares the whole
// folder (types, contents, link targets, modes, owners, groups) with what it must hold after:
// the same as before with only the real file's content new, or exactly as before on a refusal.
// A temporary file left behind, a link replaced, a mode or group lost all show as a difference.
#pragma once

#include "fileio/WholeFile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// What a folder holds, entry by entry, as lstat and the contents show it.
struct TEntry {
    mode_t Mode = 0; // type and permission bits
    uid_t Owner = 0;
    gid_t Group = 0;
    std::string Data; // a file's content or a link's target
    bool operator==(const TEntry&) const = default;
};
using TSnapshot = std::map<std::string, TEntry>;

inline std::string ReadAll(const fs::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), {}};
}

inline TSnapshot Snapshot(const fs::path& Folder) {
    TSnapshot Result;
    for (const auto& Item : fs::recursive_directory_iterator(Folder)) {
        struct stat Status {};
        ::lstat(Item.path().c_str(), &Status);
        TEntry Entry{Status.st_mode, Status.st_uid, Status.st_gid, {}};
        if (S_ISLNK(Status.st_mode))
            Entry.Data = fs::read_symlink(Item.path()).string();
        else if (S_ISREG(Status.st_mode))
            Entry.Data = ReadAll(Item.path());
        Result[Item.path().lexically_relative(Folder).string()] = Entry;
    }
    return Result;
}

inline std::string Describe(const TSnapshot& Files) {
    std::string Text;
    for (const auto& [Name, Entry] : Files) {
        char Line[64];
        std::snprintf(Line, sizeof Line, " %06o %u:%u ", static_cast<unsigned>(Entry.Mode),
                      static_cast<unsigned>(Entry.Owner), static_cast<unsigned>(Entry.Group));
        Text += Name + Line + std::to_string(Entry.Data.size()) + " bytes\n";
    }
    return Text;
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
};

inline void MakeFile(const fs::path& Path, const std::string& Text, mode_t Mode = 0644) {
    std::ofstream(Path, std::ios::binary) << Text;
    ::chmod(Path.c_str(), Mode);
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

struct TCase {
    const char* Name;
    void (*Arrange)(TScene&);
    TOutcome Outcome;
    int Error;                     // the reason the message names, unless Written
    bool SizeLimit;                // written by a child under ulimit -f with SIGXFSZ at default
    std::optional<TStep> FailStep; // made to fail through the writer's seam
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
};

// Runs the writer in a child whose only signal set-up is the program's own start-up code, under
// a file-size limit; gives the message, or a note how the child ended when it did not report.
inline std::string WriteInLimitedChild(const TWriter& Writer, const std::string& Path,
                                       const std::string& Text) {
    int Pipe[2];
    if (::pipe(Pipe) != 0)
        return "no pipe";
    const pid_t Child = ::fork();
    if (Child == 0) {
        ::close(Pipe[0]);
        ::alarm(60); // a hanging writer fails the test instead of hanging it
        std::signal(SIGXFSZ, SIG_DFL);
        Writer.StartUp();
        rlimit Limit{};
        ::getrlimit(RLIMIT_FSIZE, &Limit);
        Limit.rlim_cur = 100;
        ::setrlimit(RLIMIT_FSIZE, &Limit);
        const std::string Message = Writer.Write(Path, Text);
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
    return Message;
}

class WholeFileWriterTest : public ::testing::TestWithParam<std::tuple<TWriter, TCase>> {
protected:
    void SetUp() override {
        std::string Pattern = (fs::temp_directory_path() / "wholefile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(Pattern.data()), nullptr);
        // Canonical, so that a name in a message compares with the folder's real name.
        Folder = fs::canonical(Pattern);
        FOldUmask = ::umask(022);
    }
    void TearDown() override {
        ::umask(FOldUmask);
        std::error_code Ignored;
        fs::remove_all(Folder, Ignored);
    }

    fs::path Folder;

private:
    mode_t FOldUmask = 0;
};

TEST_P(WholeFileWriterTest, FollowsTheRule) {
    const auto& [Writer, Case] = GetParam();
    TScene Scene;
    Scene.Folder = Folder;
    Case.Arrange(Scene);
    if (!Scene.Skip.empty())
        GTEST_SKIP() << Scene.Skip;
    const std::string Text(5000, 'n');

    TSnapshot Expected = Snapshot(Folder);
    if (Case.Outcome != TOutcome::Refused)
        Expected[Scene.RealName].Data = Writer.Bytes(Text);

    std::string Message;
    if (Case.SizeLimit) {
        Message = WriteInLimitedChild(Writer, Scene.Target, Text);
    } else {
        if (Case.FailStep)
            Fail(*Case.FailStep);
        Message = Writer.Write(Scene.Target, Text);
        RestoreCalls();
    }

    if (Case.Outcome == TOutcome::Written) {
        EXPECT_EQ(Message, "");
    } else {
        EXPECT_NE(Message.find(Scene.Target), std::string::npos) << Message;
        EXPECT_NE(Message.find(std::strerror(Case.Error)), std::string::npos) << Message;
        EXPECT_NE(Message.find(Scene.Named), std::string::npos) << Message;
    }
    const TSnapshot After = Snapshot(Folder);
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
