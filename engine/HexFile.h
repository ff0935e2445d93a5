// Intel HEX files: reading a FLASH or EEPROM image into segments, writing segments back.
//
// The reader understands data, end-of-file, extended segment and extended linear address records
// and passes over the other kinds; it cuts the image into whole pages without the runs of erased
// bytes ($FF) between them. The writer writes data, extended linear address and end-of-file
// records, always through a temporary file so that a failure never leaves a half-written target.
#pragma once

#include "engine/VarnosIntf.h"

#include <cstdint>
#include <string>

namespace varnos {

// Reads FileName into Data (emptied first). MaxSize is the size of the target memory: no segment
// may end beyond it. Align above 1 is the page size: segments then start and end on page
// boundaries. SplitFF cuts the image at runs of $FF; without it the image is one segment from
// address 0. Raises Exception with the system's messages; Data is empty after a failure. The file
// is read in chunks; memory stays bounded by MaxSize (and a few MiB), whatever it holds.
void LoadHexFile(TPrgData& Data, const std::string& FileName, int32_t MaxSize, int32_t Align,
                 bool SplitFF);

// As LoadHexFile, for file content already in memory; FileName only names it in messages.
void LoadHexText(TPrgData& Data, const std::string& Text, const std::string& FileName,
                 int32_t MaxSize, int32_t Align, bool SplitFF);

// Writes Data to FileName. An empty list does nothing; a list whose segments are all empty
// deletes FileName. Raises Exception when the file can not be written; the target is then as it
// was.
void SaveHexFile(const TPrgData& Data, const std::string& FileName);

// The records SaveHexFile writes, as text; empty when no segment holds a byte.
std::string HexFileText(const TPrgData& Data);

} // namespace varnos
