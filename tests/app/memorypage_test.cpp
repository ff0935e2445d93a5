// The EEPROM and SRAM pages in the window, with an engine that has no device behind it: their
// controls, states, menus, colours as drawn, the Enter key, the register line and the page
// switching that loads the part description.
#include "FakeDialogs.h"
#include "FakeWindow.h"
#include "InfoEngine.h"
#include "QtPrinters.h"
#include "TempFolder.h"
#include "app/DeviceInfoPage.h"
#include "app/HexView.h"
#include "app/Main.h"
#include "app/MemoryPage.h"
#include "app/ProgrammingPage.h"

#include <QAction>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace varnos {
namespace {

using test::TFakeDialogs;
using test::TInfoEngine;

TByteArray Counting(size_t Size) {
    TByteArray Bytes(Size);
    for (size_t I = 0; I < Size; ++I)
        Bytes[I] = static_cast<uint8_t>(I);
    return Bytes;
}

// Each test opens the window over a TInfoEngine that ConfigureEngine sets up, and reaches the two
// memory pages through the accessors below.
class MemoryPages : public test::TFakeWindowTest<TInfoEngine> {
protected:
    // A device with SRAM from $60, 1024 bytes of it, pages of 64 bytes.
    void ConfigureEngine(TInfoEngine& Device) override {
        Device.EepromSize = 512;
        // SRAM starts at $60 and is 1024 bytes long, so it ends at 0x60 + 0x400 = 0x460. That is
        // why the SRAM view is loaded with 0x460 bytes, covering addresses 0 to 0x45F.
        Device.RamStart = 0x60;
        Device.RamSize = 1024;
        Device.PageSize = 64;
    }
    // The settings text is passed on to OpenWindow; by default it is empty.
    TMainForm& Open(const std::string& Ini = {}) { return OpenWindow(Ini); }
    // The tests treat TS3 as the EEPROM page and TS4 as the SRAM page, and the first test checks
    // those object names.
    TMemoryPage& Eeprom() { return *Form->TS3; }
    TMemoryPage& Ram() { return *Form->TS4; }
};

// findChild searches the whole widget tree by object name and returns null when no child matches.
// The callers check that null with ASSERT_NE before they use the result.
template <class T> T* Named(QWidget& Parent, const char* Name) {
    return Parent.findChild<T*>(QString::fromLatin1(Name));
}

TEST_F(MemoryPages, ComponentsCarryTheirNamesAndCaptions) {
    TMainForm& W = Open();
    W.show();
    // Waits until the window is exposed, so the sizes checked below are the laid-out ones.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    EXPECT_EQ(Named<THexView>(W, "HEE"), Eeprom().View);
    EXPECT_EQ(Named<THexView>(W, "HES"), Ram().View);
    EXPECT_EQ(Eeprom().objectName(), QStringLiteral("TS3"));
    EXPECT_EQ(Ram().objectName(), QStringLiteral("TS4"));
    const struct {
        const char* Name;
        const char* Caption;
    } Buttons[] = {
        {"BtnReadEeprom", "&Read from device"}, {"BtnWriteEeprom", "&Write to device"},
        {"BtnLoadEeprom", "&Load from file"},   {"BtnSaveEeprom", "&Save to file"},
        {"BtnReadRam", "&Read from device"},    {"BtnWriteRam", "&Write to device"},
    };
    for (const auto& B : Buttons) {
        SCOPED_TRACE(B.Name);
        QPushButton* Button = Named<QPushButton>(W, B.Name);
        ASSERT_NE(Button, nullptr);
        EXPECT_EQ(Button->text(), QString::fromLatin1(B.Caption));
        // Every button has a fixed height of 25 and is at least 100 wide.
        EXPECT_EQ(Button->height(), 25);
        EXPECT_GE(Button->width(), 100);
        // The caption fits, whatever the desktop's font.
        W.PC->setCurrentWidget(Button->parentWidget());
        EXPECT_GE(Button->width(), Button->sizeHint().width());
    }
    EXPECT_EQ(Eeprom().BtnLoad, Named<QPushButton>(W, "BtnLoadEeprom"));
    // Only the EEPROM page has a load button. On the SRAM page BtnLoad is null, so any code that
    // uses it must check for that.
    EXPECT_EQ(Ram().BtnLoad, nullptr);
    const struct {
        TMemoryPage* Page;
        const char* Menu;
        const char* Items[3];
    } Menus[] = {
        {&Eeprom(), "PopupEeprom", {"MItemSelect", "MItemUnselect", "MItemClear"}},
        {&Ram(), "PopupRam", {"MItemSelectRam", "MItemUnselectRam", "MItemRamClear"}},
    };
    for (const auto& M : Menus) {
        SCOPED_TRACE(M.Menu);
        QMenu* Menu = Named<QMenu>(W, M.Menu);
        ASSERT_NE(Menu, nullptr);
        // Each view's context menu is the named QMenu of its own page.
        EXPECT_EQ(M.Page->View->PopupMenu(), Menu);
        const QList<QAction*> Items = Menu->actions();
        ASSERT_EQ(Items.size(), 3);
        // Both menus show the same three captions in the same order; only the actions' object
        // names differ.
        const char* Captions[] = {"select cells", "remove selection", "clear cells"};
        for (int I = 0; I < 3; ++I) {
            EXPECT_EQ(Items[I]->objectName(), QString::fromLatin1(M.Items[I]));
            EXPECT_EQ(Items[I]->text(), QString::fromLatin1(Captions[I]));
        }
    }
    QLabel* Info = Named<QLabel>(W, "LInfo");
    // The register line exists only on the SRAM page, set in 8-point Courier New; the EEPROM
    // page's LInfo is null.
    ASSERT_EQ(Info, Ram().LInfo);
    EXPECT_EQ(Info->font().family(), QStringLiteral("Courier New"));
    EXPECT_EQ(Info->font().pointSize(), 8);
    EXPECT_EQ(Eeprom().LInfo, nullptr);
}

TEST_F(MemoryPages, ButtonsAndMenuItemsFollowTheViewsContent) {
    TMainForm& W = Open();
    // Emits aboutToShow so that the page refreshes its menu items. It then checks that all three
    // items share one enabled state and returns that state.
    const auto MenuEnabled = [](TMemoryPage& Page) {
        emit Page.Popup->aboutToShow();
        const bool On = Page.MItemSelect->isEnabled();
        EXPECT_EQ(Page.MItemUnselect->isEnabled(), On);
        EXPECT_EQ(Page.MItemClear->isEnabled(), On);
        return On;
    };
    // With nothing loaded, reading and loading are possible, but there is nothing to write or
    // save.
    EXPECT_TRUE(Eeprom().BtnRead->isEnabled());
    EXPECT_TRUE(Eeprom().BtnLoad->isEnabled());
    EXPECT_FALSE(Eeprom().BtnWrite->isEnabled());
    EXPECT_FALSE(Eeprom().BtnSave->isEnabled());
    EXPECT_TRUE(Ram().BtnRead->isEnabled());
    EXPECT_FALSE(Ram().BtnWrite->isEnabled());
    EXPECT_FALSE(MenuEnabled(Eeprom()));
    EXPECT_FALSE(MenuEnabled(Ram()));

    // Loading content enables writing and saving on that page only; the SRAM write button stays
    // off until the SRAM view has content.
    W.LoadEditor(Eeprom(), Counting(512));
    EXPECT_TRUE(Eeprom().BtnWrite->isEnabled());
    EXPECT_TRUE(Eeprom().BtnSave->isEnabled());
    EXPECT_TRUE(MenuEnabled(Eeprom()));
    EXPECT_FALSE(Ram().BtnWrite->isEnabled());
    W.LoadEditor(Ram(), Counting(0x460));
    EXPECT_TRUE(Ram().BtnWrite->isEnabled());
    EXPECT_TRUE(MenuEnabled(Ram()));

    // A device that cannot write EEPROM or read SRAM.
    Engine->SetSupport(spReadEeprom);
    // With spReadEeprom as the only support, EEPROM write and save go off, and so do both SRAM
    // buttons, even though both views hold content.
    EXPECT_FALSE(Eeprom().BtnWrite->isEnabled());
    EXPECT_FALSE(Eeprom().BtnSave->isEnabled());
    EXPECT_FALSE(Ram().BtnRead->isEnabled());
    EXPECT_FALSE(Ram().BtnWrite->isEnabled());
    // The menu depends only on the view having content, not on what the device supports.
    EXPECT_TRUE(MenuEnabled(Ram()));

    // Loading an empty array disables the menu again.
    W.LoadEditor(Eeprom(), {});
    EXPECT_FALSE(MenuEnabled(Eeprom()));
}

TEST_F(MemoryPages, LoadEditorKeepsTheCaretAndDropsMarksAndUndo) {
    TMainForm& W = Open();
    W.show();
    THexModel& Model = Eeprom().Model();
    W.LoadEditor(Eeprom(), Counting(512));
    // Sets up a caret at 0x123, a scrolled view, one typed digit and an undo step, all of which
    // the reload below must handle.
    Model.SetCaretPos(0x123);
    Model.SetTopRow(10);
    ASSERT_TRUE(Model.TypeHexDigit('a'));
    ASSERT_TRUE(Model.CanUndo());

    // Reloads with 512 bytes of 0x5A.
    W.LoadEditor(Eeprom(), TByteArray(512, 0x5A));
    // The caret and the scroll position survive the reload, but change marks, the modified flag
    // and the undo history are dropped.
    EXPECT_EQ(Model.CaretPos(), 0x123);
    EXPECT_EQ(Model.TopRow(), 10);
    EXPECT_FALSE(Model.AnyChanged());
    EXPECT_FALSE(Model.Modified());
    EXPECT_FALSE(Model.CanUndo());
    EXPECT_EQ(Model.Byte(0x123), 0x5A);
    // The reload leaves screen updates turned on, so the view is not left frozen.
    EXPECT_TRUE(Eeprom().View->updatesEnabled());

    // Shorter content: the caret stays inside it.
    W.LoadEditor(Eeprom(), TByteArray(64, 1));
    // With 64 bytes the caret is pulled below 64, and the top row stays within the row count.
    EXPECT_LT(Model.CaretPos(), 64);
    EXPECT_LE(Model.TopRow(), Model.RowCount());
}

TEST_F(MemoryPages, MenuItemsWorkOnTheirOwnView) {
    TMainForm& W = Open();
    // EEPROM holds only 0xFF and SRAM holds only 0x77, so a cleared cell shows up as 0x00.
    W.LoadEditor(Eeprom(), TByteArray(512, 0xFF));
    W.LoadEditor(Ram(), TByteArray(0x460, 0x77));

    // "clear cells" on the SRAM view zeroes the SRAM from the device's start on.
    Ram().MItemClear->trigger();
    // 0x5F is below RamStart and keeps 0x77 without a mark; 0x60 is the first SRAM address and is
    // zeroed and marked.
    EXPECT_EQ(Ram().Model().Byte(0x5F), 0x77);
    EXPECT_EQ(Ram().Model().Byte(0x60), 0x00);
    EXPECT_TRUE(Ram().Model().Changed(0x60));
    EXPECT_FALSE(Ram().Model().Changed(0x5F));
    EXPECT_FALSE(Eeprom().Model().AnyChanged());

    // "remove selection" drops every change mark in this view.
    Ram().MItemUnselect->trigger();
    EXPECT_FALSE(Ram().Model().AnyChanged());
    // Without a selection, "select cells" marks the SRAM view from address 32 on: 31 stays
    // unmarked and 32 is marked.
    Ram().MItemSelect->trigger();
    EXPECT_FALSE(Ram().Model().Changed(31));
    EXPECT_TRUE(Ram().Model().Changed(32));

    // The EEPROM view holds $FF only: nothing to clear.
    Eeprom().MItemClear->trigger();
    EXPECT_FALSE(Eeprom().Model().AnyChanged());
    // With an explicit selection of 3 to 5, "select cells" marks those cells and leaves 6 alone.
    Eeprom().Model().Select(3, 5);
    Eeprom().MItemSelect->trigger();
    EXPECT_TRUE(Eeprom().Model().Changed(3));
    EXPECT_FALSE(Eeprom().Model().Changed(6));
}

// Destroying the window while the SRAM view has focus and a selection must go through without a
// crash. Reaching SUCCEED is the whole check.
TEST_F(MemoryPages, WindowGoesQuietlyWithTheFocusInAView) {
    TMainForm& W = Open();
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    W.PC->setCurrentWidget(&Ram());
    W.LoadEditor(Ram(), Counting(0x460));
    Ram().View->setFocus();
    Ram().Model().Select(0x20, 0x30);
    Form.reset();
    SUCCEED();
}

TEST_F(MemoryPages, EnterSwitchesThePaneWithAnyModifierAndGoesNoFurther) {
    TMainForm& W = Open();
    W.show();
    W.PC->setCurrentWidget(&Eeprom());
    W.LoadEditor(Eeprom(), Counting(512));
    THexModel& Model = Eeprom().Model();
    // The caret sits at 20, and the presses below must leave it there.
    Model.SetCaretPos(20);
    using TPane = THexModel::TPane;
    const struct {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        TPane Pane;
    } Presses[] = {
        {Qt::Key_Return, Qt::NoModifier, TPane::Char},
        {Qt::Key_Return, Qt::ShiftModifier, TPane::Hex},
        {Qt::Key_Enter, Qt::ControlModifier, TPane::Char},
        {Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, TPane::Hex},
    };
    // Each Return or Enter press toggles between the character and hex panes, whatever the
    // modifiers are. The caret stays put and no byte is marked, so the key is not also typed into
    // the model.
    for (const auto& P : Presses) {
        QTest::keyClick(Eeprom().View, P.Key, P.Modifiers);
        EXPECT_EQ(Model.Pane(), P.Pane);
        EXPECT_EQ(Model.CaretPos(), 20);
        EXPECT_FALSE(Model.AnyChanged());
    }
    // Other keys still reach the view.
    QTest::keyClick(Eeprom().View, Qt::Key_Right);
    // Right arrow still moves the caret, from 20 to 21.
    EXPECT_EQ(Model.CaretPos(), 21);
}

// The colour that fills most of a cell as drawn: its background.
QColor DrawnBackground(const QImage& Image, const QRect& Cell) {
    // Counts every pixel colour inside the cell, with both edges inclusive. Then it keeps the most
    // frequent one; because only a strictly larger count replaces the winner, a tie goes to the
    // colour QMap orders first.
    QMap<QRgb, int> Count;
    for (int Y = Cell.top(); Y <= Cell.bottom(); ++Y)
        for (int X = Cell.left(); X <= Cell.right(); ++X)
            ++Count[Image.pixel(X, Y)];
    QRgb Best = 0;
    int Most = -1;
    for (auto It = Count.begin(); It != Count.end(); ++It)
        if (It.value() > Most) {
            Most = It.value();
            Best = It.key();
        }
    return QColor(Best);
}

// Checks the background drawn for each region of the SRAM view (registers, I/O, data buffer,
// bootloader's SRAM) and for EEPROM cells, in both panes and when selected.
TEST_F(MemoryPages, CellsAreDrawnInTheColoursOfTheirRegions) {
    TMainForm& W = Open();
    // Gives the window enough room to draw the rows that the cases scroll to.
    W.resize(700, 600);
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    W.LoadEditor(Eeprom(), Counting(0x200));
    W.LoadEditor(Ram(), Counting(0x460));
    const QColor White(255, 255, 255), Black(0, 0, 0), Red(0xFF, 0xE0, 0xE0),
        Blue(0xE0, 0xE0, 0xFF), Green(0xE0, 0xFF, 0xE0);
    // Plain character cells are drawn in the palette's tool-tip base colour, while plain hex cells
    // are white.
    const QColor Tip = Ram().palette().color(QPalette::ToolTipBase);
    const struct {
        const char* Name;
        bool RamView;
        int32_t Pos;
        bool CharPane;
        int32_t SelFirst, SelLast;
        QColor Colour;
    } Cases[] = {
        {"register, hex", true, 5, false, -1, -1, Red},
        {"register, character", true, 31, true, -1, -1, Red},
        {"register, selected", true, 31, false, 30, 33, Black},
        {"I/O, hex", true, 32, false, -1, -1, Blue},
        {"I/O, character", true, 0x5F, true, -1, -1, Blue},
        {"I/O, selected character", true, 0x40, true, 0x40, 0x41, Black},
        {"data buffer, hex", true, 0x60, false, -1, -1, Green},
        {"data buffer, character", true, 0x437, true, -1, -1, Green},
        {"data buffer, selected", true, 0x437, false, 0x436, 0x439, Black},
        {"bootloader's SRAM, hex", true, 0x438, false, -1, -1, White},
        {"bootloader's SRAM, character", true, 0x45F, true, -1, -1, Tip},
        {"bootloader's SRAM, selected character", true, 0x439, true, 0x436, 0x439, Black},
        {"EEPROM, hex", false, 0x30, false, -1, -1, White},
        {"EEPROM, character", false, 0x30, true, -1, -1, Tip},
        {"EEPROM, selected", false, 0x30, false, 0x2F, 0x31, Black},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TMemoryPage& Page = Case.RamView ? Ram() : Eeprom();
        W.PC->setCurrentWidget(&Page);
        THexModel& Model = Page.Model();
        // Either selects the range, or moves the caret off the tested cell (to 0, or to 1 when the
        // cell is 0), so the caret's highlight does not cover the colour being measured.
        if (Case.SelFirst >= 0)
            Model.Select(Case.SelFirst, Case.SelLast);
        else
            Model.SetCaretPos(Case.Pos == 0 ? 1 : 0);
        // Scrolls the cell's row to the top so that it is on screen.
        Model.SetTopRow(Model.RowOf(Case.Pos));
        Page.Repaint();
        // Grabs the viewport, because CellRect gives viewport coordinates.
        const QImage Image = Page.View->viewport()->grab().toImage();
        // The hex pane uses two columns per byte and the test takes the first of them: byte 5 of a
        // row lies at FirstHexCol + 10, and in the character pane at FirstCharCol + 5.
        const int32_t Index = Case.Pos % THexModel::BytesPerRow;
        const int32_t Col =
            Case.CharPane ? THexModel::FirstCharCol + Index : THexModel::FirstHexCol + 2 * Index;
        const QRect Cell = Page.View->CellRect(Col, Model.RowOf(Case.Pos));
        ASSERT_FALSE(Cell.isEmpty());
        EXPECT_EQ(DrawnBackground(Image, Cell), Case.Colour);
        // Drops the selection so the next case starts without one.
        Model.ClearSelection();
    }
}

TEST_F(MemoryPages, RegisterLineFollowsClicksAndTheCaret) {
    TMainForm& W = Open();
    W.show();
    W.PC->setCurrentWidget(&Ram());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    TByteArray Data(0x460, 0);
    // Register r5 gets 63 and I/O address 0x21 gets 0xA5, so the two lines below can be told
    // apart.
    Data[5] = 63;
    Data[0x21] = 0xA5;
    W.LoadEditor(Ram(), Data);

    // Clicks the hex cell of byte 5, which the view shows in row 1.
    const QRect Cell = Ram().View->CellRect(THexModel::FirstHexCol + 2 * 5, 1);
    QTest::mouseClick(Ram().View->viewport(), Qt::LeftButton, {}, Cell.center());
    EXPECT_EQ(Ram().Model().CaretPos(), 5);
    // For an address in the register range, the line reads rN = hex, then the decimal value
    // right-aligned to three places, then eight binary digits: 63 gives 0x3F, " 63", 00111111b.
    EXPECT_EQ(Ram().LInfo->text(), QStringLiteral("r5 = 0x3F,  63, 00111111b"));

    // Moving the caret by key changes the selection: the line follows.
    Ram().Model().SetCaretPos(0x20);
    QTest::keyClick(Ram().View, Qt::Key_Right);
    EXPECT_EQ(Ram().Model().CaretPos(), 0x21);
    // Address 0x21 is not a register and no part description is loaded, so the line shows only the
    // value.
    EXPECT_EQ(Ram().LInfo->text(), QStringLiteral("0xA5, 165, 10100101b"));

    // An empty view has no byte to describe.
    W.LoadEditor(Ram(), {});
    // Emits CaretMoved by hand so that the line is rebuilt for the empty view.
    emit Ram().CaretMoved();
    EXPECT_EQ(Ram().LInfo->text(), QString());
}

// The line describes the byte under the caret also after the byte changed beneath a caret that
// stayed where it was.
TEST_F(MemoryPages, RegisterLineFollowsNewContentUnderTheCaret) {
    TMainForm& W = Open();
    W.show();
    W.PC->setCurrentWidget(&Ram());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    THexModel& Model = Ram().Model();
    struct TCase {
        const char* Name;
        int32_t Caret;
        std::function<void()> Change;
        const char* Line;
    } Cases[] = {
        {"a new read", 5,
         [&] {
             TByteArray Data(0x460, 0x56);
             Data[5] = 0x77;
             W.LoadEditor(Ram(), Data);
         },
         "r5 = 0x77, 119, 01110111b"},
        {"clearing the SRAM cells", 0x61, [&] { Ram().MItemClear->trigger(); },
         "0x00,   0, 00000000b"},
        {"undoing an edit", 7,
         [&] {
             QTest::keyClick(Ram().View, Qt::Key_1);
             ASSERT_EQ(Ram().LInfo->text(), QStringLiteral("r7 = 0x16,  22, 00010110b"));
             QTest::keyClick(Ram().View, Qt::Key_Z, Qt::ControlModifier);
         },
         "r7 = 0x56,  86, 01010110b"},
    };
    // Each case sets the caret, changes the byte beneath it without moving the caret, and expects
    // the line to show the new value.
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Each case starts from a fresh fill of 0x56.
        W.LoadEditor(Ram(), TByteArray(0x460, 0x56));
        Model.SetCaretPos(Case.Caret);
        emit Ram().CaretMoved();
        // Compares only the last 20 characters, the value part "0x56,  86, 01010110b". The prefix
        // differs between register and other addresses.
        ASSERT_EQ(Ram().LInfo->text().right(20), QStringLiteral("0x56,  86, 01010110b"));
        Case.Change();
        // The caret did not move, so only the content change can have refreshed the line.
        EXPECT_EQ(Model.CaretPos(), Case.Caret);
        EXPECT_EQ(Ram().LInfo->text(), QString::fromLatin1(Case.Line));
    }
}

