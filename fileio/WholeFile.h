// Writing a file whole or not at all.
//
// A target that is a symbolic link is followed to the file it names, provided every link on the
// way belongs to this user or to root; a link of anyone else (planted in a shared folder) is
// refused, never followed and never replaced. A file the user may not write, or one without any
// write bit, is refused even for root. The content goes to a new temporary file beside the real
// file, created with O_EXCL and O_NOFOLLOW under an unpredictable name; every write, the fsync
// and the close are checked, and only then is the temporary file renamed over the real file and
// the folder synced, so the rename itself survives a power loss. On any failure before the
// rename the target stays as it was and the temporary file is removed. Every writer of a user's
// file goes through here.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>

namespace fileio {

struct TWholeFileResult {
    // 0, or the errno of the step that failed.
    int Error = 0;
    // The symbolic link of another user that was refused, when that was the failure.
    std::string RefusedLink;
    // The failure was the creation of the temporary file.
    bool AtCreate = false;

    bool Failed() const { return Error != 0; }
    // The system's reason for the user, naming a refused link.
    std::string Reason() const;
};

// Writes Content to FileName whole or not at all. The user's own existing file keeps its mode
// bits and its group; a new file, or one that belonged to someone else, gets NewFileMode less the
// umask.
TWholeFileResult TryWriteFileAtomic(const std::string& FileName, std::string_view Content,
                                    mode_t NewFileMode = 0666) noexcept;

// The system calls the writer makes on the temporary file and on its folder. Tests replace them
// to make one step fail; the programs never do.
struct TWholeFileCalls {
    ssize_t (*Write)(int, const void*, size_t) = ::write;
    int (*Sync)(int) = ::fsync;
    int (*Close)(int) = ::close;
    int (*SyncFolder)(int) = ::fsync;
};

// Puts Calls in place and gives back the ones used before.
TWholeFileCalls ReplaceWholeFileCalls(const TWholeFileCalls& Calls) noexcept;

} // namespace fileio
