// The password maker: the key line rewrite of the bootloader source, and the button's run with
// its answers and what each leaves in the settings, the source and the clipboard.
#include "FakeDialogs.h"
#include "FakeEngine.h"
#include "FakeWindow.h"
#include "QtPrinters.h"
#include "TempFolder.h"
#include "app/Main.h"
#include "app/PasswordMaker.h"
#include "app/PasswordStore.h"
#include "app/ProgrammingPage.h"
#include "tests/FileSizeLimit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace varnos {
namespace {

using test::TFakeDialogs;
using test::TFakeEngine;

// Sixteen known bytes, used where exact output is compared.
const TPasswordBytes kBytes = {0x00, 0x01, 0x2A, 0x3B, 0x4C, 0x5D, 0x6E, 0x7F,
                               0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0xFF};
// The line KeyLine must produce for kBytes: the BootKey: label, a tab, .db, two tabs, then each
// byte as $ and two upper-case hex digits, separated by commas.
const QByteArray kKeyLine("BootKey:\t.db\t\t$00,$01,$2A,$3B,$4C,$5D,$6E,$7F,$80,$91,$A2,$B3,$C4,"
                          "$D5,$E6,$FF");

TEST(PasswordMaker, PasswordTextAndKeyLine) {
    // PasswordText writes two upper-case hex digits per byte with no separators, 32 digits in all.
    EXPECT_EQ(PasswordText(kBytes), "006530868E0AEF24F719FA17A94605BE");
    EXPECT_EQ(KeyLine(kBytes), kKeyLine);
}

TEST(PasswordMaker, TwoDrawsDiffer) {
    // Two draws from the random source are expected to differ.
    EXPECT_NE(DrawPasswordBytes(), DrawPasswordBytes());
}

// The cases set the matching rules. BootKey: must start the line, in any letter case, with its
// colon. The whole line is replaced, comment included, and only the last key line changes. Every
// line end becomes CR LF, with one added after the last line. Bytes above 0x7F pass through
// unchanged. When nothing matches the result is nullopt.
TEST(PasswordMaker, KeyLineRewrite) {
    const QByteArray K = kKeyLine;
    struct TCase {
        const char* Name;
        QByteArray Source;
        std::optional<QByteArray> Result;
    } Cases[] = {
        {"lower case with a trailing comment, replaced whole",
         "start:\r\nbootkey: .db $01,$02 ; the old key\r\nend\r\n",
         "start:\r\n" + K + "\r\nend\r\n"},
        {"only the later of two key lines", "BootKey: .db 1\r\nmid\r\nBOOTKEY:\t.db 2\r\nend",
         "BootKey: .db 1\r\nmid\r\n" + K + "\r\nend\r\n"},
        {"the word alone", "BootKey:", K + "\r\n"},
        {"line feeds only, last line without its end", "a\nBootKey:\n\nb",
         "a\r\n" + K + "\r\n\r\nb\r\n"},
        {"carriage returns only and mixed ends", "a\rBootKey:\r\n\n\rb\n",
         "a\r\n" + K + "\r\n\r\n\r\nb\r\n"},
        {"8-bit bytes stay as they are",
         QByteArray("; \xE4\xF6\xFC \xA9 \x80\xFF\r\nBootKey:\r\n.db \"\xB5\"\r\n"),
         QByteArray("; \xE4\xF6\xFC \xA9 \x80\xFF\r\n") + K + "\r\n.db \"\xB5\"\r\n"},
        {"indented by a tab", "\tBootKey: .db 1\r\n", std::nullopt},
        {"indented by a blank", " BootKey: .db 1\r\n", std::nullopt},
        {"the word without its colon", "BootKey .db 1\r\n", std::nullopt},
        {"empty file", "", std::nullopt},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(ReplaceKeyLine(Case.Source, K), Case.Result) << Case.Name;
}

TEST(PasswordMaker, FileErrorsNameTheFileAndTheReason) {
    TTempFolder Folder;
    const QString Missing = QString::fromStdString(Folder.File("missing/boot.asm"));
    try {
        // The read must throw, with the full path in the message.
        ReadAsmFile(Missing);
        FAIL() << "read a missing file";
    } catch (const std::runtime_error& E) {
        EXPECT_TRUE(QString::fromUtf8(E.what()).contains(Missing)) << E.what();
    }
    try {
        WriteAsmFile(Missing, "x");
        FAIL() << "wrote into a missing folder";
    } catch (const std::runtime_error& E) {
        EXPECT_TRUE(QString::fromUtf8(E.what()).contains(Missing)) << E.what();
    }
    EXPECT_FALSE(std::filesystem::exists(Folder.File("missing")));
}

// The name comes from a file dialog: whatever it names, the read ends at once, and only a
// regular file within the bound is read.
TEST(PasswordMaker, ReadsOnlyARegularFileWithinTheBound) {
    TTempFolder Folder;
    const std::string Fifo = Folder.File("boot.fifo");
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    // Watchdog: a reader stuck in opening the FIFO gets a writer, which lets it fail the
    // test instead of hanging it.
    std::atomic<bool> Done{false};
    // Waits up to 1000 × 10 ms, about ten seconds, for the cases to finish. After that it keeps
    // opening the FIFO for writing. A non-blocking open for writing succeeds only while a reader
    // is waiting, and then it releases a reader stuck in open.
    std::thread Watchdog([&] {
        for (int I = 0; I < 1000 && !Done; ++I)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (!Done) {
            const int Fd = ::open(Fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (Fd >= 0)
                ::close(Fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // Creates an empty file and extends it to Size bytes with resize_file.
    const auto Sized = [&](const char* Name, std::size_t Size) {
        const std::string File = Folder.File(Name);
        TTempFolder::Write(File, "");
        std::filesystem::resize_file(File, Size);
        return File;
    };
    struct TCase {
        std::string File;
        const char* Error; // nothing when the file is read
    };
    // A FIFO, a device, a folder and a file one byte over MaxAsmFileSize are all refused. A file
    // of exactly MaxAsmFileSize is read, so the bound is inclusive.
    const TCase Cases[] = {
        {Fifo, "it is no regular file"},
        {"/dev/null", "it is no regular file"},
        {Folder.Path().string(), "it is no regular file"},
        {Sized("huge.asm", MaxAsmFileSize + 1), "it is larger than"},
        {Sized("largest.asm", MaxAsmFileSize), nullptr},
    };
    for (const TCase& Case : Cases) {
        const QString Name = QString::fromStdString(Case.File);
        try {
            const QByteArray Content = ReadAsmFile(Name);
            EXPECT_EQ(Case.Error, nullptr) << Case.File << " was read";
            // A file that is read is read whole.
            EXPECT_EQ(static_cast<std::size_t>(Content.size()),
                      std::filesystem::file_size(Case.File));
        } catch (const std::runtime_error& E) {
            // An error for a file that should have been read is reported, and the loop goes on to
            // the next case.
            if (Case.Error == nullptr) {
                ADD_FAILURE() << E.what();
                continue;
            }
            EXPECT_TRUE(QString::fromUtf8(E.what()).contains(Name)) << E.what();
            EXPECT_NE(std::string(E.what()).find(Case.Error), std::string::npos) << E.what();
        }
    }
    // Stops the watchdog before joining it, otherwise join could wait for its whole loop.
    Done = true;
    Watchdog.join();
}

TEST(PasswordMaker, WriteThatDoesNotFitLeavesTheSourceAsItWas) {
    TTempFolder Folder;
    const std::string File = Folder.File("boot.asm");
    const std::string Old(64, 'o');
    TTempFolder::Write(File, Old);
    {
        // Within this scope TFileSizeLimit(100) is in force, and under it the 300-byte write is
        // expected to throw.
        const TFileSizeLimit Limit(100);
        EXPECT_THROW(WriteAsmFile(QString::fromStdString(File), QByteArray(300, 'n')),
                     std::runtime_error);
    }
    // The failed write leaves the old content in place, and the folder still holds one entry, so
    // no other file is left behind.
    EXPECT_EQ(TTempFolder::Read(File), Old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(PasswordMaker, WriteReplacesTheFileWholeAndKeepsItsPermissions) {
    TTempFolder Folder;
    const std::string File = Folder.File("boot.asm");
    TTempFolder::Write(File, "old content that is longer than the new one\r\n");
    std::filesystem::permissions(File, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    // The new content is shorter than the old, so an old tail that survived would show up in the
    // read below.
    WriteAsmFile(QString::fromStdString(File), QByteArray("new\r\n"));
    EXPECT_EQ(TTempFolder::Read(File), "new\r\n");
    // The file's permission bits are the same after the rewrite as before it.
    EXPECT_EQ(std::filesystem::status(File).permissions(), std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_write |
                                                               std::filesystem::perms::group_read);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

// A source with the key line between other lines, carrying a trailing comment that the rewrite
// must drop.
const char* const kSource = "; bootloader\r\n"
                            ".equ\tX = 1\r\n"
                            "BootKey:\t.db\t\t$01,$02 ; the old key\r\n"
                            "\trjmp\tstart\r\n";

class PasswordButton : public test::TFakeWindowTest<> {
protected:
    std::string Asm;

    // Puts the source in a src subfolder, so that a test can remove that folder. It also sets the
    // clipboard to "before" so tests can tell whether a run wrote to it.
    void SetUp() override {
        std::filesystem::create_directories(Folder.Path() / "src");
        Asm = Folder.File("src/boot.asm");
        TTempFolder::Write(Asm, kSource);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }

    std::string Ini() const { return TTempFolder::Read(IniFile()); }

    // Opens the window with a stored plain password by default; Answers lets a test supply its own
    // dialogs.
    TMainForm& Open(const std::string& IniText = "[System]\r\nPassword=00112233\r\n",
                    IDialogs* Answers = nullptr) {
        OpenWindow(IniText, Answers).show();
        return *Form;
    }

    // Runs the button with the source chosen and the question answered.
    void Run(TAnswer Answer) {
        // Queues the source file for the file dialog and the answer for the save question, then
        // clicks the button.
        Dialogs.FileAnswers = {QString::fromStdString(Asm)};
        Dialogs.YesNoCancelAnswers = {Answer};
        Form->TS5->BtnPassword->click();
    }

    // The value of Password in the settings file; nothing when the key is missing.
    std::optional<std::string> StoredPassword() const {
        const std::string Text = Ini();
        // Looks for the key after a line end, which holds because the settings text begins with a
        // section line. 11 is the length of "\r\nPassword=". The value runs to the next CR LF, or
        // to the end of the text if there is none.
        const std::size_t At = Text.find("\r\nPassword=");
        if (At == std::string::npos)
            return std::nullopt;
        const std::size_t Start = At + 11;
        return Text.substr(Start, Text.find("\r\n", Start) - Start);
    }

    // Turns the 32 hex digits back into 16 bytes, two digits per byte, and builds the key line
    // KeyLine would write for them.
    static std::string KeyLineOf(const std::string& Password) {
        TPasswordBytes Bytes{};
        for (std::size_t I = 0; I < Bytes.size(); ++I)
            Bytes[I] = static_cast<uint8_t>(std::stoi(Password.substr(2 * I, 2), nullptr, 16));
        return KeyLine(Bytes).toStdString();
    }
    // kSource with its key line replaced by the one for Password.
    static std::string Patched(const std::string& Password) {
        return "; bootloader\r\n.equ\tX = 1\r\n" + KeyLineOf(Password) + "\r\n\trjmp\tstart\r\n";
    }
};

TEST_F(PasswordButton, YesKeepsThePasswordProtectedAndPatchesTheSource) {
    TMainForm& W = Open();
    EXPECT_TRUE(W.TS5->BtnPassword->isEnabled());
    Run(TAnswer::Yes);
    // Any error text is printed if this check fails.
    ASSERT_TRUE(Dialogs.Errors.isEmpty()) << Dialogs.Errors.join(QLatin1Char('\n')).toStdString();
    const std::string Password = W.GetPassword();
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$"))
                    .match(QString::fromStdString(Password))
                    .hasMatch())
        << Password;
    // Exactly one question is asked: whether to save the password to the INI file.
    EXPECT_EQ(Dialogs.Questions,
              QStringList{QStringLiteral("Do you want to save Password to INI file ?")});
    EXPECT_EQ(TTempFolder::Read(Asm), Patched(Password));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(Password));

    const std::optional<std::string> Stored = StoredPassword();
    ASSERT_TRUE(Stored);
    // After Yes, the settings hold a protected form of the password, never the plain digits. The
    // key file in the test folder turns it back into the current password.
    EXPECT_TRUE(TPasswordStore::IsProtected(*Stored)) << *Stored;
    EXPECT_EQ(Ini().find(Password), std::string::npos);
    EXPECT_EQ(TPasswordStore(Folder.File("Varnostelica.key")).Unprotect(*Stored), Password);
    // The chosen source is remembered under ASMFile.
    EXPECT_NE(Ini().find("ASMFile=" + Asm), std::string::npos);
    // Nothing of it reaches the protocol.
    EXPECT_FALSE(W.TS1->PlainText().contains(QString::fromStdString(Password)));
}

// After No, the Password key is kept with an empty value, but the source is still patched and the
// password still goes to the clipboard.
TEST_F(PasswordButton, NoEmptiesTheStoredPassword) {
    TMainForm& W = Open();
    Run(TAnswer::No);
    const std::string Password = W.GetPassword();
    EXPECT_EQ(Password.size(), 32u);
    EXPECT_NE(Password, "00112233");
    EXPECT_EQ(StoredPassword(), std::string());
    EXPECT_EQ(TTempFolder::Read(Asm), Patched(Password));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(Password));
}

TEST_F(PasswordButton, CancelChangesOnlyTheCurrentPassword) {
    TMainForm& W = Open();
    // Cancel replaces only the current password; the stored password, the source and the clipboard
    // all stay as they were.
    Run(TAnswer::Cancel);
    EXPECT_EQ(Dialogs.Questions.size(), 1);
    EXPECT_EQ(W.GetPassword().size(), 32u);
    EXPECT_EQ(StoredPassword(), std::string("00112233"));
    EXPECT_EQ(TTempFolder::Read(Asm), kSource);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

TEST_F(PasswordButton, CancelledFileChoiceChangesNothing) {
    TMainForm& W = Open();
    const std::string Before = Ini();
    // No file answer is queued here, and the test expects the password, the settings and the
    // questions all untouched.
    Form->TS5->BtnPassword->click();
    EXPECT_EQ(W.GetPassword(), "00112233");
    EXPECT_EQ(Ini(), Before);
    EXPECT_TRUE(Dialogs.Questions.isEmpty());
}

TEST_F(PasswordButton, MissingKeyLineNamesTheFileAndWritesNothing) {
    const std::string Source = "\tBootKey:\t.db\t\t$01\n; indented, so not found\n";
    TTempFolder::Write(Asm, Source);
    TMainForm& W = Open();
    // An indented key line is not found. The error names the file by its base name, no question is
    // asked, and neither the source nor the settings change.
    Run(TAnswer::Yes);
    EXPECT_EQ(Dialogs.Errors,
              QStringList{QStringLiteral("Can not find BootKey: in file \"boot.asm\"")});
    EXPECT_TRUE(Dialogs.Questions.isEmpty());
    EXPECT_EQ(TTempFolder::Read(Asm), Source);
    EXPECT_EQ(StoredPassword(), std::string("00112233"));
    // The new password is the current one all the same.
    EXPECT_EQ(W.GetPassword().size(), 32u);
}

TEST_F(PasswordButton, SettingsThatCannotBeWrittenStopItBeforeAPasswordIsDrawn) {
    TMainForm& W = Open();
    // A folder where the settings file was: neither reading nor replacing it works.
    std::filesystem::remove(IniFile());
    std::filesystem::create_directory(IniFile());
    Run(TAnswer::Yes);
    EXPECT_EQ(Dialogs.Errors.size(), 1);
    EXPECT_TRUE(Dialogs.Questions.isEmpty());
    EXPECT_EQ(W.GetPassword(), "00112233");
    EXPECT_EQ(TTempFolder::Read(Asm), kSource);
}

// Answers the question and then takes the source's folder away, so the source cannot be
// written back.
class TFolderRemovingDialogs : public TFakeDialogs {
public:
    std::filesystem::path Remove;
    TAnswer ConfirmYesNoCancel(QWidget* Parent, const QString& Question) override {
        // Delegates so that the queued answer is used and recorded.
        const TAnswer Answer = TFakeDialogs::ConfirmYesNoCancel(Parent, Question);
        std::filesystem::remove_all(Remove);
        return Answer;
    }
};

// The source's folder vanishes after the question, so the settings are already written when
// writing the source fails.
TEST_F(PasswordButton, SourceThatCannotBeWrittenLeavesTheSettingsWrittenAndTheClipboard) {
    TFolderRemovingDialogs Removing;
    Removing.Remove = Folder.Path() / "src";
    TMainForm& W = Open("[System]\r\nPassword=00112233\r\n", &Removing);
    // The answers are queued on Removing because the window was opened with it as its dialogs.
    Removing.FileAnswers = {QString::fromStdString(Asm)};
    Removing.YesNoCancelAnswers = {TAnswer::Yes};
    W.TS5->BtnPassword->click();
    // One error, naming the source's full path.
    ASSERT_EQ(Removing.Errors.size(), 1);
    EXPECT_TRUE(Removing.Errors[0].contains(QString::fromStdString(Asm)))
        << Removing.Errors[0].toStdString();
    const std::optional<std::string> Stored = StoredPassword();
    ASSERT_TRUE(Stored);
    EXPECT_EQ(TPasswordStore(Folder.File("Varnostelica.key")).Unprotect(*Stored), W.GetPassword());
    // The clipboard is not touched when the source cannot be written.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

TEST_F(PasswordButton, LineFeedSourceIsWrittenWithCarriageReturns) {
    // A line-feed source whose last line has no end: the rewrite uses CR LF everywhere and ends
    // the last line too.
    TTempFolder::Write(Asm, "; boot\nbootkey: .db 0 ; old\nend");
    TMainForm& W = Open();
    Run(TAnswer::No);
    EXPECT_EQ(TTempFolder::Read(Asm), "; boot\r\n" + KeyLineOf(W.GetPassword()) + "\r\nend\r\n");
}

TEST_F(PasswordButton, TwoRunsMakeTwoPasswords) {
    TMainForm& W = Open();
    Run(TAnswer::No);
    const std::string First = W.GetPassword();
    Run(TAnswer::No);
    const std::string Second = W.GetPassword();
    EXPECT_NE(First, Second);
    // The source holds the second password's line, not the first.
    EXPECT_EQ(TTempFolder::Read(Asm), Patched(Second));
}

TEST_F(PasswordButton, DialogStartsInTheFlashFoldersFirstThenWhereTheLastFileWas) {
    std::filesystem::create_directories(Folder.Path() / "fw");
    TTempFolder::Write(Folder.File("fw/app.hex"), ":00000001FF\n");
    TMainForm& W = Open("[System]\r\nFLASH=" + Folder.File("fw/app.hex") + "\r\n");
    // Two runs, both cancelled at the question, so that the second dialog can start where the
    // first choice was.
    Run(TAnswer::Cancel);
    Run(TAnswer::Cancel);
    ASSERT_EQ(Dialogs.FileDialogs.size(), 2u);
    const TFileDialogSpec& First = Dialogs.FileDialogs[0];
    // The first dialog starts in the FLASH file's folder and proposes Varnostelica.asm.
    EXPECT_EQ(First.Directory, QString::fromStdString(Folder.File("fw/")));
    EXPECT_EQ(First.FileName, QStringLiteral("Varnostelica.asm"));
    EXPECT_EQ(First.DefaultSuffix, QStringLiteral("asm"));
    EXPECT_EQ(First.Filter, QStringLiteral("Assembler files (*.asm)|*.asm|all Files (*.*)|*.*"));
    // The second dialog starts in the chosen source's folder and proposes its name.
    EXPECT_EQ(Dialogs.FileDialogs[1].Directory, QString::fromStdString(Folder.File("src/")));
    EXPECT_EQ(Dialogs.FileDialogs[1].FileName, QStringLiteral("boot.asm"));
    // The chosen source is stored even though the question was cancelled.
    EXPECT_EQ(W.Settings().ASMFile(), Asm);
}

TEST_F(PasswordButton, EnabledAsThePageIs) {
    TMainForm& W = Open();
    EXPECT_EQ(W.TS5->BtnPassword->text(), QStringLiteral("make Password"));
    EXPECT_EQ(W.TS5->BtnPassword->toolTip(),
              QStringLiteral("creates a random 16 bytes Password and change Varnostelica.asm"));
    EXPECT_TRUE(W.TS5->BtnPassword->isEnabled());
    // The button is off while the engine is in tsWorking and comes back on at tsConnected.
    Engine->SetState(tsWorking);
    EXPECT_FALSE(W.TS5->BtnPassword->isEnabled());
    Engine->SetState(tsConnected);
    EXPECT_TRUE(W.TS5->BtnPassword->isEnabled());
}

} // namespace
} // namespace varnos
