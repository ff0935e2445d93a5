// The folder that holds the single-instance socket and its lock. Another user of the machine must
// not be able to plant, replace or listen on them there: the folder is one the user owns, with
// mode 0700, and no symbolic link.
#pragma once

#include <string>
#include <sys/types.h>

namespace varnos {

// Why Path is no private folder of the user Uid (it is missing, a symbolic link, no folder,
// owned by someone else, or open to others); empty when it is one.
std::string CheckPrivateFolder(const std::string& Path, uid_t Uid);

// RuntimeDir (the value of XDG_RUNTIME_DIR, may be null) when it is a private folder of Uid;
// otherwise the folder "varnostelica-<Uid>" in TempBase, made with mode 0700 when missing. Empty,
// with Error telling why, when that folder is not private (another user may have made it).
std::string FindInstanceFolder(const char* RuntimeDir, const std::string& TempBase, uid_t Uid,
                               std::string& Error);

} // namespace varnos
