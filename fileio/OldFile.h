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
    // It belongs to a third user in a folder that others may write and only owners delete from
    // (like /tmp): someone may have planted it there to receive what we write.
    bool PlantedInSharedFolder = false;
    struct stat Status {};
    // Name and value of every attribute that carries over.
    std::vector<std::pair<std::string, std::string>> Attributes;
};

// Looks at BaseName in Folder: missing is no error. Returns 0 or the errno that refuses the
// write: ELOOP for a link (the walk followed it a moment ago: someone changes the folder), EISDIR
// for a folder, EPERM for a file planted in a shared folder, EACCES for a file the user may not
// write or one without any write bit (renaming over it would succeed, also for root), or the
// error of reading its attributes.
int InspectOldFile(int Folder, const std::string& BaseName, TOldFile& Old);

// Gives the new file Fd, still private to the writer (0600), what Old hands on, so that at no
// step does it give anyone more than the old file did: the user's attributes first, while the
// writer may still write it; then the access ACL (the old one with its group class and others
// shut, or none in place of one inherited from the folder) and the old owner's bits alone; then
// owner and group; the full mode last, which opens the group class and others as far as the old
// file did and restores set-id bits that the change of owner would clear. A writer other than
// root that replaces another user's file gives the new one no set-id bits. BeforeChange is called
// before each change. Returns 0 or the errno; Group is then set when the old group could not be
// kept.
int TakeOver(int Fd, const TOldFile& Old, std::string& Group, void (*BeforeChange)());

} // namespace fileio
