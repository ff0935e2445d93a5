/*
 * Turns a failed fileio::TryWriteFileAtomic into the engine's Exception, whose message names the
 * file and the reason it gave.
 */
#include "engine/AtomicFile.h"

#include "engine/VarnosIntf.h"
#include "fileio/WholeFile.h"

namespace varnos {

void WriteFileAtomic(const std::string& FileName, std::string_view Content, mode_t NewFileMode) {
    if (const fileio::TWholeFileResult Result =
            fileio::TryWriteFileAtomic(FileName, Content, NewFileMode);
        Result.Failed())
        throw Exception("Error: can not write file \"" + FileName + "\": " + Result.Reason());
}

} // namespace varnos
