#include "fileio/RegularFile.h"
#include "tests/engine/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace fileio {
namespace {

// The bound is inclusive: a file of exactly MaxBytes is read whole, one byte more is refused
// with nothing read.
TEST(RegularFile, TheBoundIsExact) {
    constexpr std::size_t kBound = 70000; // more than one read chunk
    varnos::test::TTempFolder Dir;
    using TState = TRegularFileContent::TState;
    struct TCase {
        std::size_t Size;
        TState State;
    };
    const TCase cases[] = {
        {0, TState::Read},
        {kBound - 1, TState::Read},
        {kBound, TState::Read},
        {kBound + 1, TState::TooLarge},
        {3 * kBound, TState::TooLarge},
    };
    for (const TCase& c : cases) {
        std::string content(c.Size, '\0');
        for (std::size_t i = 0; i < c.Size; ++i) {
            content[i] = static_cast<char>('a' + i % 26);
        }
        const std::string name = Dir / ("file" + std::to_string(c.Size));
        std::ofstream(name, std::ios::binary) << content;
        const TRegularFileContent file = ReadRegularFile(name, kBound);
        EXPECT_EQ(file.State, c.State) << c.Size;
        EXPECT_EQ(file.Bytes, c.State == TState::Read ? content : "") << c.Size;
    }
}

} // namespace
} // namespace fileio
