// The engine's side of "write a file whole or not at all" (see fileio/WholeFile.h): a failure
// becomes the engine's Exception.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace varnos {

// As fileio::TryWriteFileAtomic; a failure raises Exception
// "Error: can not write file "<FileName>": <the reason>".
void WriteFileAtomic(const std::string& FileName, std::string_view Content,
                     mode_t NewFileMode = 0666);

} // namespace varnos
