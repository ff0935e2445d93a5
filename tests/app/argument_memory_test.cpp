#include "app/ArgumentMemory.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace varnos;

namespace {

TEST(ArgumentMemory, KeysAreWipedWhereTheProcessKeepsItsArguments) {
    // the arguments as the kernel lays them out: one block, each ended by a NUL
    char Block[] = "/bin/Varnostelica\0-Ap-Ksecret\0-Fa-Kb.hex\0-k other key \0x-Kno\0-Aepvc";
    char* Argv[6];
    char* Next = Block;
    for (char*& Arg : Argv) {
        Arg = Next;
        Next += std::strlen(Next) + 1;
    }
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

TEST(ArgumentMemory, WipedTextsAreEmpty) {
    std::vector<std::string> Texts{"-Kkey", std::string(100, 'k')};
    WipeTexts(Texts);
    EXPECT_TRUE(Texts.empty());
    std::string Key = "secret";
    WipeText(Key);
    EXPECT_EQ(Key, "");
}

} // namespace
