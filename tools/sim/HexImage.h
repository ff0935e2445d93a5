#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bootsim {

// Intel HEX for the device's memories: the whole memory as one image, erased bytes ($FF)
// left out in rows of 16.

// The image as Intel HEX text (data, extended linear address and end-of-file records, CR LF).
std::string toIntelHex(const std::vector<uint8_t>& memory);

// Writes toIntelHex(memory) to path through a temporary file and a rename, so a reader never
// sees half a file. False with a message in error on failure.
bool writeIntelHexFile(const std::string& path, const std::vector<uint8_t>& memory,
                       std::string& error);

// Lays the records of Intel HEX text over memory (record types 00, 01, 02, 04; others are
// passed over). False with a message in error for a damaged record or data beyond the memory;
// memory is then unchanged.
bool loadIntelHex(const std::string& text, std::vector<uint8_t>& memory, std::string& error);
bool loadIntelHexFile(const std::string& path, std::vector<uint8_t>& memory, std::string& error);

} // namespace bootsim
