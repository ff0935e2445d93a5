#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>

namespace glimwave {

// Writes bytes to path whole or not at all. A symbolic link is followed to the file it names
// when every link on the way belongs to this user or to root; a link of anyone else is refused.
// A file the user may not write, or one without any write bit, is refused even for root. The
// bytes go to a new temporary file beside the real file (random name, O_EXCL, O_NOFOLLOW); every
// write, the flush to disk and the close are checked, then it is renamed over the real file and
// the folder is flushed. The user's own file keeps its mode and group; a new one gets the umask's
// default. Returns an empty text, or the message for the user naming the file and the reason
// ("Cannot create file ..." or "Cannot write file ..."); the target is then as it was and no
// temporary file is left.
std::string SaveWholeFile(const std::string& path, std::string_view bytes);

// The system calls the writer makes on the temporary file and on its folder. Tests replace them
// to make one step fail; the program never does.
struct WholeFileCalls {
    ssize_t (*write)(int, const void*, size_t) = ::write;
    int (*sync)(int) = ::fsync;
    int (*close)(int) = ::close;
    int (*syncFolder)(int) = ::fsync;
};

// Puts calls in place and gives back the ones used before.
WholeFileCalls ReplaceWholeFileCalls(const WholeFileCalls& calls);

} // namespace glimwave
