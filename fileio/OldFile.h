// What the file that a write replaces hands on to the new one: its owner (only root can keep
// that), group, mode, the user's extended attributes ("user.") and its access ACL. Whatever
// cannot be handed on is refused rather than dropped or widened.
#pragma once

#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace fileio {

struct TOldFile {
    bool Exists = false;
    // Something other than a regular file is at the name: it is never replaced.
    bool NotRegular = false;
    struct stat Status {};
    // Name and value of every attribute that carries over.
    std::vector<std::pair<std::string, std::string>> Attributes;
    bool HasAccessAcl = false;
};

// Looks at BaseName in Folder: missing is no error. Returns 0 or the errno that refuses the
// write: ELOOP for a link (the walk followed it a moment ago: someone changes the folder), EISDIR
// for a folder, EACCES for a file the user may not write or one without any write bit (renaming
// over it would succeed, also for root), or the error of reading its attributes.
int InspectOldFile(int Folder, const std::string& BaseName, TOldFile& Old);

// Gives the new file Fd what Old hands on. Owner and group first: that may clear set-id bits,
// which the mode then restores; the user's attributes before the mode, which may deny the
// writer setting them; the ACL last, replacing one inherited from the folder. A writer other than
// root that replaces another user's file gives the new one no set-id bits. Returns 0 or the errno;
// Group is then set when the old group could not be kept.
int TakeOver(int Fd, const TOldFile& Old, std::string& Group);

} // namespace fileio
