// A file descriptor that is closed when its holder goes out of scope.
#pragma once

#include <unistd.h>
#include <utility>

namespace fileio {

class TDescriptor {
public:
    TDescriptor() = default;
    explicit TDescriptor(int Fd) : FFd(Fd) {}
    TDescriptor(TDescriptor&& Other) noexcept : FFd(std::exchange(Other.FFd, -1)) {}
    TDescriptor& operator=(TDescriptor&& Other) noexcept {
        if (this != &Other) {
            Reset(std::exchange(Other.FFd, -1));
        }
        return *this;
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    ~TDescriptor() { Reset(); }

    int Get() const { return FFd; }
    bool Valid() const { return FFd >= 0; }
    void Reset(int Fd = -1) {
        if (FFd >= 0) {
            ::close(FFd);
        }
        FFd = Fd;
    }
    // Gives up the descriptor without closing it.
    int Release() { return std::exchange(FFd, -1); }

private:
    int FFd = -1;
};

} // namespace fileio
