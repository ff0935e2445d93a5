/*
 * Tests the chained block cipher and its record writer: single blocks with zero feedback against
 * fixed hex, the chaining and its reset, password-to-key parsing, identification bytes, and the
 * header and data records. Records are taken apart with TDecipher to show what went in. A counting
 * random source makes the record bytes repeat on every run. Header and records share one chain, so
 * a record can only be deciphered after the header's two blocks have gone through the same
 * decipherer. The last test checks that SecureRandom fills its whole buffer.
 */
#include "cipher_decipher.h"
#include "engine/Cipher.h"
#include "engine/DeviceTable.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace varnos {
namespace {

// Lower-case hex, two digits per byte; buf holds two digits and the terminating zero.
std::string Hex(const uint8_t* Data, size_t Size) {
    std::string out;
    char buf[4];
    for (size_t i = 0; i < Size; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", Data[i]);
        out += buf;
    }
    return out;
}

// Copies key.size() bytes from Bytes16, so every literal passed here must have at least that many
// characters.
TCipherKey KeyOf(const char* Bytes16) {
    TCipherKey key{};
    std::memcpy(key.data(), Bytes16, key.size());
    return key;
}

// Counting bytes stand in for the random source, so records come out the same every run.
TRandomSource CountingRandom() {
    // The counter sits behind a shared_ptr, so every copy of the returned function draws from one
    // sequence starting at 0xA0. The header test therefore sees a0 to a7 as its random block.
    auto next = std::make_shared<uint8_t>(0xA0);
    return [next](uint8_t* Buffer, size_t Size) {
        for (size_t i = 0; i < Size; ++i) {
            Buffer[i] = (*next)++;
        }
    };
}

TEST(CipherBlock, ZeroFeedbackIsPublishedXtea) {
    struct Case {
        TCipherKey Key;
        const char* Plain;
        const char* Expected;
    };
    const Case cases[] = {
        {KeyOf("0123456789012345"), "ABCDEFGH", "ea0c3d7c1c22557f"},
        {TCipherKey{}, "\0\0\0\0\0\0\0\0", "d8d4e9ded91e13f7"},
    };
    for (const Case& c : cases) {
        // A fresh cipher per case keeps the feedback at zero for the single block.
        TChainCipher cipher(c.Key);
        uint8_t block[8];
        std::memcpy(block, c.Plain, 8);
        cipher.EncryptBlock(block, block);
        EXPECT_EQ(Hex(block, 8), c.Expected);
    }
}

TEST(CipherBlock, ChainMakesEqualBlocksDifferAndResetRestartsIt) {
    TChainCipher cipher(KeyOf("0123456789012345"));
    const uint8_t plain[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    uint8_t first[8];
    uint8_t second[8];
    // The second block differs because the feedback has taken in the first; after ResetFeedback
    // the first result comes back.
    cipher.EncryptBlock(plain, first);
    cipher.EncryptBlock(plain, second);
    EXPECT_NE(Hex(first, 8), Hex(second, 8));
    cipher.ResetFeedback();
    uint8_t again[8];
    cipher.EncryptBlock(plain, again);
    EXPECT_EQ(Hex(again, 8), Hex(first, 8));
}

TEST(CipherKey, PasswordRules) {
    const std::string bare = "00112233445566778899aabbccddeeff";
    struct Case {
        std::string Text;
        bool Valid;
    };
    // Separators, mixed case and $ before each digit pair are accepted. 31, 33 or 34 digits and
    // non-hex letters are not.
    const Case cases[] = {
        {bare, true},
        {"00112233445566778899AABBCCDDEEFF", true},
        {"00-11 22:33 44.55 66 77 88 99 aA Bb cC Dd eE fF", true},
        {" 0 0 1 1 2233445566778899aabbccddeeff\n", true},
        {"$00,$11,$22,$33,$44,$55,$66,$77,$88,$99,$AA,$BB,$CC,$DD,$EE,$FF", true},
        {"", false},
        {bare.substr(0, 31), false},
        {bare + "0", false},
        {bare + "00", false},
        {"zz", false},
        {bare.substr(0, 30) + "xyz", false},
    };
    for (const Case& c : cases) {
        TCipherKey key{};
        // Every byte is set to 0x5A first, so a failed parse can be seen to leave the key as it
        // was.
        key.fill(0x5A);
        EXPECT_EQ(KeyFromPassword(c.Text, key), c.Valid) << c.Text;
        if (c.Valid) {
            EXPECT_EQ(Hex(key.data(), key.size()), bare) << c.Text;
        } else {
            EXPECT_EQ(key[0], 0x5A) << "an invalid text leaves the key as it was";
        }
    }
}

TEST(CipherIdent, IdentificationBytesByVersion) {
    EXPECT_EQ(SignatureHash(0x1E9307), 0x27);
    using A = std::array<uint8_t, 4>;
    // Version 2 gives the two low signature bytes, then the version and the third argument.
    // Versions 1 and 0 put the signature hash checked above first and the same last byte at the
    // end.
    EXPECT_EQ(BootIdentBytes(0x1E9307, 2, 4), (A{0x93, 0x07, 0x02, 0x04}));
    EXPECT_EQ(BootIdentBytes(0x1E9307, 1, 4), (A{0x27, 0x04, 0x01, 0xD8}));
    EXPECT_EQ(BootIdentBytes(0x1E9307, 0, 8), (A{0x27, 0x08, 0x00, 0xD8}));
}

// One key, the version-2 identification bytes for that signature, a stream and a decipherer over
// the same key.
class CipherRecords : public ::testing::Test {
protected:
    TCipherKey Key = KeyOf("\x10\x32\x54\x76\x98\xBA\xDC\xFE\x01\x23\x45\x67\x89\xAB\xCD\xEF");
    std::array<uint8_t, 4> Ident = {0x93, 0x07, 0x02, 0x04};
    TMemoryStream Stream;
    testing::TDecipher Decipher{Key};
};

TEST_F(CipherRecords, HeaderCarriesRandomBlockIdentAndKeyCheck) {
    TCipherRecordWriter writer(Key, Ident, CountingRandom());
    EXPECT_FALSE(writer.HeaderWritten());
    writer.WriteHeader(Stream);
    EXPECT_TRUE(writer.HeaderWritten());
    const auto& bytes = Stream.Bytes();
    // Worked: 4 framing bytes plus two 8-byte blocks make 20; the framing ends in the length
    // 0x0010, the 16 cipher bytes.
    ASSERT_EQ(bytes.size(), 20u);
    EXPECT_EQ(Hex(bytes.data(), 4), "fefe0010");
    const auto blocks = Decipher.Blocks(bytes.data() + 4, 2);
    // The first block is the counting source's first eight bytes; the second is Ident followed by
    // the four key-check bytes.
    EXPECT_EQ(Hex(blocks[0].data(), 8), "a0a1a2a3a4a5a6a7");
    EXPECT_EQ(Hex(blocks[1].data(), 8), "9307020410325476");
}

TEST_F(CipherRecords, DataRecordsPadAndCarryTheirAddress) {
    struct Case {
        int32_t Size;
        int32_t Address;
        int Length;       // the record's length field
        int PadCount;     // the trailer's padding count
        const char* Addr; // the trailer's address bytes
    };
    // Worked: 8 bytes fill one block, plus the trailer block gives 16 with no padding; 1 byte pads
    // 7 to one block, also 16. 17 bytes need three blocks with 7 padding plus the trailer, 32; 13
    // bytes pad 3 to 16, plus 8 is 24. Only the low three address bytes reach the trailer, so
    // 0x7ABCDEF0 shows as bcdef0.
    const Case cases[] = {
        {8, 0x000100, 16, 0, "000100"},  {1, 0x001234, 16, 7, "001234"},
        {17, 0x00FF00, 32, 7, "00ff00"}, {16, 0x7ABCDEF0, 24, 0, "bcdef0"},
        {13, 0, 24, 3, "000000"},
    };
    for (const Case& c : cases) {
        TMemoryStream stream;
        TCipherRecordWriter writer(Key, Ident, CountingRandom());
        std::vector<uint8_t> data(static_cast<size_t>(c.Size));
        for (size_t i = 0; i < data.size(); ++i) {
            data[i] = static_cast<uint8_t>(i + 1);
        }
        writer.WriteSetBuffer(stream, data.data(), c.Size, c.Address);
        const auto& bytes = stream.Bytes();
        // The 20-byte header comes first, then the record's 4-byte frame (FE FF and a big-endian
        // length) and Length cipher bytes.
        ASSERT_EQ(bytes.size(), 20u + 4u + static_cast<size_t>(c.Length)) << c.Size;
        EXPECT_EQ(bytes[20], 0xFE);
        EXPECT_EQ(bytes[21], 0xFF);
        EXPECT_EQ(bytes[22] << 8 | bytes[23], c.Length);

        testing::TDecipher decipher(Key);
        decipher.Blocks(bytes.data() + 4, 2); // the header starts the chain
        const auto blocks = decipher.Blocks(bytes.data() + 24, static_cast<size_t>(c.Length) / 8);
        std::vector<uint8_t> plain;
        // Every block but the last carries data; the last is the trailer checked below.
        for (size_t i = 0; i + 1 < blocks.size(); ++i) {
            plain.insert(plain.end(), blocks[i].begin(), blocks[i].end());
        }
        const TCipherBlock& trailer = blocks.back();
        EXPECT_EQ(Hex(trailer.data(), 4), "10325476") << c.Size;
        EXPECT_EQ(trailer[4], c.PadCount) << c.Size;
        EXPECT_EQ(Hex(trailer.data() + 5, 3), c.Addr) << c.Size;
        // Dropping PadCount bytes from the end must leave exactly the data sent.
        plain.resize(plain.size() - static_cast<size_t>(c.PadCount));
        EXPECT_EQ(plain, data) << c.Size;
    }
}

TEST_F(CipherRecords, SameDataTwiceGivesDifferentCipherText) {
    TCipherRecordWriter writer(Key, Ident, CountingRandom());
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    writer.WriteSetBuffer(Stream, data, 8, 0);
    writer.WriteSetBuffer(Stream, data, 8, 0);
    const auto& bytes = Stream.Bytes();
    // Worked: one 20-byte header and two records of 4 + 16 bytes each, 60 in all. The second
    // record's frame starts at 40 and its cipher bytes at 44.
    ASSERT_EQ(bytes.size(), 20u + 2 * 20u);
    // The chain has moved on after the first record, so the same eight bytes encipher differently.
    EXPECT_NE(Hex(bytes.data() + 24, 16), Hex(bytes.data() + 44, 16));
    // Only one header: the second record follows the first at once.
    EXPECT_EQ(Hex(bytes.data() + 40, 4), "feff0010");
}

TEST(CipherRandom, SecureRandomFillsTheWholeBuffer) {
    std::vector<uint8_t> a(4096, 0);
    std::vector<uint8_t> b(4096, 0);
    SecureRandom(a.data(), a.size());
    SecureRandom(b.data(), b.size());
    EXPECT_NE(a, b);
    // About 16 zeros are expected among 4096 random bytes; the bounds bracket that count, and a
    // zero tail left unfilled would push it past 100.
    EXPECT_GT(std::count(a.begin(), a.end(), 0), 0);
    EXPECT_LT(std::count(a.begin(), a.end(), 0), 100) << "a tail left unfilled";
}

} // namespace
} // namespace varnos
