/*
 * Enciphers compiled programming streams: it takes a 16-byte key from hexadecimal password text,
 * runs an XTEA variant chained through a feedback block, and frames SetBuffer records around it.
 * TCipherRecordWriter owns one TChainCipher, so header and data blocks share one chain and must
 * reach the stream in the order they are enciphered. WriteHeader restarts the chain, and the first
 * WriteSetBuffer calls it if it has not run yet. Key copies are wiped with explicit_bzero when
 * their holder ends.
 */
#include "engine/Cipher.h"

#include "engine/DeviceTable.h"
#include "engine/HexDigit.h"
#include "engine/VarnosIntf.h"

#include <cerrno>
#include <cstring>
#include <string.h>
#include <sys/random.h>

namespace varnos {

namespace {

constexpr uint32_t Delta = 0x9E3779B9u;
constexpr int HalfCycles = 16;

uint32_t LoadLE(const uint8_t* P) {
    return static_cast<uint32_t>(P[0]) | static_cast<uint32_t>(P[1]) << 8 |
           static_cast<uint32_t>(P[2]) << 16 | static_cast<uint32_t>(P[3]) << 24;
}

void StoreLE(uint32_t V, uint8_t* P) {
    P[0] = static_cast<uint8_t>(V);
    P[1] = static_cast<uint8_t>(V >> 8);
    P[2] = static_cast<uint8_t>(V >> 16);
    P[3] = static_cast<uint8_t>(V >> 24);
}

} // namespace

void SecureRandom(uint8_t* Buffer, size_t Size) {
    size_t done = 0;
    // getrandom can return fewer bytes than asked, so it is called until Size bytes are filled. An
    // interrupted call is retried, and any other failure raises Exception with the system's
    // reason.
    while (done < Size) {
        const ssize_t n = getrandom(Buffer + done, Size - done, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw Exception(std::string("Error: no random bytes: ") + std::strerror(errno));
        }
        done += static_cast<size_t>(n);
    }
}

bool KeyFromPassword(const std::string& Text, TCipherKey& Key) {
    TCipherKey key{};
    size_t bytes = 0;
    int high = -1;
    for (char c : Text) {
        const int digit = HexDigit(c);
        if (digit < 0) {
            continue;
        }
        if (high < 0) {
            high = digit;
            continue;
        }
        // Bytes past the sixteenth are only counted, so a text that yields more than 16 bytes is
        // rejected by the size check.
        if (bytes < key.size()) {
            key[bytes] = static_cast<uint8_t>(high << 4 | digit);
        }
        ++bytes;
        high = -1;
    }
    const bool valid = bytes == key.size() && high < 0;
    if (valid) {
        Key = key;
    }
    ::explicit_bzero(key.data(), key.size());
    return valid;
}

std::array<uint8_t, 4> BootIdentBytes(int32_t Signature, int32_t Version, int32_t BootPages) {
    const auto version = static_cast<uint8_t>(Version);
    const auto pages = static_cast<uint8_t>(BootPages);
    // Above version 1, the result holds signature bits 8..15 and 0..7, then version and pages; for
    // example, 0x123456 gives 0x34, 0x56. Otherwise the hash and its complement frame pages and
    // version.
    if (Version > 1) {
        return {static_cast<uint8_t>(Signature >> 8), static_cast<uint8_t>(Signature), version,
                pages};
    }
    const uint8_t hash = SignatureHash(Signature);
    return {hash, pages, version, static_cast<uint8_t>(~hash)};
}

TChainCipher::TChainCipher(const TCipherKey& Key) {
    for (size_t i = 0; i < FKey.size(); ++i) {
        FKey[i] = LoadLE(Key.data() + 4 * i);
    }
}

TChainCipher::~TChainCipher() {
    ::explicit_bzero(FKey.data(), sizeof FKey);
}

void TChainCipher::EncryptBlock(const uint8_t* Source, uint8_t* Dest) {
    uint32_t v0 = LoadLE(Source) ^ FFeedback[0];
    uint32_t v1 = LoadLE(Source + 4) ^ FFeedback[1];
    uint32_t sum = 0;
    // sum lives outside the lambda, so the second call carries on the schedule of the first: 32
    // XTEA cycles in all.
    auto cycles = [&] {
        for (int i = 0; i < HalfCycles; ++i) {
            v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + FKey[sum & 3]);
            sum += Delta;
            v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + FKey[(sum >> 11) & 3]);
        }
    };
    cycles();
    // The feedback goes in again half way, so the chain reaches into the middle of the rounds.
    v0 ^= FFeedback[0];
    v1 ^= FFeedback[1];
    cycles();
    // Folding the result into the feedback makes each block depend on every earlier one since the
    // last reset.
    FFeedback[0] ^= v0;
    FFeedback[1] ^= v1;
    StoreLE(v0, Dest);
    StoreLE(v1, Dest + 4);
}

