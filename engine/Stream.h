// A small seekable byte stream of the engine's own, with a memory and a file implementation.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace varnos {

class TStream {
public:
    virtual ~TStream() = default;

    virtual int64_t GetPosition() const = 0;
    virtual void SetPosition(int64_t Position) = 0;
    virtual int64_t GetSize() const = 0;
    // Reads up to Count bytes; returns how many were read.
    virtual int32_t Read(void* Buffer, int32_t Count) = 0;
    // Writes Count bytes at the position, growing the stream; returns how many were written.
    virtual int32_t Write(const void* Buffer, int32_t Count) = 0;

    // Read exactly Count bytes or raise Exception("Stream read error").
    void ReadBuffer(void* Buffer, int32_t Count);
    // Write exactly Count bytes or raise Exception("Stream write error").
    void WriteBuffer(const void* Buffer, int32_t Count);
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> Bytes) : FData(std::move(Bytes)) {}

    int64_t GetPosition() const override { return FPosition; }
    void SetPosition(int64_t Position) override;
    int64_t GetSize() const override { return static_cast<int64_t>(FData.size()); }
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;

    const std::vector<uint8_t>& Bytes() const { return FData; }
    void Clear();

private:
    std::vector<uint8_t> FData;
    int64_t FPosition = 0;
};

// A regular file opened for reading; opening a folder, a FIFO or anything else fails. Writing
// is refused: a user's file is written whole or not at all, through WriteFileAtomic
// (engine/AtomicFile.h, fileio/WholeFile.h), never piecewise through a stream.
class TFileStream : public TStream {
public:
    explicit TFileStream(const std::string& FileName);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t GetPosition() const override;
    void SetPosition(int64_t Position) override;
    int64_t GetSize() const override;
    int32_t Read(void* Buffer, int32_t Count) override;
    // Always 0: the file is open for reading only.
    int32_t Write(const void* Buffer, int32_t Count) override;

private:
    std::FILE* FFile = nullptr;
};

} // namespace varnos
