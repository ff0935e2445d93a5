#include "FakeDialogs.h"
#include "FakeEngine.h"
#include "TempFolder.h"
#include "app/IniFile.h"
#include "app/Main.h"
#include "app/PasswordStore.h"
#include "app/Settings.h"

#include <functional>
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

// A key file that others may access, or that is no regular file of this user, is not used (a
// FIFO must not hang the reader either): the sealed value opens to nothing with a notice, and
// the next seal replaces the file by a new private key.
TEST_F(PasswordStoreTest, KeyFileThatIsNotPrivateIsRefusedAndReplaced) {
    struct TCase {
        const char* Why;
        std::function<void()> Spoil;
    };
    const std::string Copy = Folder.File("copy.key");
    const TCase Cases[] = {
        {"can be accessed by other users", [&] { ::chmod(KeyFile.c_str(), 0640); }},
        {"can be accessed by other users", [&] { ::chmod(KeyFile.c_str(), 0602); }},
        {"is no regular file",
         [&] {
             std::filesystem::remove(KeyFile);
             ::mkfifo(KeyFile.c_str(), 0600);
         }},
        {"is a symbolic link",
         [&] {
             std::filesystem::rename(KeyFile, Copy);
             std::filesystem::create_symlink(Copy, KeyFile);
         }},
        {"is damaged", [&] { TTempFolder::Write(KeyFile, "short"); }},
        {"is missing", [&] { std::filesystem::remove(KeyFile); }},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Why);
        std::filesystem::remove(KeyFile);
        std::filesystem::remove(Copy);
        const std::string Sealed = Store.Protect(Password);
        Case.Spoil();
        std::string Notice;
        EXPECT_EQ(Store.Unprotect(Sealed, &Notice), "");
        EXPECT_EQ(Notice, "The stored password is not used: its key file \"" + KeyFile + "\" " +
                              Case.Why + ".");

        const std::string Resealed = Store.Protect(Password);
        struct stat St {};
        ASSERT_EQ(::lstat(KeyFile.c_str(), &St), 0);
        EXPECT_TRUE(S_ISREG(St.st_mode));
        EXPECT_EQ(St.st_mode & 0777, 0600u);
        Notice.clear();
        EXPECT_EQ(Store.Unprotect(Resealed, &Notice), Password);
        EXPECT_EQ(Notice, "");
        EXPECT_EQ(Store.Unprotect(Sealed), ""); // the refused key is gone
    }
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

// The window tells why the stored password is not used, in its protocol.
TEST_F(PasswordStoreTest, RefusedKeyFileIsNotedInTheProtocol) {
    const std::string Ini = Folder.File("cfg/Varnostelica.ini");
    TSettings Settings(Ini, KeyFile);
    Settings.Load();
    Settings.SavePassword(Password);
    ::chmod(KeyFile.c_str(), 0644);
    TSettings Next(Ini, KeyFile);
    Next.Load();
    EXPECT_EQ(Next.Password(), "");
    EXPECT_NE(Next.PasswordNotice().find("can be accessed by other users"), std::string::npos);

    test::TFakeDialogs Dialogs;
    TMainFormOptions Options;
    Options.Dialogs = &Dialogs;
    Options.SettingsFile = Ini;
    Options.CreateEngine = [](IApplication& App) -> IVarnostelicaPtr {
        return std::make_shared<test::TFakeEngine>(App);
    };
    TMainForm Form(std::move(Options));
    EXPECT_TRUE(Form.TS1->PlainText().contains(QString::fromStdString(Next.PasswordNotice())))
        << Form.TS1->PlainText().toStdString();
    EXPECT_TRUE(Dialogs.Errors.empty());
}

TEST_F(PasswordStoreTest, SettingsKeyFileLiesBesideTheIniFile) {
    const std::string Ini = Folder.File("cfg/Varnostelica.ini");
    TSettings Settings(Ini);
    Settings.Load();
    Settings.SavePassword(Password);
    EXPECT_TRUE(std::filesystem::exists(Folder.File("cfg/Varnostelica.key")));
}

} // namespace