// Whether the end of the text is in sight.
bool EndInSight(QTextEdit* Edit) {
    // Builds a cursor at the document's end; the end is in sight when that cursor's rectangle lies
    // inside the viewport.
    QTextCursor End(Edit->document());
    End.movePosition(QTextCursor::End);
    return Edit->viewport()->rect().contains(Edit->cursorRect(End));
}

TEST_F(MemoryPages, ConnectButtonOnlyOnTheProgrammingPageAndTextPagesOpenAtTheirEnd) {
    TMainForm& W = Open();
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    // Sixty lines in each text field, so that both fields need scrolling.
    for (int I = 0; I < 60; ++I) {
        W.Output("line " + std::to_string(I), ocInfo);
        W.MInfo->append(QStringLiteral("info %1").arg(I));
    }
    // Walks the visible tabs backwards, twice, so that each page is entered after another one.
    for (int Round = 0; Round < 2; ++Round) {
        for (int I = W.PC->count() - 1; I >= 0; --I) {
            if (!W.PC->isTabVisible(I))
                continue;
            // Before each switch, both text fields are sent to their start and scrolled to the
            // top. Any view of their end must then come from the switch itself.
            for (QTextEdit* Edit : {W.TS1->MReceived, W.MInfo}) {
                Edit->moveCursor(QTextCursor::Start);
                Edit->verticalScrollBar()->setValue(0);
            }
            W.PC->setCurrentIndex(I);
            QWidget* Page = W.PC->currentWidget();
            SCOPED_TRACE(Page->objectName().toStdString());
            // The connect button is shown only while TS5 is the current page.
            EXPECT_EQ(W.BtnConnect->isVisible(), Page == static_cast<QWidget*>(W.TS5));
            // The text pages checked are TS1, with its received-text field, and TS2, with MInfo.
            QTextEdit* Edit = Page == W.TS1                          ? W.TS1->MReceived
                              : Page == static_cast<QWidget*>(W.TS2) ? W.MInfo
                                                                     : nullptr;
            if (Edit) {
                EXPECT_TRUE(EndInSight(Edit));
            }
        }
    }
}

