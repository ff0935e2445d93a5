/*
 * Locates the tool set folder and the part description file of a device. The folder is read from
 * the environment at each call. The file lookup tries the exact name first, then scans the folder
 * for a name that matches ignoring letter case.
 */
#include "engine/ToolsPath.h"

#include "engine/AsciiCase.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace varnos {

std::string GetAVRToolsPath() {
    const char* Value = std::getenv("AVR_TOOLS_PATH");
    std::string Path = (Value != nullptr && *Value != '\0') ? Value : "/usr/share/avrtools/";
    // Path is never empty at this point, so back() is valid.
    if (Path.back() != '/') {
        Path += '/';
    }
    return Path;
}

std::string GetPartDescriptionPath() {
    return GetAVRToolsPath() + "PartDescriptionFiles/";
}

std::string FindPartDescriptionFile(const std::string& DeviceName) {
    namespace fs = std::filesystem;
    const std::string Folder = GetPartDescriptionPath();
    const std::string Wanted = DeviceName + ".xml";
    const std::string Exact = Folder + Wanted;
    std::error_code Ec;
    if (fs::is_regular_file(Exact, Ec)) {
        return Exact;
    }
    // A name with a folder separator could only lead outside the folder.
    if (Wanted.find('/') != std::string::npos) {
        return Exact;
    }
    // A missing or unreadable folder sets Ec, which ends the scan without raising.
    for (fs::directory_iterator It(Folder, Ec), End; !Ec && It != End; It.increment(Ec)) {
        const std::string Name = It->path().filename().string();
        if (EqualsIgnoringCase(Name, Wanted)) {
            return Folder + Name;
        }
    }
    return Exact;
}

} // namespace varnos
