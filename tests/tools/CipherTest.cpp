/*
 * Checks the simulator's chained block cipher, its hex key parser and the device's handling of
 * enciphered records. Encipherer plays the host: header() resets the chain and sends two blocks
 * carrying the identification and four key check bytes, and data() pads the payload and appends a
 * trailer with key check bytes, the pad count and a 24-bit address. Host and device must encipher
 * and decipher the same blocks in the same order, since each block changes the feedback for the
 * next. The device tests show what happens when that order or the key check breaks.
 */
#include "SimTestUtil.h"

#include <gtest/gtest.h>

using namespace bootsim;
using namespace simtest;

namespace {

const CipherKey kKey = {'0', '1', '2', '3', '4', '5', '6', '7',
                        '8', '9', '0', '1', '2', '3', '4', '5'};

// Copies exactly eight characters, so the text must have at least eight.
CipherBlock block(const char* text) {
    CipherBlock b;
    std::copy_n(text, 8, b.begin());
    return b;
}

TEST(SimCipher, ZeroFeedbackIsPlainXtea) {
    ChainCipher cipher(kKey);
    CipherBlock b = block("ABCDEFGH");
    cipher.encipher(b);
    const CipherBlock expected = {0xEA, 0x0C, 0x3D, 0x7C, 0x1C, 0x22, 0x55, 0x7F};
    EXPECT_EQ(b, expected);
}

// Host and device are fed the same blocks in lockstep, so both end with equal feedback.
TEST(SimCipher, ChainedBlocksAndTheirInverse) {
    // Three blocks, the third equal to the first: the feedback makes its cipher text differ.
    const CipherBlock expected[] = {{0xEA, 0x0C, 0x3D, 0x7C, 0x1C, 0x22, 0x55, 0x7F},
                                    {0xB5, 0xC7, 0xE0, 0x12, 0x7C, 0x84, 0x3C, 0x7E},
                                    {0x02, 0xC2, 0xD7, 0x69, 0xCF, 0x4C, 0x60, 0xDA}};
    const char* plain[] = {"ABCDEFGH", "IJKLMNOP", "ABCDEFGH"};
    ChainCipher host(kKey);
    ChainCipher device(kKey);
    for (int i = 0; i < 3; ++i) {
        CipherBlock b = block(plain[i]);
        host.encipher(b);
        EXPECT_EQ(b, expected[i]) << i;
        device.decipher(b);
        EXPECT_EQ(b, block(plain[i])) << i;
    }
    EXPECT_EQ(host.feedback0(), device.feedback0());
    EXPECT_EQ(host.feedback1(), device.feedback1());
}

TEST(SimCipher, KeyFromHexText) {
    CipherKey key{};
    // Dashes and spaces between the digits are accepted; 32 hex digits make the 16-byte key.
    ASSERT_TRUE(parseKeyHex("30313233-34353637 38393031 3233 3435", key));
    EXPECT_EQ(key, kKey);
    EXPECT_FALSE(parseKeyHex("3031323334353637383930313233343", key)); // 31 digits
    // 33 digits: an odd digit count is refused even though 16 whole bytes are present.
    EXPECT_FALSE(parseKeyHex("303132333435363738393031323334353", key));
    EXPECT_FALSE(parseKeyHex("3031323334353637383930313233343536", key)); // 17 bytes
}

// Host side of the enciphered records, built here from the cipher alone.
struct Encipherer {
    ChainCipher cipher{kKey};
    // The header always starts a fresh chain: 16 plain bytes make two blocks, the counting bytes 1
    // to 8 and then four identification bytes plus the first four key bytes.
    Bytes header(const DeviceConfig& config, const CipherKey& key) {
        cipher.resetFeedback();
        const auto ident = config.identification();
        Bytes plain = {1,        2,        3,        4,        5,      6,      7,      8,
                       ident[0], ident[1], ident[2], ident[3], key[0], key[1], key[2], key[3]};
        return encipher(plain);
    }
    // The payload is padded to whole blocks with padByte, then the 8-byte trailer follows, with
    // the address high byte first. For example, 17 bytes take 7 pad bytes, giving 24 + 8 = 32
    // bytes or four blocks, and address 0x10200 becomes 01 02 00.
    Bytes data(Bytes plain, uint32_t address, const CipherKey& key, uint8_t padByte = 0xA5) {
        // The outer % 8 turns a full block of padding into none: a payload of 8 bytes gets 0 pad
        // bytes, not 8.
        const uint8_t padding = uint8_t((8 - plain.size() % 8) % 8);
        plain.insert(plain.end(), padding, padByte);
        Bytes trailer = {key[0],
                         key[1],
                         key[2],
                         key[3],
                         padding,
                         uint8_t(address >> 16),
                         uint8_t(address >> 8),
                         uint8_t(address)};
        plain.insert(plain.end(), trailer.begin(), trailer.end());
        return encipher(plain);
    }
    // Expects a whole number of 8-byte blocks; every block moves the host's chain on.
    Bytes encipher(const Bytes& plain) {
        Bytes out;
        for (size_t at = 0; at < plain.size(); at += 8) {
            CipherBlock b;
            std::copy_n(plain.begin() + long(at), 8, b.begin());
            cipher.encipher(b);
            out.insert(out.end(), b.begin(), b.end());
        }
        return out;
    }
};

// The device takes the address from the trailer, and the buffer holds only the 17 payload bytes.
// The three records follow one header without a reset.
TEST(SimCipherDevice, DeciphersHeaderAndDataIntoFlashAndEeprom) {
    const DeviceConfig config = DeviceConfig::Mega128Crypt();
    const uint8_t ok = config.successByte;
    Device device = awakeDevice(config);
    Encipherer host;
    EXPECT_EQ(setBuffer(device, bmCryptHeader, host.header(config, kKey)), Bytes{ok});

    Bytes flashData(17);
    for (size_t i = 0; i < flashData.size(); ++i)
        flashData[i] = uint8_t(0x40 + i);
    EXPECT_EQ(setBuffer(device, bmCryptData, host.data(flashData, 0x10200, kKey)), Bytes{ok});
    EXPECT_EQ(device.address(), 0x10200u);
    EXPECT_EQ(device.buffer(), flashData); // the padding is dropped
    EXPECT_EQ(device.receive(command(cmdWriteFlash, 1)), Bytes{ok});
    EXPECT_TRUE(std::equal(flashData.begin(), flashData.end(), device.flash().begin() + 0x10200));

    // The chain runs on across records; verify uses the same kind of block.
    EXPECT_EQ(setBuffer(device, bmCryptData, host.data(flashData, 0x10200, kKey)), Bytes{ok});
    EXPECT_EQ(device.receive(command(cmdVerifyFlash, 1)), Bytes{ok});

    const Bytes eepromData = {1, 2, 3, 4, 5, 6, 7, 8};
    // The eight bytes are written from 0x20 on, so the last one lands at 0x27.
    EXPECT_EQ(setBuffer(device, bmCryptData, host.data(eepromData, 0x20, kKey)), Bytes{ok});
    EXPECT_EQ(device.receive(command(cmdWriteEeprom, 1)), Bytes{ok});
    EXPECT_EQ(device.eeprom()[0x27], 8);
}

TEST(SimCipherDevice, RefusesWhatDoesNotDecipher) {
    const DeviceConfig config = DeviceConfig::Mega128Crypt();
    const uint8_t ok = config.successByte;
    CipherKey wrong = kKey;
    wrong[2] ^= 1;
    {
        SCOPED_TRACE("data before any header");
        Device device = awakeDevice(config);
        Encipherer host;
        // The chain is reset, but no header is ever sent, so the device refuses the data record.
        host.cipher.resetFeedback();
        EXPECT_EQ(setBuffer(device, bmCryptData, host.data(Bytes(8, 1), 0, kKey)),
                  Bytes{rcDecryptionFailed});
    }
    {
        SCOPED_TRACE("header with wrong key check bytes");
        Device device = awakeDevice(config);
        Encipherer host;
        EXPECT_EQ(setBuffer(device, bmCryptHeader, host.header(config, wrong)),
                  Bytes{rcDecryptionFailed});
    }
    {
        SCOPED_TRACE("header for another device");
        DeviceConfig other = config;
        // A config changed only in bootPages yields a header that this device refuses.
        other.bootPages = 8;
        Device device = awakeDevice(config);
        Encipherer host;
        EXPECT_EQ(setBuffer(device, bmCryptHeader, host.header(other, kKey)),
                  Bytes{rcDecryptionFailed});
    }
    {
        SCOPED_TRACE("trailer with wrong key check bytes");
        Device device = awakeDevice(config);
        Encipherer host;
        ASSERT_EQ(setBuffer(device, bmCryptHeader, host.header(config, kKey)), Bytes{ok});
        EXPECT_EQ(setBuffer(device, bmCryptData, host.data(Bytes(8, 1), 0, wrong)),
                  Bytes{rcDecryptionFailed});
    }
    {
        SCOPED_TRACE("a block lost from the chain");
        Device device = awakeDevice(config);
        Encipherer host;
        ASSERT_EQ(setBuffer(device, bmCryptHeader, host.header(config, kKey)), Bytes{ok});
        // The host's chain moves past this unsent record, so the next record no longer deciphers
        // on the device.
        host.data(Bytes(8, 1), 0, kKey); // enciphered but never sent
        EXPECT_EQ(setBuffer(device, bmCryptData, host.data(Bytes(8, 1), 0, kKey)),
                  Bytes{rcDecryptionFailed});
    }
    {
        // This config accepts a plain buffer at SetBuffer, but it refuses to write it to flash or
        // EEPROM and leaves flash untouched.
        SCOPED_TRACE("plain data where enciphered are demanded");
        Device device = awakeDevice(config);
        EXPECT_EQ(setBuffer(device, bmBuffer, Bytes(8, 1)), Bytes{ok});
        EXPECT_EQ(device.receive(command(cmdWriteFlash, 1)), Bytes{rcDecryptionFailed});
        EXPECT_EQ(device.receive(command(cmdWriteEeprom, 1)), Bytes{rcDecryptionFailed});
        EXPECT_EQ(device.flash()[0], 0xFF);
    }
}

TEST(SimCipherDevice, RetriedBlockAfterBadCrcStaysInTheChain) {
    // A data block refused for its CRC must not move the chain: the host sends it again.
    const DeviceConfig config = DeviceConfig::Mega128Crypt();
    const uint8_t ok = config.successByte;
    Device device = awakeDevice(config);
    Encipherer host;
    ASSERT_EQ(setBuffer(device, bmCryptHeader, host.header(config, kKey)), Bytes{ok});
    // 3 payload bytes plus 5 pad bytes plus the trailer make a 16-byte record.
    const Bytes record = host.data(Bytes{5, 6, 7}, 0x300, kKey);
    device.receive(setBufferFrame(bmCryptData, record.size()));
    Bytes damaged = withCrc(record);
    damaged[0] ^= 1;
    EXPECT_EQ(device.receive(damaged), Bytes{rcInvalidChecksum});
    EXPECT_EQ(setBuffer(device, bmCryptData, record), Bytes{ok});
    EXPECT_EQ(device.buffer(), (Bytes{5, 6, 7}));
    EXPECT_EQ(device.address(), 0x300u);
}

} // namespace