std::string RealPart(const char* Name) {
    // VARNOS_PARTDESC_DIR is a compile-time path to the folder of part description files.
    return std::string(VARNOS_PARTDESC_DIR) + "/" + Name;
}

TEST_F(MemoryPages, PartDescriptionIsLoadedOnceAtTheFirstVisitOfTheSramPage) {
    if (!std::filesystem::exists(RealPart("ATmega8.xml")) ||
        !std::filesystem::exists(RealPart("ATtiny13.xml")))
        GTEST_SKIP() << "no part description files in " << VARNOS_PARTDESC_DIR;
    TMainForm& W = Open();
    W.show();
    // A file that does not exist leaves the part description unloaded after visiting the SRAM
    // page.
    Engine->XMLFileName = Folder.File("missing.xml");
    W.PC->setCurrentWidget(&Ram());
    EXPECT_EQ(W.XmlDoc(), nullptr);

    // A device was identified: the next visit loads its file.
    Engine->XMLFileName = RealPart("ATmega8.xml");
    // Visiting the EEPROM page does not load the file; only a visit to the SRAM page does.
    W.PC->setCurrentWidget(&Eeprom());
    EXPECT_EQ(W.XmlDoc(), nullptr);
    W.PC->setCurrentWidget(&Ram());
    TxdataDocument* Doc = W.XmlDoc();
    ASSERT_NE(Doc, nullptr);

    // A later device keeps the first device's names.
    Engine->XMLFileName = RealPart("ATtiny13.xml");
    // After the first successful load, a new file name and a new visit keep the same document
    // object.
    W.PC->setCurrentWidget(W.TS5);
    W.PC->setCurrentWidget(&Ram());
    EXPECT_EQ(W.XmlDoc(), Doc);
    TByteArray Data(0x460, 0);
    // A nonzero value at $5B, so that the register line has a name and a value to show.
    Data[0x5B] = 0x40;
    W.LoadEditor(Ram(), Data);
    Ram().Model().SetCaretPos(0x5B);
    emit Ram().CaretMoved();
    // $5B is GICR on the ATmega8 (the ATtiny13 calls it GIMSK).
    EXPECT_EQ(Ram().LInfo->text(), QStringLiteral("GICR = 0x40,  64, 01000000b"));
}

