#include "glimwave/WholeFile.h"

#include "fileio/WholeFile.h"

namespace glimwave {

std::string SaveWholeFile(const std::string& path, std::string_view bytes) {
    // Plain POSIX rather than QSaveFile: Qt 6.4's commit() does not check the flush to disk nor
    // the close, so a write failing only there would still be renamed over the user's file.
    const fileio::TWholeFileResult result = fileio::TryWriteFileAtomic(path, bytes);
    if (!result.Failed())
        return {};
    return std::string(result.AtCreate ? "Cannot create file" : "Cannot write file") + " \"" +
           path + "\". " + result.Reason();
}

} // namespace glimwave
