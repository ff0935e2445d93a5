#include "app/ArgumentMemory.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>

using namespace varnos;

namespace {

// Points Argv at the NUL-ended arguments of Block, as the kernel lays them out for a process.
template <std::size_t N> void PointAtArguments(char* Block, char* (&Argv)[N]) {
    for (char*& Arg : Argv) {
        Arg = Block;
        Block += std::strlen(Block) + 1;
    }
}

TEST(ArgumentMemory, KeysAreWipedWhereTheProcessKeepsItsArguments) {
    char Block[] = "/bin/Varnostelica\0-Ap-Ksecret\0-Fa-Kb.hex\0-k other key \0x-Kno\0-Aepvc";
    char* Argv[6];
    PointAtArguments(Block, Argv);
    const std::string Before(Block, sizeof Block);
    WipeKeyValues(6, Argv);
    std::string Expected = Before;
    const auto Zero = [&](const std::string& Value) {
        const std::size_t At = Expected.find(Value);
        ASSERT_NE(At, std::string::npos);
        Expected.replace(At, Value.size(), std::string(Value.size(), '\0'));
    };
    Zero("secret");
    Zero(" other key ");
    EXPECT_EQ(std::string(Block, sizeof Block), Expected);
    EXPECT_EQ(CopyArguments(6, Argv),
              (std::vector<std::string>{"/bin/Varnostelica", "-Ap-K", "-Fa-Kb.hex", "-k", "x-Kno",
                                        "-Aepvc"}));
}

// The key leaves argv before the toolkit starts; the toolkit then takes its own options out by
// moving argv's pointers, and the job still gets the rest with its keys.
TEST(ArgumentMemory, StartArgumentsKeepTheKeysOfWhatTheToolkitLeaves) {
    char Block[] = "/bin/Varnostelica\0-style\0fusion\0-Kabc\0-K\0def\0-reverse\0-Ap";
    char* Argv[8];
    PointAtArguments(Block, Argv);
    int Argc = 8;
    TStartArguments Started(Argc, Argv);
    EXPECT_EQ(CopyArguments(Argc, Argv),
              (std::vector<std::string>{"/bin/Varnostelica", "-style", "fusion", "-K", "-K", "",
                                        "-reverse", "-Ap"}));
    // as the toolkit does it: "-style fusion" and "-reverse" out, the rest moved up
    char* const Left[] = {Argv[0], Argv[3], Argv[4], Argv[5], Argv[7]};
    std::copy(std::begin(Left), std::end(Left), Argv);
    Argc = 5;
    Argv[Argc] = nullptr;
    EXPECT_EQ(Started.Take(Argc, Argv),
              (std::vector<std::string>{"/bin/Varnostelica", "-Kabc", "-K", "def", "-Ap"}));
}

TEST(ArgumentMemory, WipedTextsAreEmpty) {
    std::vector<std::string> Texts{"-Kkey", std::string(100, 'k')};
    WipeTexts(Texts);
    EXPECT_TRUE(Texts.empty());
    std::string Key = "secret";
    WipeText(Key);
    EXPECT_EQ(Key, "");
}

} // namespace
