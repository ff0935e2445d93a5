// Builds the bytes a compiled stream is expected to hold, record by record.
#pragma once

#include "engine/Cipher.h"
#include "engine/CompiledFile.h"
#include "engine/VarnosIntf.h"

#include <optional>
#include <vector>

namespace varnos::testing {

class TExpectedStream {
public:
    TExpectedStream& Header(uint16_t Options, int32_t Signature = 0x1E9307, uint8_t BootPages = 8,
                            uint8_t Version = 2) {
        TCompiledHeader header;
        header.Signature = Signature;
        header.BootPages = BootPages;
        header.Version = Version;
        header.Options = Options;
        WriteCompiledHeader(FStream, header);
        return *this;
    }
    TExpectedStream& Addr(int32_t Address) {
        TRecordWriter(FStream).SetAddr(Address);
        return *this;
    }
    TExpectedStream& Cmd(uint8_t Code, uint8_t Operand) {
        TRecordWriter(FStream).Command(Code, Operand);
        return *this;
    }
    TExpectedStream& Buf(const std::vector<uint8_t>& Data) {
        TRecordWriter(FStream).SetBuffer(Data.data(), static_cast<int32_t>(Data.size()));
        return *this;
    }
    // Enciphered data through a writer of the test's own, fed by the same random source.
    TExpectedStream& Crypt(const std::vector<uint8_t>& Data, int32_t Address) {
        FCipher->WriteSetBuffer(FStream, Data.data(), static_cast<int32_t>(Data.size()), Address);
        return *this;
    }
    void UseCipher(const TCipherKey& Key, std::array<uint8_t, 4> Ident, TRandomSource Random) {
        FCipher.emplace(Key, Ident, std::move(Random));
    }
    const std::vector<uint8_t>& Bytes() const { return FStream.Bytes(); }

private:
    TMemoryStream FStream;
    std::optional<TCipherRecordWriter> FCipher;
};

// Bytes 1, 2, 3, ... so that every chunk of a segment can be told apart.
inline std::vector<uint8_t> Counting(size_t Size, uint8_t First = 1) {
    std::vector<uint8_t> out(Size);
    for (size_t i = 0; i < Size; ++i) {
        out[i] = static_cast<uint8_t>(First + i);
    }
    return out;
}

inline std::vector<uint8_t> Slice(const std::vector<uint8_t>& Data, size_t From, size_t Size) {
    return {Data.begin() + static_cast<std::ptrdiff_t>(From),
            Data.begin() + static_cast<std::ptrdiff_t>(From + Size)};
}

inline std::vector<uint8_t> Erased(size_t Size) {
    return std::vector<uint8_t>(Size, 0xFF);
}

// The same bytes every time it is created: stands in for the secure random source.
inline TRandomSource FixedRandom() {
    auto next = std::make_shared<uint8_t>(0x40);
    return [next](uint8_t* Buffer, size_t Size) {
        for (size_t i = 0; i < Size; ++i) {
            Buffer[i] = (*next)++;
        }
    };
}

} // namespace varnos::testing
