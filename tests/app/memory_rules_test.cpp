// The memory views' rules on the byte model alone: the menu commands' ranges and marks, the runs
// that a write or a save takes, the cell colours and the register line.
#include "TempFolder.h"
#include "app/EepromSaveName.h"
#include "app/LocationInfo.h"
#include "app/MemoryCellColour.h"
#include "app/MemoryMarks.h"
#include "app/MemoryRuns.h"
#include "xml/lumoxmldata.h"

#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace varnos {
namespace {

// A model of Size bytes, byte n holding Fill(n).
THexModel MakeModel(int32_t Size, uint8_t (*Fill)(int32_t) = nullptr) {
    // Without Fill, the bytes cycle through $40..$7F, so neighbours differ and a moved byte shows.
    std::vector<uint8_t> Data(static_cast<size_t>(Size));
    for (int32_t I = 0; I < Size; ++I)
        Data[static_cast<size_t>(I)] = Fill ? Fill(I) : static_cast<uint8_t>(0x40 + I % 64);
    THexModel Model;
    Model.ReplaceContent(Data);
    return Model;
}

// Positions as "2-3,10,20-22".
std::string RangesText(const std::vector<int32_t>& Positions) {
    // Expects ascending positions. Each stretch of consecutive positions collapses into
    // "first-last". For example, {2,3,10,20,21,22} gives "2-3,10,20-22", and an empty list gives
    // "".
    std::string Text;
    for (size_t I = 0; I < Positions.size();) {
        size_t J = I;
        while (J + 1 < Positions.size() && Positions[J + 1] == Positions[J] + 1)
            ++J;
        if (!Text.empty())
            Text += ',';
        Text += std::to_string(Positions[I]);
        if (J > I)
            Text += '-' + std::to_string(Positions[J]);
        I = J + 1;
    }
    return Text;
}

// The inverse of RangesText. Empty text yields no positions, because getline reads no item from an
// empty stream.
std::vector<int32_t> ParseRanges(const std::string& Text) {
    std::vector<int32_t> Out;
    std::stringstream In(Text);
    std::string Item;
    while (std::getline(In, Item, ',')) {
        const size_t Dash = Item.find('-');
        const int32_t First = std::stoi(Item.substr(0, Dash));
        const int32_t Last = Dash == std::string::npos ? First : std::stoi(Item.substr(Dash + 1));
        for (int32_t P = First; P <= Last; ++P)
            Out.push_back(P);
    }
    return Out;
}

std::string MarkedText(const THexModel& Model) {
    std::vector<int32_t> Marked;
    for (int32_t P = 0; P < Model.DataSize(); ++P)
        if (Model.Changed(P))
            Marked.push_back(P);
    return RangesText(Marked);
}

// Compares over After's size, and both models must be at least that long.
std::string DifferencesText(const THexModel& Before, const THexModel& After) {
    std::vector<int32_t> Changed;
    for (int32_t P = 0; P < After.DataSize(); ++P)
        if (Before.Byte(P) != After.Byte(P))
            Changed.push_back(P);
    return RangesText(Changed);
}

// Mirrors a marked edit: it sets the marks, and sets the modified flag only when any range is
// given.
void Mark(THexModel& Model, const std::string& Ranges) {
    for (int32_t P : ParseRanges(Ranges))
        Model.SetChanged(P, true);
    if (!Ranges.empty())
        Model.SetModified(true);
}

// When start equals end, whether there is no selection or a single byte, the command covers
// WholeFirst to Size-1. Otherwise the two ends are put in order. A WholeFirst past the content,
// such as 96 in 64 bytes, gives 96..63, which counts as empty.
TEST(MemoryRules, CommandRangeTakesTheSelectionOrTheWholeRange) {
    struct TCase {
        const char* Name;
        int32_t SelStart, SelEnd, WholeFirst, Size, First, Last;
    } Cases[] = {
        {"no selection: both ends at the caret", 7, 7, 0, 64, 0, 63},
        {"one byte selected reads like none", 10, 10, 32, 64, 32, 63},
        {"forwards selection", 10, 20, 0, 64, 10, 20},
        // A selection made from right to left works on its own bytes too.
        {"backwards selection", 20, 10, 0, 64, 10, 20},
        {"SRAM start beyond the content: empty", 0, 0, 96, 64, 96, 63},
        {"empty view", 0, 0, 0, 0, 0, -1},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TPositionRange R =
            CommandRange(Case.SelStart, Case.SelEnd, Case.WholeFirst, Case.Size);
        EXPECT_EQ(R.First, Case.First);
        EXPECT_EQ(R.Last, Case.Last);
        EXPECT_EQ(R.Empty(), Case.Last < Case.First);
    }
}

enum class TCommand { Select, Remove, Clear };

// Marks and changed bytes are written in RangesText form. A missing RamStart stands for a window
// without a device. BytesChanged lists the positions whose byte differs from an unedited model.
struct TMenuCase {
    const char* Name;
    TMemoryKind Kind;
    TCommand Command;
    // Selection as "start-end" in the order it was made; empty: none.
    std::optional<std::pair<int32_t, int32_t>> Selection;
    const char* MarksBefore;
    std::optional<int32_t> RamStart;
    const char* MarksAfter;
    const char* BytesChanged;
    bool Modified;
};

// 256 bytes: $FF at 0-15, 0 at 112-127, a pattern elsewhere.
uint8_t MenuFill(int32_t P) {
    if (P < 16)
        return 0xFF;
    if (P >= 112 && P < 128)
        return 0x00;
    return static_cast<uint8_t>(0x10 + P % 0x40);
}

constexpr auto E = TMemoryKind::Eeprom;
constexpr auto R = TMemoryKind::Ram;
using Sel = std::pair<int32_t, int32_t>;

// SRAM Select and Clear never mark below 32: a 10-20 selection marks nothing and leaves the model
// unmodified, while 20-40 becomes 32-40. Clear marks only the bytes whose value changed. SRAM
// clear without a device does nothing unless there is a selection. Remove without a selection
// drops every mark, registers included, and clears the modified flag. Remove over 30-50 keeps the
// marks at 3 and 60.
const TMenuCase kMenuCases[] = {
    {"EEPROM select, no selection", E, TCommand::Select, {}, "", {}, "0-255", "", true},
    {"EEPROM select, one byte", E, TCommand::Select, Sel{5, 5}, "", {}, "0-255", "", true},
    {"EEPROM select 10-20", E, TCommand::Select, Sel{10, 20}, "", {}, "10-20", "", true},
    {"EEPROM select backwards 20-10", E, TCommand::Select, Sel{20, 10}, "", {}, "10-20", "", true},
    {"SRAM select, no selection", R, TCommand::Select, {}, "", 0x60, "32-255", "", true},
    {"SRAM select, one byte below 32", R, TCommand::Select, Sel{3, 3}, "", 0x60, "32-255", "",
     true},
    {"SRAM select 10-20 marks nothing", R, TCommand::Select, Sel{10, 20}, "", 0x60, "", "", false},
    {"SRAM select 20-40", R, TCommand::Select, Sel{20, 40}, "", 0x60, "32-40", "", true},
    {"EEPROM clear, no selection: only changed bytes",
     E,
     TCommand::Clear,
     {},
     "",
     {},
     "16-255",
     "16-255",
     true},
    {"EEPROM clear over $FF bytes marks nothing",
     E,
     TCommand::Clear,
     Sel{0, 15},
     "",
     {},
     "",
     "",
     false},
    {"EEPROM clear 4-20", E, TCommand::Clear, Sel{4, 20}, "", {}, "16-20", "16-20", true},
    {"SRAM clear, no selection: from the SRAM start",
     R,
     TCommand::Clear,
     {},
     "",
     0x60,
     "96-111,128-255",
     "96-111,128-255",
     true},
    {"SRAM clear 20-40: I/O in the selection, no register", R, TCommand::Clear, Sel{20, 40}, "",
     0x60, "32-40", "32-40", true},
    {"SRAM clear without a device: nothing", R, TCommand::Clear, {}, "", {}, "", "", false},
    {"SRAM clear without a device, selection",
     R,
     TCommand::Clear,
     Sel{40, 30},
     "",
     {},
     "32-40",
     "32-40",
     true},
    {"EEPROM remove, no selection", E, TCommand::Remove, {}, "0,7-9,255", {}, "", "", false},
    {"SRAM remove, no selection: registers too",
     R,
     TCommand::Remove,
     {},
     "3,40-41",
     0x60,
     "",
     "",
     false},
    {"SRAM remove 30-50 keeps the rest", R, TCommand::Remove, Sel{30, 50}, "3,40-41,60", 0x60,
     "3,60", "", true},
};

TEST(MemoryRules, MenuCommandsMarkTheirRange) {
    for (const TMenuCase& Case : kMenuCases) {
        SCOPED_TRACE(Case.Name);
        // Before is built the same way and never touched, so DifferencesText shows every byte the
        // command changed.
        THexModel Model = MakeModel(256, MenuFill);
        const THexModel Before = MakeModel(256, MenuFill);
        Mark(Model, Case.MarksBefore);
        if (Case.Selection)
            Model.Select(Case.Selection->first, Case.Selection->second);
        switch (Case.Command) {
        case TCommand::Select:
            SelectCells(Model, Case.Kind);
            break;
        case TCommand::Remove:
            RemoveSelection(Model);
            break;
        case TCommand::Clear:
            ClearCells(Model, Case.Kind, Case.RamStart);
            break;
        }
        EXPECT_EQ(MarkedText(Model), Case.MarksAfter);
        EXPECT_EQ(DifferencesText(Before, Model), Case.BytesChanged);
        EXPECT_EQ(Model.Modified(), Case.Modified);
    }
}

TEST(MemoryRules, RemovingTheLastMarkEmptiesTheUndoHistory) {
    THexModel Model = MakeModel(128);
    // The user's own edit of r3 marks it and can be undone.
    Model.SetCaretPos(3);
    ASSERT_TRUE(Model.TypeHexDigit('f'));
    Model.Select(40, 41);
    SelectCells(Model, TMemoryKind::Ram);
    ASSERT_EQ(MarkedText(Model), "3,40-41");

    // Removing marks over 35-50 drops 40-41. The typed mark at 3 still keeps the model modified
    // and undoable.
    Model.Select(35, 50);
    RemoveSelection(Model);
    EXPECT_EQ(MarkedText(Model), "3");
    EXPECT_TRUE(Model.Modified());
    EXPECT_TRUE(Model.CanUndo());

    Model.ClearSelection();
    // With no selection, every mark goes. The model then counts as unmodified and loses its undo
    // history.
    RemoveSelection(Model);
    EXPECT_EQ(MarkedText(Model), "");
    EXPECT_FALSE(Model.Modified());
    EXPECT_FALSE(Model.CanUndo());
}

TEST(MemoryRules, CommandsOnAnEmptyViewDoNothing) {
    for (TMemoryKind Kind : {E, R}) {
        THexModel Model;
        SelectCells(Model, Kind);
        // Clear gets a RAM start here, so even the device case must do nothing on zero bytes.
        ClearCells(Model, Kind, 0x60);
        RemoveSelection(Model);
        EXPECT_EQ(Model.DataSize(), 0);
        EXPECT_FALSE(Model.Modified());
    }
}

// Writes "(address,size)" for each segment, followed by one "!" for every byte that differs from
// the model. A segment with misplaced data therefore fails the text comparison.
std::string SegmentsText(const TPrgData& Data, const THexModel& Model) {
    std::string Text;
    for (const TPrgSegment& S : Data) {
        Text += "(" + std::to_string(S.Address) + "," + std::to_string(S.Data.size()) + ")";
        for (size_t I = 0; I < S.Data.size(); ++I)
            if (S.Data[I] != Model.Byte(S.Address + static_cast<int32_t>(I)))
                Text += "!";
    }
    return Text;
}

// Segments are the marked runs in address order. With no marks, the whole 512-byte view is one
// segment.
TEST(MemoryRules, EepromSegmentsAreTheMarkedRunsOrTheWholeView) {
    struct TCase {
        const char* Name;
        const char* Marks;
        bool InsertMode;
        const char* Segments;
    } Cases[] = {
        {"three runs", "2-3,10,20-22", false, "(2,2)(10,1)(20,3)"},
        {"first and last position", "0,511", false, "(0,1)(511,1)"},
        {"a run to the end", "500-511", false, "(500,12)"},
        {"no mark: the whole view", "", false, "(0,512)"},
        // In insert mode no byte reads as marked.
        {"insert mode reads unmarked", "2-3", true, "(0,512)"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        THexModel Model = MakeModel(512);
        Mark(Model, Case.Marks);
        Model.SetInsertMode(Case.InsertMode);
        EXPECT_EQ(SegmentsText(EepromSegments(Model), Model), Case.Segments);
    }
}

// Marks below 32 are dropped, and a run that crosses 32 is cut to start there. With every byte
// from 32 marked, the run is $460 - 32 = 1088 bytes, longer than the 1024-byte SRAM. This is the
// run the device refuses in the end-to-end test.
TEST(MemoryRules, RamWriteBlocksSkipTheRegistersAndDefaultToTheSram) {
    // SRAM start $60, SRAM size 1024: the view holds $460 bytes.
    struct TCase {
        const char* Name;
        const char* Marks;
        const char* Blocks;
    } Cases[] = {
        {"runs at 40-41 and 100", "40-41,100", "(40,2)(100,1)"},
        {"marks below 32 only: nothing", "3,31", ""},
        {"a run across 32 starts at 32", "30-33", "(32,2)"},
        {"everything from 32 marked: one run above the SRAM size", "32-1119", "(32,1088)"},
        {"nothing marked: the SRAM from its start", "", "(96,1024)"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        THexModel Model = MakeModel(0x460);
        Mark(Model, Case.Marks);
        EXPECT_EQ(SegmentsText(RamWriteBlocks(Model, 0x60, 1024), Model), Case.Blocks);
    }
}

// With no marks, the default block $60..$45F lies past the $100-byte view, so RamWriteBlocks
// throws.
TEST(MemoryRules, RamWriteOfAViewTooShortForTheSramRaises) {
    const THexModel Model = MakeModel(0x100);
    EXPECT_THROW(RamWriteBlocks(Model, 0x60, 1024), std::out_of_range);
}

// Each byte takes two hex columns, starting at FirstHexCol.
int32_t HexCol(int32_t Pos) {
    return THexModel::FirstHexCol + Pos % THexModel::BytesPerRow * 2;
}
int32_t CharCol(int32_t Pos) {
    return THexModel::FirstCharCol + Pos % THexModel::BytesPerRow;
}
// Row 0 is the ruler, so byte rows start at 1.
int32_t RowOf(int32_t Pos) {
    return Pos / THexModel::BytesPerRow + 1;
}

TEST(MemoryRules, CellShadeFollowsSelectionPaneAndSramRegions) {
    // SRAM start $60, size 1024, pages of 64 bytes: the data buffer ends before
    // $60 + 1024 - 64 + 24 = $438.
    const TRamRegions Device{0x60, 1024, 64};
    THexModel Model = MakeModel(0x460);
    // The selection $3E-$41 spans I/O and SRAM, and it takes precedence over both region shades.
    Model.Select(0x3E, 0x41);
    using S = TCellShade;
    struct TCase {
        const char* Name;
        int32_t Col, Row;
        bool Ram;
        bool WithDevice;
        S Shade;
    } Cases[] = {
        {"gutter", 0, 1, true, true, S::Default},
        {"ruler", HexCol(0), 0, true, true, S::Default},
        {"register r0, hex", HexCol(0), RowOf(0), true, true, S::Registers},
        {"register r31, low nibble", HexCol(31) + 1, RowOf(31), true, true, S::Registers},
        {"register r31, character", CharCol(31), RowOf(31), true, true, S::Registers},
        {"gap before the hex pane takes r16", 1, RowOf(16), true, true, S::Registers},
        {"I/O 32", HexCol(32), RowOf(32), true, true, S::IoRegisters},
        {"I/O $5F, character", CharCol(0x5F), RowOf(0x5F), true, true, S::IoRegisters},
        {"selected I/O $3E", HexCol(0x3E), RowOf(0x3E), true, true, S::Selected},
        {"selected SRAM $41, character", CharCol(0x41), RowOf(0x41), true, true, S::Selected},
        {"SRAM start", HexCol(0x60), RowOf(0x60), true, true, S::DataBuffer},
        {"last byte of the data buffer", HexCol(0x437), RowOf(0x437), true, true, S::DataBuffer},
        {"bootloader's own SRAM, hex", HexCol(0x438), RowOf(0x438), true, true, S::HexPane},
        {"bootloader's own SRAM, character", CharCol(0x45F), RowOf(0x45F), true, true, S::CharPane},
        {"gap before the character pane", THexModel::CharGapCol, RowOf(0x450), true, true,
         S::CharPane},
        {"no engine: registers keep their colour", HexCol(5), RowOf(5), true, false, S::Registers},
        {"no engine: no I/O colour", HexCol(0x40), RowOf(0x40), true, false, S::Selected},
        {"no engine: I/O as the pane", CharCol(0x50), RowOf(0x50), true, false, S::CharPane},
        {"EEPROM view has no regions", HexCol(3), RowOf(3), false, true, S::HexPane},
        {"EEPROM view, character pane", CharCol(0x100), RowOf(0x100), false, true, S::CharPane},
        {"EEPROM view, selection", CharCol(0x3F), RowOf(0x3F), false, true, S::Selected},
        {"below the content", HexCol(0), RowOf(0x460), true, true, S::Default},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(CellShade(Model, Case.Col, Case.Row, Case.Ram,
                            Case.WithDevice ? std::optional<TRamRegions>(Device) : std::nullopt),
                  Case.Shade);
    }
    // A default-constructed, empty model shades even the first cell as Default.
    EXPECT_EQ(CellShade(THexModel(), HexCol(0), 1, true, Device), S::Default);
}

TEST(MemoryRules, ShadeColoursAreThoseOfTheWindow) {
    QPalette Palette;
    Palette.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE1));
    // Selected, HexPane and the three region tints are fixed colours. CharPane takes the palette's
    // ToolTipBase, and Default gives an invalid QColor.
    EXPECT_EQ(ShadeColour(TCellShade::Selected, Palette), QColor(0, 0, 0));
    EXPECT_EQ(ShadeColour(TCellShade::HexPane, Palette), QColor(255, 255, 255));
    EXPECT_EQ(ShadeColour(TCellShade::CharPane, Palette), QColor(0xFF, 0xFF, 0xE1));
    EXPECT_EQ(ShadeColour(TCellShade::Registers, Palette), QColor(0xFF, 0xE0, 0xE0));
    EXPECT_EQ(ShadeColour(TCellShade::IoRegisters, Palette), QColor(0xE0, 0xE0, 0xFF));
    EXPECT_EQ(ShadeColour(TCellShade::DataBuffer, Palette), QColor(0xE0, 0xFF, 0xE0));
    EXPECT_FALSE(ShadeColour(TCellShade::Default, Palette).isValid());
}

TEST(MemoryRules, IntToBin8GivesEightDigitsMostSignificantFirst) {
    EXPECT_EQ(IntToBin8(5), "00000101");
    EXPECT_EQ(IntToBin8(0), "00000000");
    EXPECT_EQ(IntToBin8(0x80), "10000000");
    EXPECT_EQ(IntToBin8(0xFF), "11111111");
}

// The format is an optional name and " = ", then the value as 0xHH, as decimal right-aligned to
// three places, and as eight binary digits with "b". Registers r26-r31 add their pointer name.
// Other positions in these cases have no name because there is no document.
TEST(MemoryRules, LocationTextOfRegistersAndPlainBytes) {
    struct TCase {
        int32_t Pos;
        uint8_t Value;
        const char* Text;
    } Cases[] = {
        {5, 63, "r5 = 0x3F,  63, 00111111b"},      {30, 0, "r30, zl = 0x00,   0, 00000000b"},
        {0, 255, "r0 = 0xFF, 255, 11111111b"},     {25, 10, "r25 = 0x0A,  10, 00001010b"},
        {26, 1, "r26, xl = 0x01,   1, 00000001b"}, {27, 1, "r27, xh = 0x01,   1, 00000001b"},
        {28, 1, "r28, yl = 0x01,   1, 00000001b"}, {29, 1, "r29, yh = 0x01,   1, 00000001b"},
        {31, 1, "r31, zh = 0x01,   1, 00000001b"}, {63, 0xA5, "0xA5, 165, 10100101b"},
        {0x200, 7, "0x07,   7, 00000111b"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        EXPECT_EQ(LocationText(Case.Pos, Case.Value, nullptr, 0x60), Case.Text);
    }
}

// The I/O names end where the SRAM starts, also when the document names a location there.
TEST(MemoryRules, LocationTextNamesIoLocationsOnlyBelowTheSramStart) {
    TTempFolder Folder;
    const std::string File = Folder.File("part.xml");
    TTempFolder::Write(File, "<AVRPART><MEMORY><IO_MEMORY>"
                             "<SREG><MEM_ADDR>$5F</MEM_ADDR></SREG>"
                             "<EXTRA><MEM_ADDR>$60</MEM_ADDR></EXTRA>"
                             "</IO_MEMORY></MEMORY></AVRPART>");
    const std::unique_ptr<TxdataDocument> Doc = LoadXdataDocument(File);
    ASSERT_TRUE(Doc);
    struct TCase {
        int32_t Pos;
        int32_t RamStart;
        const char* Text;
    } Cases[] = {
        {0x5F, 0x60, "SREG = 0x3F,  63, 00111111b"},
        {0x60, 0x60, "0x3F,  63, 00111111b"},
        {0x5F, 0x5F, "0x3F,  63, 00111111b"},
        {0x60, 0x61, "EXTRA = 0x3F,  63, 00111111b"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Pos);
        EXPECT_EQ(LocationText(Case.Pos, 63, Doc.get(), Case.RamStart), Case.Text);
    }
}

// The real part description of a part, skipped where the folder is absent.
std::string RealPartText(const std::string& Name) {
    // Empty text stands for a missing file, which the test below uses to skip.
    return TTempFolder::Read(std::string(VARNOS_PARTDESC_DIR) + "/" + Name);
}

TEST(MemoryRules, LocationTextNamesIoLocationsOfRealPartDescriptions) {
    const std::string Mega8 = RealPartText("ATmega8.xml");
    const std::string Tiny13 = RealPartText("ATtiny13.xml");
    if (Mega8.empty() || Tiny13.empty())
        GTEST_SKIP() << "no part description files in " << VARNOS_PARTDESC_DIR;
    const std::string SregAddress = "<MEM_ADDR>0x5F</MEM_ADDR>";
    // SREG's address must occur verbatim in the ATmega8 text, because the replace below uses find
    // on it.
    ASSERT_NE(Mega8.find(SregAddress), std::string::npos);

    TTempFolder Folder;
    struct TCase {
        const char* Name;
        std::string Text;
        int32_t Pos;
        int32_t RamStart;
        const char* Expected;
    } Cases[] = {
        {"ATmega8 as it is (0x5F)", Mega8, 0x5F, 0x60, "SREG = 0x3F,  63, 00111111b"},
        {"ATtiny13 as it is ($5F)", Tiny13, 0x5F, 0x60, "SREG = 0x3F,  63, 00111111b"},
        {"ATmega8, I/O location $5B", Mega8, 0x5B, 0x60, "GICR = 0x3F,  63, 00111111b"},
        {"SREG written $3F", "", 63, 0x60, "SREG = 0x3F,  63, 00111111b"},
        {"SREG written 63", "", 63, 0x60, "SREG = 0x3F,  63, 00111111b"},
        {"SREG written 0x3F", "", 63, 0x60, "SREG = 0x3F,  63, 00111111b"},
        {"at the SRAM start", Mega8, 0x60, 0x60, "0x3F,  63, 00111111b"},
        {"above the SRAM start of the device", Mega8, 0x5F, 0x50, "0x3F,  63, 00111111b"},
        {"an address no element has", Mega8, 0x39, 0x60, "0x3F,  63, 00111111b"},
    };
    // Cases 3 to 5 get the ATmega8 text with SREG's address rewritten in each of the three
    // notations. All three must read as 63, which is $3F.
    const char* Forms[] = {"$3F", "63", "0x3F"};
    for (int I = 0; I < 3; ++I) {
        std::string Text = Mega8;
        Text.replace(Text.find(SregAddress), SregAddress.size(),
                     std::string("<MEM_ADDR>") + Forms[I] + "</MEM_ADDR>");
        Cases[3 + I].Text = Text;
    }
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const std::string File = Folder.File("part.xml");
        TTempFolder::Write(File, Case.Text);
        const std::unique_ptr<TxdataDocument> Doc = LoadXdataDocument(File);
        ASSERT_TRUE(Doc);
        EXPECT_EQ(LocationText(Case.Pos, 63, Doc.get(), Case.RamStart), Case.Expected);
    }
    // No document: the plain text.
    EXPECT_EQ(LocationText(63, 63, nullptr, 0x60), "0x3F,  63, 00111111b");
}

TEST(MemoryRules, ProposedEepromSaveName) {
    struct TCase {
        const char* Eeprom;
        const char* Flash;
        const char* Proposed;
    } Cases[] = {
        {"/some/folder/app.hex", "/other/fw.hex", "app.eep"},
        {"", "/other/fw.hex", "fw.eep"},
        {"", "", "last.eep"},
        {"relative/image.v2.hex", "", "image.v2.eep"},
        {"noext", "", "noext.eep"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Proposed);
        // The proposal is the EEPROM file's name, else the flash file's name, else the last name,
        // each with only its final extension replaced by .eep. A name without an extension gets
        // .eep appended.
        EXPECT_EQ(ProposedEepromSaveName(Case.Eeprom, Case.Flash, QStringLiteral("last.eep")),
                  QString::fromLatin1(Case.Proposed));
    }
}

} // namespace
} // namespace varnos
