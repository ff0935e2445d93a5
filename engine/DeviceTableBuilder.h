// Builds the device table file from the part description files of the AVR tool set.
#pragma once

#include <optional>
#include <string>
#include <vector>

class TxdataNode;

namespace varnos {

// The table line of one loaded part description document, or nothing when the part has no
// FLASH page size above 0. Raises when a signature value is not a number, or when a size is
// none an AVR device has (CheckDeviceSizes).
std::optional<std::string> DeviceTableLine(TxdataNode& Document);

// Every "*.xml" entry of Folder (extension in any letter case) that loads and has a page
// size gives one line; files that fail are skipped. The header comes first, the lines follow
// sorted without regard to letter case. A missing folder gives the header alone.
std::vector<std::string> BuildDeviceTableLines(const std::string& Folder);

// Writes Lines, each ended by CR LF, to FileName: into a new file beside it that then replaces
// FileName, so a failure never leaves a half-written table. Creates the folder when missing.
// Raises std::runtime_error "Cannot create file ..." when it cannot write.
void WriteDeviceTableFile(const std::string& FileName, const std::vector<std::string>& Lines);

// The table from GetPartDescriptionPath(), written to FileName.
void BuildDeviceTable(const std::string& FileName);

// What to tell the user when the table file FileName lists no device: a table built without
// part description files stays so, since it is never rebuilt while it exists. Names the file and
// the folder the builder reads, and what to do.
std::string NoDevicesNotice(const std::string& FileName);

} // namespace varnos