TCipherRecordWriter::TCipherRecordWriter(const TCipherKey& Key, std::array<uint8_t, 4> Ident,
                                         TRandomSource Random)
    : FKey(Key), FIdent(Ident), FRandom(std::move(Random)), FCipher(Key) {}

TCipherRecordWriter::~TCipherRecordWriter() {
    ::explicit_bzero(FKey.data(), FKey.size());
}

void TCipherRecordWriter::WriteBlock(TStream& Stream, TCipherBlock Block) {
    FCipher.EncryptBlock(Block.data(), Block.data());
    Stream.WriteBuffer(Block.data(), static_cast<int32_t>(Block.size()));
}

void TCipherRecordWriter::WriteHeader(TStream& Stream) {
    FCipher.ResetFeedback();
    TCipherBlock random{};
    // The random first block changes, through the chain, the ciphertext of the check block that
    // follows.
    FRandom(random.data(), random.size());
    TCipherBlock check{};
    std::memcpy(check.data(), FIdent.data(), 4);
    std::memcpy(check.data() + 4, FKey.data(), 4);
    // The last two bytes give the enciphered length, 16: the random block and the check block.
    const uint8_t record[4] = {cmdSetBuffer, bmCryptHeader, 0x00, 0x10};
    Stream.WriteBuffer(record, sizeof record);
    WriteBlock(Stream, random);
    WriteBlock(Stream, check);
    FHeaderWritten = true;
}

void TCipherRecordWriter::WriteSetBuffer(TStream& Stream, const uint8_t* Data, int32_t Size,
                                         int32_t Address) {
    if (!FHeaderWritten) {
        WriteHeader(Stream);
    }
    // For example, Size 13 gives rounded 16 and length 24 with the trailer. That is one whole
    // block, then 5 data bytes padded with 3 random ones, and a trailer pad count of (8-5)%8 = 3.
    // Size 16 gives pad count 0.
    const int32_t rounded = (Size + 7) & ~7;
    const int32_t length = rounded + 8;
    const uint8_t record[4] = {cmdSetBuffer, bmCryptData, static_cast<uint8_t>(length >> 8),
                               static_cast<uint8_t>(length)};
    Stream.WriteBuffer(record, sizeof record);

    const int32_t whole = Size / 8;
    for (int32_t i = 0; i < whole; ++i) {
        TCipherBlock block{};
        std::memcpy(block.data(), Data + 8 * i, block.size());
        WriteBlock(Stream, block);
    }
    const int32_t rest = Size % 8;
    if (rest != 0) {
        TCipherBlock block{};
        std::memcpy(block.data(), Data + 8 * whole, static_cast<size_t>(rest));
        FRandom(block.data() + rest, block.size() - static_cast<size_t>(rest));
        WriteBlock(Stream, block);
    }
    TCipherBlock trailer{};
    std::memcpy(trailer.data(), FKey.data(), 4);
    trailer[4] = static_cast<uint8_t>((8 - rest) % 8);
    // The trailer holds four key bytes, the pad count, then Address in three bytes, high byte
    // first.
    trailer[5] = static_cast<uint8_t>(Address >> 16);
    trailer[6] = static_cast<uint8_t>(Address >> 8);
    trailer[7] = static_cast<uint8_t>(Address);
    WriteBlock(Stream, trailer);
}

} // namespace varnos
