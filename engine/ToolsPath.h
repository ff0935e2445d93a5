// Where the AVR tool set and its part description files are.
#pragma once

#include <string>

namespace varnos {

// The tool set folder: $AVR_TOOLS_PATH, or "/usr/share/avrtools/" when it is unset or empty;
// always ending with "/". Read at every call.
std::string GetAVRToolsPath();

// GetAVRToolsPath() + "PartDescriptionFiles/".
std::string GetPartDescriptionPath();

// The part description file of a device: GetPartDescriptionPath() + DeviceName + ".xml", or,
// when no file of exactly that name exists, the file of the folder whose name matches it
// without regard to letter case (the folder may hold "atmega8.xml" for "ATmega8"). When none
// matches, the exact name is returned (a file that does not exist).
std::string FindPartDescriptionFile(const std::string& DeviceName);

} // namespace varnos
