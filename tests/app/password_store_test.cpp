/*
 * Tests TPasswordStore, which seals a password with a key kept in its own key file, and TSettings,
 * which keeps the sealed value in its ini file. Each fixture test gets a fresh temporary folder
 * and one store on cfg/Varnostelica.key inside it. The tests expect Protect to make the key file
 * when it needs one, and Unprotect to return plain values unchanged but an empty string, with an
 * optional notice, for any value or key it cannot use. Some tests swap the file layer's system
 * calls through fileio::ReplaceWholeFileCalls and hand it an empty set once the step under test is
 * done.
 */
#include "FakeDialogs.h"
#include "FakeEngine.h"
#include "TempFolder.h"
#include "app/IniFile.h"
#include "app/Main.h"
#include "app/PasswordStore.h"
#include "app/Settings.h"
#include "fileio/WholeFile.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace varnos;

namespace {

// The members are initialised in declaration order, so Folder must come before KeyFile and KeyFile
// before Store, which is built on that path.
class PasswordStoreTest : public ::testing::Test {
protected:
    TTempFolder Folder;
    std::string KeyFile = Folder.File("cfg/Varnostelica.key");
    TPasswordStore Store{KeyFile};
    // A 32-character hex text, so the tests can search the sealed and saved text for it and see
    // that it never shows up there.
    const std::string Password = "00112233445566778899AABBCCDDEEFF";
};

TEST_F(PasswordStoreTest, SealedValueOpensAgainAndHidesThePassword) {
    const std::string Sealed = Store.Protect(Password);
    EXPECT_TRUE(TPasswordStore::IsProtected(Sealed));
    EXPECT_EQ(Sealed.find(Password), std::string::npos);
    EXPECT_EQ(Store.Unprotect(Sealed), Password);
    EXPECT_NE(Store.Protect(Password), Sealed); // a fresh nonce every time
    // A second store on the same path opens the value as well, so the key has to come from the
    // file and not from the first object.
    EXPECT_EQ(TPasswordStore(KeyFile).Unprotect(Sealed), Password);
}

TEST_F(PasswordStoreTest, KeyFileIsPrivateToTheUser) {
    Store.Protect(Password);
    struct stat St {};
    ASSERT_EQ(::stat(KeyFile.c_str(), &St), 0);
    // After the first seal the key file grants no access to group or others and holds exactly 32
    // bytes; the 5-byte file of a later test counts as damaged.
    EXPECT_EQ(St.st_mode & 0777, 0600u);
    EXPECT_EQ(St.st_size, 32);
}

TEST_F(PasswordStoreTest, PlainValuesAreReadUnchanged) {
    // Values without the sealed form come back byte for byte, spaces included; this holds even for
    // text identical to Password.
    for (const std::string Value : {"", "00112233445566778899AABBCCDDEEFF", "abcdef", " 12 "})
        EXPECT_EQ(Store.Unprotect(Value), Value);
    // An empty password seals to an empty text, so saving "" leaves an empty ini value, as
    // SettingsKeepThePasswordSealed checks.
    EXPECT_EQ(Store.Protect(""), "");
}

TEST_F(PasswordStoreTest, ValueThatCannotBeOpenedCountsAsEmpty) {
    const std::string Sealed = Store.Protect(Password);
    std::string Tampered = Sealed;
    // Switches one character near the end between 'A' and 'B', so the body stays decodable but its
    // content changes, and Unprotect must not open it.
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
    // No key file exists at this path yet, so nothing can be opened and the result is empty rather
    // than an exception.
    EXPECT_EQ(TPasswordStore(Other.File("k")).Unprotect(Sealed), "");
    // This seal creates a new key at the other path; a new key still cannot open a value sealed
    // under the fixture's key.
    TPasswordStore(Other.File("k")).Protect("x");
    EXPECT_EQ(TPasswordStore(Other.File("k")).Unprotect(Sealed), "");
}

TEST_F(PasswordStoreTest, DamagedKeyFileOpensNothing) {
    const std::string Sealed = Store.Protect(Password);
    // Replaces the 32-byte key with five bytes while the store object lives on, so the key is read
    // from the file again when a value is opened.
    TTempFolder::Write(KeyFile, "short");
    EXPECT_EQ(Store.Unprotect(Sealed), "");
}

// A key file that others may access, or that is damaged, is not used: the sealed value opens to
// nothing with a notice, and the next seal replaces the file by a new private key.
TEST_F(PasswordStoreTest, KeyFileThatIsNotPrivateIsRefusedAndReplaced) {
    struct TCase {
        const char* Why;
        std::function<void()> Spoil;
    };
    // Mode 0640 lets the group read and 0602 lets others write; both count as access by other
    // users. The last case gives the message for a key that is gone.
    const TCase Cases[] = {
        {"can be accessed by other users", [&] { ::chmod(KeyFile.c_str(), 0640); }},
        {"can be accessed by other users", [&] { ::chmod(KeyFile.c_str(), 0602); }},
        {"is damaged", [&] { TTempFolder::Write(KeyFile, "short"); }},
        {"is missing", [&] { std::filesystem::remove(KeyFile); }},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Why);
        // Starts each case without a key, so the next Protect makes a fresh one instead of reusing
        // the key the previous case spoiled or replaced.
        std::filesystem::remove(KeyFile);
        const std::string Sealed = Store.Protect(Password);
        Case.Spoil();
        std::string Notice;
        EXPECT_EQ(Store.Unprotect(Sealed, &Notice), "");
        EXPECT_EQ(Notice, "The stored password is not used: its key file \"" + KeyFile + "\" " +
                              Case.Why + ".");

        // Sealing after a refusal writes a new key, which must be a regular file with mode 0600,
        // checked with lstat so a link would not pass.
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

// Anything but a regular file at the key's name is refused when reading (a FIFO must not hang
// the reader) and left as it is when sealing.
TEST_F(PasswordStoreTest, KeyFileThatIsNoRegularFileIsLeftAlone) {
    // mkfifo needs the cfg folder, which otherwise only the store itself would create.
    std::filesystem::create_directories(Folder.File("cfg"));
    ASSERT_EQ(::mkfifo(KeyFile.c_str(), 0600), 0);
    // The notice expected below is about the key file, so the body after the prefix never has to
    // be a real seal.
    const std::string Sealed = "protected:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    std::string Notice;
    EXPECT_EQ(Store.Unprotect(Sealed, &Notice), "");
    EXPECT_EQ(Notice, "The stored password is not used: its key file \"" + KeyFile +
                          "\" is no regular file.");
    // try and ADD_FAILURE are used instead of EXPECT_THROW so the exact text of the exception can
    // be compared.
    try {
        Store.Protect(Password);
        ADD_FAILURE() << "sealed";
    } catch (const std::runtime_error& E) {
        EXPECT_EQ(E.what(), "Cannot create key file \"" + KeyFile + "\": it is no regular file");
    }
    struct stat St {};
    ASSERT_EQ(::lstat(KeyFile.c_str(), &St), 0);
    EXPECT_TRUE(S_ISFIFO(St.st_mode));
}

// The user's own link to her key is read and written through and stays a link; a link of
// another user is refused and not replaced.
TEST_F(PasswordStoreTest, KeyFileFollowsOnlyTheUsersOwnLinks) {
    std::filesystem::create_directories(Folder.File("cfg/keys"));
    // The link target is relative, so it resolves inside cfg to cfg/keys/real.key.
    std::filesystem::create_symlink("keys/real.key", KeyFile);
    // The first seal creates the key behind the link: afterwards the name is still a link, and the
    // target is a regular 0600 file.
    const std::string Sealed = Store.Protect(Password);
    struct stat St {};
    ASSERT_EQ(::lstat(KeyFile.c_str(), &St), 0);
    EXPECT_TRUE(S_ISLNK(St.st_mode));
    ASSERT_EQ(::lstat(Folder.File("cfg/keys/real.key").c_str(), &St), 0);
    EXPECT_TRUE(S_ISREG(St.st_mode));
    EXPECT_EQ(St.st_mode & 0777, 0600u);
    EXPECT_EQ(Store.Unprotect(Sealed), Password);

    // Giving a link to another user needs root, so the second half runs only as root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user needs root to make";
    // lchown changes the owner of the link itself; the key file behind it stays the same.
    ASSERT_EQ(::lchown(KeyFile.c_str(), 65534, 65534), 0);
    std::string Notice;
    EXPECT_EQ(Store.Unprotect(Sealed, &Notice), "");
    EXPECT_EQ(Notice, "The stored password is not used: its key file \"" + KeyFile +
                          "\" cannot be opened: " + std::strerror(EACCES) + " (\"" + KeyFile +
                          "\" is a symbolic link of another user).");
    // With the target gone, sealing would have to create a key; it throws instead, and the test
    // checks that no key appears behind the link and that the link stays.
    std::filesystem::remove(Folder.File("cfg/keys/real.key"));
    EXPECT_THROW(Store.Protect(Password), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(Folder.File("cfg/keys/real.key")));
    ASSERT_EQ(::lstat(KeyFile.c_str(), &St), 0);
    EXPECT_TRUE(S_ISLNK(St.st_mode));
}

// A key that appears between the check and the creation is kept and used: two starts never make
// two keys.
TEST_F(PasswordStoreTest, KeyMadeMeanwhileIsNeverReplaced) {
    // The hook lambda captures nothing, so the path and the key it plants are kept in statics.
    static std::string Planted;
    static std::string PlantedKey;
    Planted = KeyFile;
    const std::string First = Store.Protect(Password);
    // Keeps the first key's bytes and removes the file, so the second Protect has to create a key
    // and the hook can plant the old one after the walk and before that creation.
    PlantedKey = TTempFolder::Read(KeyFile);
    std::filesystem::remove(KeyFile);
    fileio::TWholeFileCalls Calls;
    Calls.AfterWalk = [] {
        TTempFolder::Write(Planted, PlantedKey);
        ::chmod(Planted.c_str(), 0600);
    };
    fileio::ReplaceWholeFileCalls(Calls);
    const std::string Second = Store.Protect(Password);
    fileio::ReplaceWholeFileCalls({});
    // The planted key survives and the second seal used it, so the values sealed before and during
    // the race both open.
    EXPECT_EQ(TTempFolder::Read(KeyFile), PlantedKey);
    EXPECT_EQ(Store.Unprotect(First), Password);
    EXPECT_EQ(Store.Unprotect(Second), Password);
    // Exactly one entry in cfg: no second key and no leftover temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.File("cfg")),
                            std::filesystem::directory_iterator()),
              1);
}

