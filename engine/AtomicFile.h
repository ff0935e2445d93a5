// Writing a file whole or not at all.
//
// The content goes to a new temporary file in the target's folder, created with O_EXCL and
// O_NOFOLLOW under an unpredictable name (a link or file planted by someone else is never
// written through), every write, the fsync and the close are checked, and only then is the
// temporary file renamed over the target. On any failure the target stays as it was and the
// temporary file is removed. Every engine writer of a user's file goes through here.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace varnos {

// Writes Content to FileName whole or not at all. The new file keeps the mode bits of the file
// it replaces when that is a regular file of this user (a file of someone else, or a link, gives
// no mode); otherwise it gets NewFileMode less the umask. A symbolic link at FileName is
// replaced, not followed. Returns 0, or the errno of the step that failed.
int TryWriteFileAtomic(const std::string& FileName, std::string_view Content,
                       mode_t NewFileMode = 0666) noexcept;

// As TryWriteFileAtomic; a failure raises Exception
// "Error: can not write file "<FileName>": <the system's reason>".
void WriteFileAtomic(const std::string& FileName, std::string_view Content,
                     mode_t NewFileMode = 0666);

} // namespace varnos
