// Writing a file whole or not at all.
//
// The name is walked by descriptors (fileio/OwnLinks.h): the user's own links and root's are
// followed, another user's link is refused, and everything after the walk happens inside the
// folder that was checked, so that exchanging a folder on the way for a link redirects nothing.
// Only a missing name or a regular file is written: a device, a FIFO or a socket at the name is
// refused and left as it was. A file the user may not write, or one without any write bit, is
// refused even for root, and so is a file of a third user (neither the writer nor the folder's
// owner) in a folder that others may write and only owners delete from, such as /tmp: its owner
// may have planted it there to receive what is written. The content goes to a new temporary file
// beside the real file, created with O_EXCL and O_NOFOLLOW under an unpredictable name; it takes
// over what the old file hands on (fileio/OldFile.h) without being more open than the old file
// at any moment; every write, the fsync and the close are checked, and only then is it renamed
// over the real file and the folder synced, so the rename itself survives a power loss. On any
// failure before the rename, an exception included, the target stays as it was and the temporary
// file is closed and removed. Every writer of a user's file goes through here.
#pragma once

#include "fileio/OwnLinks.h"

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
    // The name holds something other than a regular file.
    bool NotRegular = false;
    // The file at the name belongs to a third user in a shared folder such as /tmp.
    bool PlantedInSharedFolder = false;
    // The old file's group, which the new file could not be given.
    std::string LostGroup;

    bool Failed() const { return Error != 0; }
    // The system's reason for the user, naming a refused link or a group that cannot be kept.
    std::string Reason() const;
};

// Writes Content to FileName whole or not at all. An existing file keeps its group, mode,
// "user." attributes and access ACL, and for root also its owner; a new file gets NewFileMode
// less the umask. Folders: whether missing folders on the way are made.
TWholeFileResult TryWriteFileAtomic(const std::string& FileName, std::string_view Content,
                                    mode_t NewFileMode = 0666,
                                    TFolders Folders = TFolders::Existing) noexcept;

enum class TNewFile {
    Exclusive, // an existing file at the name is kept: EEXIST
    Replace,   // an existing regular file is replaced
};

// Makes a new file holding Content, by the same walk and with the same checks, which takes over
// nothing of an old one: mode NewFileMode less the umask, the user's owner and group. Exclusive:
// linked into place, so of two writers racing for the name exactly one succeeds.
TWholeFileResult TryCreateNewFile(const std::string& FileName, std::string_view Content,
                                  mode_t NewFileMode, TNewFile How, TFolders Folders) noexcept;

// The system calls the writer makes on the temporary file and on its folder, a step between
// the walk and the first change in the folder, and one before each change of the temporary
// file's attributes, owner or mode and before it is put in place. Tests replace them to make one
// step fail, to change the folders under the writer or to look at the temporary file as another
// user; the programs never do.
struct TWholeFileCalls {
    ssize_t (*Write)(int, const void*, size_t) = ::write;
    int (*Sync)(int) = ::fsync;
    int (*Close)(int) = ::close;
    int (*SyncFolder)(int) = ::fsync;
    void (*AfterWalk)() = nullptr;
    void (*BeforeChange)() = nullptr;
};

// Puts Calls in place and gives back the ones used before.
TWholeFileCalls ReplaceWholeFileCalls(const TWholeFileCalls& Calls) noexcept;

} // namespace fileio
