#include "TempFolder.h"
#include "app/IniFile.h"
#include "app/PasswordStore.h"
#include "app/Settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace varnos;

namespace {

class PasswordStoreTest : public ::testing::Test {
protected:
    TTempFolder Folder;
    std::string KeyFile = Folder.File("cfg/Varnostelica.key");
    TPasswordStore Store{KeyFile};
    const std::string Password = "00112233445566778899AABBCCDDEEFF";
};

TEST_F(PasswordStoreTest, SealedValueOpensAgainAndHidesThePassword) {
    const std::string Sealed = Store.Protect(Password);
    EXPECT_TRUE(TPasswordStore::IsProtected(Sealed));
    EXPECT_EQ(Sealed.find(Password), std::string::npos);
    EXPECT_EQ(Store.Unprotect(Sealed), Password);
    EXPECT_NE(Store.Protect(Password), Sealed); // a fresh nonce every time
    EXPECT_EQ(TPasswordStore(KeyFile).Unprotect(Sealed), Password);
}

TEST_F(PasswordStoreTest, KeyFileIsPrivateToTheUser) {
    Store.Protect(Password);
    struct stat St {};
    ASSERT_EQ(::stat(KeyFile.c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 0777, 0600u);
    EXPECT_EQ(St.st_size, 32);
}

TEST_F(PasswordStoreTest, PlainValuesAreReadUnchanged) {
    for (const std::string Value : {"", "00112233445566778899AABBCCDDEEFF", "abcdef", " 12 "})
        EXPECT_EQ(Store.Unprotect(Value), Value);
    EXPECT_EQ(Store.Protect(""), "");
}

TEST_F(PasswordStoreTest, ValueThatCannotBeOpenedCountsAsEmpty) {
    const std::string Sealed = Store.Protect(Password);
    std::string Tampered = Sealed;
    Tampered[Tampered.size() - 3] = Tampered[Tampered.size() - 3] == 'A' ? 'B' : 'A';
    const std::string Cases[] = {
        Tampered,
        std::string(TPasswordStore::Prefix) + "not base64 at all!",
        std::string(TPasswordStore::Prefix),
        std::string(TPasswordStore::Prefix) + "AAAA",
    };
    for (const std::string& Value : Cases)
        EXPECT_EQ(Store.Unprotect(Value), "") << Value;

    // another user's key (or a lost key file)
    TTempFolder Other;
    EXPECT_EQ(TPasswordStore(Other.File("k")).Unprotect(Sealed), "");
    TPasswordStore(Other.File("k")).Protect("x");
    EXPECT_EQ(TPasswordStore(Other.File("k")).Unprotect(Sealed), "");
}

TEST_F(PasswordStoreTest, DamagedKeyFileOpensNothing) {
    const std::string Sealed = Store.Protect(Password);
    TTempFolder::Write(KeyFile, "short");
    EXPECT_EQ(Store.Unprotect(Sealed), "");
}

TEST_F(PasswordStoreTest, SettingsKeepThePasswordSealed) {
    const std::string Ini = Folder.File("cfg/Varnostelica.ini");
    TSettings Settings(Ini, KeyFile);
    Settings.Load();
    Settings.SavePassword(Password);
    EXPECT_EQ(TTempFolder::Read(Ini).find(Password), std::string::npos);
    TSettings Next(Ini, KeyFile);
    Next.Load();
    EXPECT_EQ(Next.Password(), Password);

    Settings.SavePassword("");
    TIniFile File(Ini);
    File.Load();
    EXPECT_EQ(File.Value("System", "Password"), "");
}

TEST_F(PasswordStoreTest, SettingsKeyFileLiesBesideTheIniFile) {
    const std::string Ini = Folder.File("cfg/Varnostelica.ini");
    TSettings Settings(Ini);
    Settings.Load();
    Settings.SavePassword(Password);
    EXPECT_TRUE(std::filesystem::exists(Folder.File("cfg/Varnostelica.key")));
}

} // namespace
