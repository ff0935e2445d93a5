// Following a file name's symbolic links the way a careful kernel does (protected_symlinks): a
// link is followed only when it belongs to this user or to root, so a link that another user
// planted in a shared folder can never redirect a write of ours to a file of their choosing.
#pragma once

#include <string>

namespace fileio {

// Resolves every link in FileName, in its folders as well as at its end, into Real: an absolute
// name without links, "." or "..". A missing last part is no error (a file about to be made).
// Returns 0, or the errno of the failing step; EACCES with RefusedLink set for a link of
// another user, ELOOP for too many links.
int FollowOwnLinks(const std::string& FileName, std::string& Real, std::string& RefusedLink);

} // namespace fileio
