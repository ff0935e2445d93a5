/*
 * Tests the table-driven CRC engine. A TCRCState is set up with CRCSetModel or CRCSetParams, fed
 * with CRCUpdate in one or more pieces, and read with CRCFinish, after which the same state serves
 * the next block. Each of the ten model numbers must give its expected value for "123456789",
 * whether fed whole or split. Further tests cover the top bit of the model number, the residue
 * after appending a checksum, refused parameters, and buffers that are null or have no positive
 * length.
 */
#include "engine/CRC.h"

#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace varnos {
namespace {

const char* const kCheckText = "123456789";

// Runs one whole block through a fresh state. A refused model number counts as a failed
// expectation, but the test goes on.
uint32_t Checksum(uint8_t Model, const std::string& Text) {
    TCRCState state;
    EXPECT_TRUE(CRCSetModel(state, Model));
    CRCUpdate(state, Text.data(), static_cast<int32_t>(Text.size()));
    return CRCFinish(state);
}

struct ModelCheck {
    uint8_t Model;
    uint32_t Check;
};

void PrintTo(const ModelCheck& Case, std::ostream* Out) {
    *Out << "model " << int{Case.Model} << ", check " << std::hex << Case.Check;
}

class CRCModelTest : public ::testing::TestWithParam<ModelCheck> {};

TEST_P(CRCModelTest, ReproducesCheckValueAndRestartsAfterFinish) {
    const ModelCheck c = GetParam();
    TCRCState state;
    ASSERT_TRUE(CRCSetModel(state, c.Model));
    CRCUpdate(state, kCheckText, 9);
    EXPECT_EQ(CRCFinish(state), c.Check);
    // The next block starts again from Init.
    CRCUpdate(state, kCheckText, 9);
    EXPECT_EQ(CRCFinish(state), c.Check);
    // Split into two calls gives the same value as one call.
    CRCUpdate(state, kCheckText, 4);
    // The 4 + 5 bytes cover all 9 of kCheckText, so the register must carry over between the
    // calls.
    CRCUpdate(state, kCheckText + 4, 5);
    EXPECT_EQ(CRCFinish(state), c.Check);
}

INSTANTIATE_TEST_SUITE_P(AllModels, CRCModelTest,
                         ::testing::Values(ModelCheck{0, 0x07}, ModelCheck{1, 0x391},
                                           ModelCheck{2, 0xC61}, ModelCheck{3, 0xBB3D},
                                           ModelCheck{4, 0xE5CC}, ModelCheck{5, 0x0C73},
                                           ModelCheck{6, 0x21CF02}, ModelCheck{7, 0x7DC08C09},
                                           ModelCheck{8, 0xCBF43926}, ModelCheck{9, 0x340BC6D9}),
                         [](const auto& Info) {
                             return "Model" + std::to_string(Info.param.Model);
                         });

TEST(CRCTest, ArcOfShortText) {
    EXPECT_EQ(Checksum(3, "abc"), 0x9738u);
}

// 0x83 with its top bit cleared is 3, so it must give model 3's check value 0xBB3D.
TEST(CRCTest, TopBitOfModelNumberIsIgnored) {
    EXPECT_EQ(Checksum(0x83, kCheckText), 0xBB3Du);
}

// The CRCFinish of the first pass resets the state, so the second pass starts over. Appending that
// checksum low byte first must then drive the register to zero. The blocks include bytes 0xFF and
// 0x00, a single zero byte and a 300-byte run.
TEST(CRCTest, ArcResidueOfBlockWithItsChecksumIsZero) {
    for (const std::string& block : {std::string("\xFF\x00\x12\x34", 4), std::string("123456789"),
                                     std::string(1, '\0'), std::string(300, '\xA5')}) {
        TCRCState state;
        ASSERT_TRUE(CRCSetModel(state, CRCModelARC));
        CRCUpdate(state, block.data(), static_cast<int32_t>(block.size()));
        const uint32_t crc = CRCFinish(state);
        CRCUpdate(state, block.data(), static_cast<int32_t>(block.size()));
        const uint8_t tail[2] = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)};
        CRCUpdate(state, tail, 2);
        EXPECT_EQ(CRCFinish(state), 0u) << "block size " << block.size();
    }
}

TEST(CRCTest, LinkBlockChecksum) {
    const uint8_t block[4] = {0xFF, 0x00, 0x12, 0x34};
    TCRCState state;
    ASSERT_TRUE(CRCSetModel(state, CRCModelARC));
    CRCUpdate(state, block, 4);
    EXPECT_EQ(CRCFinish(state), 0x633Du);
}

// Widths 7 and 33 and model numbers 10 and 0x7F are refused, and neither the table nor the
// register may change. Feeding the last 5 bytes after the first 4 must still give 0xBB3D, model
// 3's value for the whole text.
TEST(CRCTest, BadParametersLeaveAWorkingStateUntouched) {
    TCRCState state;
    ASSERT_TRUE(CRCSetModel(state, 3));
    CRCUpdate(state, "1234", 4);
    const TCRCState before = state;
    EXPECT_FALSE(CRCSetParams(state, 0x7, 7, 0, 0, true));
    EXPECT_FALSE(CRCSetParams(state, 0x7, 33, 0, 0, true));
    EXPECT_FALSE(CRCSetModel(state, 10));
    EXPECT_FALSE(CRCSetModel(state, 0x7F));
    EXPECT_EQ(state.Table, before.Table);
    EXPECT_EQ(state.Value, before.Value);
    CRCUpdate(state, "56789", 5);
    EXPECT_EQ(CRCFinish(state), 0xBB3Du);
}

// A null pointer, a zero length and a negative length must each leave a running register as it
// was.
TEST(CRCTest, EmptyOrMissingBufferLeavesRegister) {
    TCRCState state;
    ASSERT_TRUE(CRCSetModel(state, 8));
    CRCUpdate(state, "1234", 4);
    const uint32_t value = state.Value;
    CRCUpdate(state, nullptr, 5);
    CRCUpdate(state, "x", 0);
    CRCUpdate(state, "x", -3);
    EXPECT_EQ(state.Value, value);
}

} // namespace
} // namespace varnos
