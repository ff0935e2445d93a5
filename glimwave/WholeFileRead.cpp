/*
 * Reads a regular file of at most maxBytes through fileio::ReadRegularFile. Each outcome other
 * than a read becomes a user message naming the path; after a read, the message stays empty.
 */
#include "glimwave/WholeFileRead.h"

#include "fileio/RegularFile.h"

#include <cstring>

namespace glimwave {

WholeFileContent ReadWholeFile(const std::string& path, std::size_t maxBytes) {
    using State = fileio::TRegularFileContent::TState;
    fileio::TRegularFileContent file = fileio::ReadRegularFile(path, maxBytes);
    WholeFileContent result;
    switch (file.State) {
    case State::Read:
        result.bytes = std::move(file.Bytes);
        break;
    case State::Failed:
        // file.Error becomes the system's text for that error number.
        result.error = "Cannot open file \"" + path + "\". " + std::strerror(file.Error);
        break;
    case State::NotRegular:
        result.error = "Cannot open file \"" + path + "\": it is no regular file";
        break;
    case State::TooLarge:
        result.error = "Cannot read file \"" + path + "\": it is larger than " +
                       std::to_string(maxBytes) + " bytes";
        break;
    }
    return result;
}

} // namespace glimwave