// A key whose close or folder sync failed may be gone after a power loss: the seal is refused,
// so no password is stored under it.
TEST_F(PasswordStoreTest, FailedCloseOrFolderSyncOfANewKeyIsReported) {
    struct TCase {
        const char* Step;
        fileio::TWholeFileCalls Calls;
    };
    fileio::TWholeFileCalls FailingClose;
    // Closes the real descriptor so none is leaked, then reports a failure with EDQUOT.
    FailingClose.Close = [](int Fd) {
        ::close(Fd);
        errno = EDQUOT;
        return -1;
    };
    fileio::TWholeFileCalls FailingFolderSync;
    FailingFolderSync.SyncFolder = [](int) {
        errno = EIO;
        return -1;
    };
    const TCase Cases[] = {{"close", FailingClose}, {"folder sync", FailingFolderSync}};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Step);
        // Without removing the key, Protect would reuse the one from the previous case and never
        // reach the failing close or folder sync.
        std::filesystem::remove(KeyFile);
        fileio::ReplaceWholeFileCalls(Case.Calls);
        try {
            Store.Protect(Password);
            ADD_FAILURE() << "sealed";
        } catch (const std::runtime_error& E) {
            // Only the start of the message is checked, since the rest of it carries the system's
            // error text.
            EXPECT_NE(std::string(E.what()).find("Cannot create key file \"" + KeyFile + "\""),
                      std::string::npos)
                << E.what();
        }
        fileio::ReplaceWholeFileCalls({});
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

    // The form is given only the ini name and finds the same key, since the key file lies beside
    // the ini, as the last test checks.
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
    // Built without a key path, the settings put the key next to the ini, in the same folder and
    // with the ini's base name.
    TSettings Settings(Ini);
    Settings.Load();
    Settings.SavePassword(Password);
    EXPECT_TRUE(std::filesystem::exists(Folder.File("cfg/Varnostelica.key")));
}

} // namespace
