/*
 * Tests the Intel HEX writer and reader of the simulator. It covers toIntelHex output for sparse
 * memory, a round trip across the 64 KiB boundary, refusal of damaged input without touching
 * memory, and whole-file writing through writeIntelHexFile.
 */
#include "tools/sim/HexImage.h"

#include "tests/engine/TempFolder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace bootsim;

namespace {

TEST(SimHexImage, WritesOnlyRowsThatHoldData) {
    // Rows of 16 bytes that are all 0xFF are left out. The byte at 0x10010 needs an extended
    // linear address record (type 04, upper word 0001) before its row at offset 0010.
    std::vector<uint8_t> memory(0x10020, 0xFF);
    memory[0x11] = 0x12;
    memory[0x10010] = 0xAB;
    EXPECT_EQ(toIntelHex(memory), ":10001000FF12FFFFFFFFFFFFFFFFFFFFFFFFFFFFDD\r\n"
                                  ":020000040001F9\r\n"
                                  ":10001000ABFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF44\r\n"
                                  ":00000001FF\r\n");
    // All-erased memory gives only the end-of-file record.
    EXPECT_EQ(toIntelHex(std::vector<uint8_t>(64, 0xFF)), ":00000001FF\r\n");
}

TEST(SimHexImage, ReadsBackWhatItWrites) {
    std::vector<uint8_t> memory(0x20000, 0xFF);
    // The data spans 0xFFF0 to 0x1002F, so reading it back depends on the extended address
    // records.
    for (size_t i = 0xFFF0; i < 0x10030; ++i)
        memory[i] = uint8_t(i * 7);
    std::vector<uint8_t> back(memory.size(), 0xFF);
    std::string error;
    ASSERT_TRUE(loadIntelHex(toIntelHex(memory), back, error)) << error;
    EXPECT_EQ(back, memory);
}

// Each case differs in one way from the accepted text at the end of this test. "checksum" has a
// wrong last byte, and "beyond memory" writes at 0x0010, one past the end of the 16-byte memory.
TEST(SimHexImage, RefusesDamagedOrOversizedFilesAndKeepsTheMemory) {
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"checksum", ":0100000012EE\r\n:00000001FF\r\n"},
        {"no end record", ":0100000012ED\r\n"},
        {"not hex", ":01000000G2ED\r\n:00000001FF\r\n"},
        {"beyond memory", ":0100100012DD\r\n:00000001FF\r\n"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> memory(16, 0xFF);
        std::string error;
        EXPECT_FALSE(loadIntelHex(c.text, memory, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // A refused file leaves every byte as it was, even in the no-end-record case, whose data
        // record was valid.
        EXPECT_EQ(memory, std::vector<uint8_t>(16, 0xFF)) << c.what;
    }
    std::vector<uint8_t> memory(16, 0xFF);
    std::string error;
    EXPECT_TRUE(loadIntelHex(":0100000012ED\r\n:00000001FF\r\n", memory, error)) << error;
    EXPECT_EQ(memory[0], 0x12);
}

TEST(SimHexImage, FileIsReplacedWhole) {
    const varnos::test::TTempFolder dir;
    const std::string path = dir / "flash.hex";
    std::vector<uint8_t> memory(32, 0xFF);
    memory[3] = 0x42;
    std::string error;
    ASSERT_TRUE(writeIntelHexFile(path, memory, error)) << error;
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), toIntelHex(memory));
    // No .tmp file remains beside the target after a successful write.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    // A folder that does not exist makes the write fail; it is not created.
    EXPECT_FALSE(writeIntelHexFile(dir / "missing/x.hex", memory, error));
}

} // namespace