TEST_F(MemoryPages, SaveDialogProposesTheNameOfTheProgrammingFiles) {
    const struct {
        const char* Name;
        std::string Eeprom, Flash;
        const char* Proposed;
    } Cases[] = {
        {"EEPROM file", "/somewhere/app.hex", "/else/fw.hex", "app.eep"},
        {"FLASH file only", "", "/else/fw.hex", "fw.eep"},
        {"neither", "", "", "Device.eep"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Opens a fresh window for each case, so that no earlier choice affects the proposed name.
        TMainForm& W = Open();
        W.SetEepromFile(Case.Eeprom);
        W.SetFlashFile(Case.Flash);
        W.LoadEditor(Eeprom(), Counting(512));
        Dialogs.FileDialogs.clear();
        // Queues the file dialog's answer, a file in the test folder.
        Dialogs.FileAnswers = {QString::fromStdString(Folder.File("chosen.eep"))};
        Eeprom().BtnSave->click();
        ASSERT_EQ(Dialogs.FileDialogs.size(), 1u);
        const TFileDialogSpec& Spec = Dialogs.FileDialogs[0];
        // The proposed name takes the EEPROM file's base name, else the FLASH file's, and ends in
        // .eep. With neither file set it is Device.eep.
        EXPECT_EQ(Spec.FileName, QString::fromLatin1(Case.Proposed));
        EXPECT_EQ(Spec.Title, QStringLiteral("Save EEPROM file"));
        EXPECT_EQ(Spec.DefaultSuffix, QStringLiteral("eep"));
        // The filter is given as description|pattern pairs separated by bars.
        EXPECT_EQ(Spec.Filter, QStringLiteral("Intel HEX (*.hex, *.eep, *.a90)|*.hex;*.eep;*a90|"
                                              "all Files (*.*)|*.*"));
    }
    // Without programming files the dialog keeps the last name chosen.
    Dialogs.FileDialogs.clear();
    // This runs in the window of the last case, which has neither file set.
    Eeprom().BtnSave->click();
    ASSERT_EQ(Dialogs.FileDialogs.size(), 1u);
    EXPECT_EQ(Dialogs.FileDialogs[0].FileName, QStringLiteral("chosen.eep"));
    // The folder is the last chosen file's folder, with a trailing slash.
    EXPECT_EQ(Dialogs.FileDialogs[0].Directory,
              QString::fromStdString(Folder.Path().string() + "/"));
}

} // namespace
} // namespace varnos
