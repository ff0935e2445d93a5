#include "fileio/WholeFile.h"

#include "fileio/Descriptor.h"
#include "fileio/OldFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>

namespace fileio {

namespace {

TWholeFileCalls Calls;

// Long enough that a name cannot be guessed and planted in time.
constexpr size_t kRandomChars = 12;
// Keeps "." + name + "." + random + "~" within the file system's 255-byte limit.
constexpr size_t kMaxBaseName = 200;
constexpr int kCreateAttempts = 16;

int RandomText(std::string& Out) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kRandomChars];
    size_t done = 0;
    while (done < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + done, sizeof bytes - done, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    for (const unsigned char b : bytes) {
        Out += kAlphabet[b % (sizeof kAlphabet - 1)];
    }
    return 0;
}

// A hidden name for the folder of the target: ".<name>.<random>~".
int TemporaryName(const std::string& BaseName, std::string& Out) {
    Out = '.';
    Out.append(BaseName, 0, kMaxBaseName);
    Out += '.';
    if (const int error = RandomText(Out); error != 0) {
        return error;
    }
    Out += '~';
    return 0;
}

int WriteAll(int Fd, std::string_view Content) {
    size_t done = 0;
    while (done < Content.size()) {
        const ssize_t n = Calls.Write(Fd, Content.data() + done, Content.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return EIO;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

// The temporary file from its creation on: closed and removed on every way out, a thrown
// exception included, unless it was renamed into place.
class TTemporaryFile {
public:
    explicit TTemporaryFile(int Folder) : FFolder(Folder) {}
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;
    ~TTemporaryFile() {
        FFd.Reset();
        Remove();
    }

    int Create(const std::string& BaseName, mode_t Mode) {
        for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
            std::string name;
            if (const int error = TemporaryName(BaseName, name); error != 0) {
                return error;
            }
            FFd.Reset(::openat(FFolder, name.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, Mode));
            if (FFd.Valid()) {
                FName = std::move(name);
                return 0;
            }
            if (errno != EEXIST) {
                return errno;
            }
        }
        return EEXIST;
    }

    int Fd() const { return FFd.Get(); }

    // The checked close; the descriptor is gone whatever it says.
    int Close() { return Calls.Close(FFd.Release()) == 0 ? 0 : errno; }

    int RenameTo(const char* BaseName) {
        if (::renameat(FFolder, FName.c_str(), FFolder, BaseName) != 0) {
            return errno;
        }
        FName.clear();
        return 0;
    }

    // link() never replaces: a file that appeared at the name meanwhile stays.
    int LinkTo(const char* BaseName) const {
        return ::linkat(FFolder, FName.c_str(), FFolder, BaseName, 0) == 0 ? 0 : errno;
    }

    void Remove() {
        if (!FName.empty()) {
            ::unlinkat(FFolder, FName.c_str(), 0);
            FName.clear();
        }
    }

private:
    int FFolder;
    TDescriptor FFd;
    std::string FName; // while the file is there under it
};

void BeforeChange() {
    if (Calls.BeforeChange != nullptr) {
        Calls.BeforeChange();
    }
}

// Writes, checks and closes the temporary file; it takes over what Old hands on, if given.
int FillTemporary(TTemporaryFile& File, std::string_view Content, const TOldFile* Old,
                  std::string& LostGroup) {
    int error = WriteAll(File.Fd(), Content);
    if (error == 0 && Old != nullptr && Old->Exists) {
        error = TakeOver(File.Fd(), *Old, LostGroup, BeforeChange);
    }
    // A full disk or a quota may show only here.
    if (error == 0 && Calls.Sync(File.Fd()) != 0) {
        error = errno;
    }
    if (const int closed = File.Close(); error == 0) {
        error = closed;
    }
    return error;
}

// Without this the rename may be lost in a power failure after the save was reported. A folder
// the user may not read (a drop folder) cannot be opened to be synced, and a file system that
// cannot sync a folder says EINVAL; there is nothing more to do there.
int SyncFolder(int Folder) {
    const TDescriptor Fd(::openat(Folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!Fd.Valid()) {
        return errno == EACCES ? 0 : errno;
    }
    if (Calls.SyncFolder(Fd.Get()) != 0 && errno != EINVAL) {
        return errno;
    }
    return 0;
}

int Walk(const std::string& FileName, TFolders Folders, TFolderWalk& Found,
         TWholeFileResult& Result) {
    Result.Error = WalkToFolder(FileName, Folders, Found);
    Result.RefusedLink = Found.RefusedLink;
    if (Result.Error == 0 && Calls.AfterWalk != nullptr) {
        Calls.AfterWalk();
    }
    return Result.Error;
}

int Inspect(int Folder, const std::string& BaseName, TOldFile& Old, TWholeFileResult& Result) {
    Result.Error = InspectOldFile(Folder, BaseName, Old);
    Result.NotRegular = Old.NotRegular;
    Result.PlantedInSharedFolder = Old.PlantedInSharedFolder;
    return Result.Error;
}

int Create(TTemporaryFile& File, const std::string& BaseName, mode_t Mode,
           TWholeFileResult& Result) {
    Result.Error = File.Create(BaseName, Mode);
    Result.AtCreate = Result.Error != 0;
    return Result.Error;
}

enum class TPlacing {
    TakeOver,  // renamed over the old file, taking over what it hands on
    Replace,   // renamed over the old file, taking over nothing
    Exclusive, // linked into place, never over an existing file
};

TWholeFileResult PlaceFile(const std::string& FileName, std::string_view Content,
                           mode_t NewFileMode, TPlacing How, TFolders Folders) {
    TWholeFileResult result;
    TFolderWalk found;
    TOldFile old;
    const bool takeOver = How == TPlacing::TakeOver;
    const bool exclusive = How == TPlacing::Exclusive;
    if (Walk(FileName, Folders, found, result) != 0 ||
        (!exclusive && Inspect(found.Folder.Get(), found.BaseName, old, result) != 0)) {
        return result;
    }
    TTemporaryFile temporary(found.Folder.Get());
    // Private until complete when it takes over an existing file's mode.
    if (Create(temporary, found.BaseName, takeOver && old.Exists ? 0600 : NewFileMode, result) !=
        0) {
        return result;
    }
    result.Error = FillTemporary(temporary, Content, takeOver ? &old : nullptr, result.LostGroup);
    if (result.Error == 0) {
        BeforeChange();
        const char* base = found.BaseName.c_str();
        result.Error = exclusive ? temporary.LinkTo(base) : temporary.RenameTo(base);
    }
    temporary.Remove();
    if (result.Error == 0) {
        result.Error = SyncFolder(found.Folder.Get());
    }
    return result;
}

TWholeFileResult GuardedPlaceFile(const std::string& FileName, std::string_view Content,
                                  mode_t NewFileMode, TPlacing How, TFolders Folders) noexcept {
    try {
        return PlaceFile(FileName, Content, NewFileMode, How, Folders);
    } catch (const std::bad_alloc&) {
        TWholeFileResult result;
        result.Error = ENOMEM;
        return result;
    }
}

} // namespace

std::string TWholeFileResult::Reason() const {
    if (NotRegular) {
        return "it is no regular file";
    }
    if (PlantedInSharedFolder) {
        return "it belongs to another user in a shared folder";
    }
    std::string reason = std::strerror(Error);
    if (!RefusedLink.empty()) {
        reason += " (\"" + RefusedLink + "\" is a symbolic link of another user)";
    }
    if (!LostGroup.empty()) {
        reason += " (the file's group \"" + LostGroup + "\" is not one of this user's groups)";
    }
    return reason;
}

TWholeFileResult TryWriteFileAtomic(const std::string& FileName, std::string_view Content,
                                    mode_t NewFileMode, TFolders Folders) noexcept {
    return GuardedPlaceFile(FileName, Content, NewFileMode, TPlacing::TakeOver, Folders);
}

TWholeFileResult TryCreateNewFile(const std::string& FileName, std::string_view Content,
                                  mode_t NewFileMode, TNewFile How, TFolders Folders) noexcept {
    return GuardedPlaceFile(FileName, Content, NewFileMode,
                            How == TNewFile::Exclusive ? TPlacing::Exclusive : TPlacing::Replace,
                            Folders);
}

TWholeFileCalls ReplaceWholeFileCalls(const TWholeFileCalls& NewCalls) noexcept {
    const TWholeFileCalls old = Calls;
    Calls = NewCalls;
    return old;
}

} // namespace fileio
