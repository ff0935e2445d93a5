// Finding the folder a file name leads to, the way a careful kernel does (protected_symlinks),
// and holding on to it: the name is walked one part at a time with descriptors, from the root or
// from the working folder, never by a name resolved again later. A symbolic link is followed
// only when it belongs to this user or to root, so a link that another user planted in a shared
// folder can never redirect a write of ours; and since every later step works through the
// descriptor of the folder that was checked, exchanging a folder on the way for a link after the
// walk redirects nothing either.
#pragma once

#include "fileio/Descriptor.h"

#include <string>
#include <sys/types.h>

namespace fileio {

struct TFolderWalk {
    // The folder that holds the last part (O_PATH: usable in the *at calls, readable or not).
    TDescriptor Folder;
    // The last part as it is in Folder: no link of the user's (those were followed), never "."
    // or ".."; it may be missing (a file about to be made).
    std::string BaseName;
    // The link of another user that was refused, as the walk reached it.
    std::string RefusedLink;
};

enum class TFolders {
    Existing, // a missing folder on the way is ENOENT
    Make,     // a missing folder on the way is made (mode 0777 less the umask) and walked into
};

// Walks FileName. Returns 0, or the errno of the failing step: EACCES with RefusedLink set for a
// link of another user, ELOOP for too many links, ENOTDIR for a file used as a folder (also
// "file/" and "file/."), EISDIR when the name ends in a folder.
int WalkToFolder(const std::string& FileName, TFolders Folders, TFolderWalk& Walk);

} // namespace fileio
