// The EEPROM and SRAM pages' handlers: putting content into a view, the menu commands, the
// transfers between the views, the device and HEX files, and the SRAM register line.
#include "app/EepromSaveName.h"
#include "app/LocationInfo.h"
#include "app/Main.h"
#include "app/MemoryMarks.h"
#include "app/MemoryPage.h"
#include "app/MemoryRuns.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace varnos {

namespace {

// The file operations are a second interface of the engine object. A null engine, or one without
// that interface, throws instead of returning null.
std::shared_ptr<IPrgFiles> PrgFilesOf(const IVarnostelicaPtr& Engine) {
    auto Files = std::dynamic_pointer_cast<IPrgFiles>(Engine);
    if (!Files)
        throw Exception("Error: the engine has no file operations");
    return Files;
}

} // namespace

void TMainForm::ConnectMemoryPages() {
    // Wire takes a member handler, so each button needs one line. Every click runs its handler
    // inside Guarded.
    const auto Wire = [this](QPushButton* Button, void (TMainForm::*Handler)()) {
        connect(Button, &QPushButton::clicked, this,
                [this, Handler] { Guarded([this, Handler] { (this->*Handler)(); }); });
    };
    Wire(TS3->BtnRead, &TMainForm::BtnReadEepromClick);
    Wire(TS3->BtnWrite, &TMainForm::BtnWriteEepromClick);
    Wire(TS3->BtnLoad, &TMainForm::BtnLoadEepromClick);
    Wire(TS3->BtnSave, &TMainForm::BtnSaveEepromClick);
    Wire(TS4->BtnRead, &TMainForm::BtnReadRamClick);
    Wire(TS4->BtnWrite, &TMainForm::BtnWriteRamClick);
    // Both pages get the same three hookups. The Regions callback asks for the device each time it
    // is called, so it follows a device change without rewiring.
    for (TMemoryPage* Page : {TS3, TS4}) {
        connect(Page, &TMemoryPage::ContentChanged, this,
                [this] { Guarded([this] { UpdateControls(); }); });
        connect(Page, &TMemoryPage::MenuCommand, this, [this, Page](TMemoryPage::TCommand Command) {
            Guarded([this, Page, Command] { MenuCommand(*Page, Command); });
        });
        Page->Regions = [this] { return RamRegions(); };
    }
    // Only the SRAM page's caret drives the register line; the EEPROM page has none.
    connect(TS4, &TMemoryPage::CaretMoved, this, [this] { Guarded([this] { HESClick(); }); });
}

// Gives nullopt with no engine or no device; otherwise it gives the RAM start, RAM size and page
// size of the current device.
std::optional<TRamRegions> TMainForm::RamRegions() const {
    if (!FEngine)
        return std::nullopt;
    const std::shared_ptr<IDevice> Device = FEngine->GetDevice();
    if (!Device)
        return std::nullopt;
    return TRamRegions{Device->GetRamStart(), Device->GetRamSize(), Device->GetPageSize()};
}

// Repaints are suspended while the content is swapped. The catch resumes them before rethrowing,
// so an exception cannot leave the page frozen. Loaded data counts as unmodified and cannot be
// undone past.
void TMainForm::LoadEditor(TMemoryPage& Page, const TByteArray& Data) {
    THexModel& Model = Page.Model();
    Page.SuspendRepaint(true);
    try {
        // Caret and scroll position are read before ReplaceContent so the view can return to the
        // same place.
        const int32_t Col = Model.CaretCol();
        const int32_t Row = Model.CaretRow();
        const int32_t Top = Model.TopRow();
        Model.ReplaceContent(Data);
        // A shorter content keeps the caret and the top row inside it.
        Model.SetCaretCell(Col, Row);
        Model.SetTopRow(Top);
        Model.ClearUndo();
        Model.SetModified(false);
        Page.Repaint();
        // The caret may stay on its byte while the byte's value is new.
        if (&Page == TS4)
            HESClick();
        UpdateControls();
    } catch (...) {
        Page.SuspendRepaint(false);
        throw;
    }
    Page.SuspendRepaint(false);
}

void TMainForm::MenuCommand(TMemoryPage& Page, TMemoryPage::TCommand Command) {
    THexModel& Model = Page.Model();
    switch (Command) {
    case TMemoryPage::TCommand::Select:
        SelectCells(Model, Page.Kind());
        break;
    case TMemoryPage::TCommand::Unselect:
        RemoveSelection(Model);
        break;
    case TMemoryPage::TCommand::Clear: {
        // The RAM start is passed only when a device is known. Without one, ClearCells gets
        // nullopt.
        std::optional<int32_t> RamStart;
        if (const std::optional<TRamRegions> Regions = RamRegions())
            RamStart = Regions->RamStart;
        ClearCells(Model, Page.Kind(), RamStart);
        break;
    }
    }
    // Every command, whichever it was, ends with a repaint, a fresh register line for the SRAM
    // page and updated controls.
    Page.Repaint();
    if (&Page == TS4)
        HESClick();
    UpdateControls();
}

TPrgData TMainForm::GetEepromData() const {
    return EepromSegments(TS3->Model());
}

// Nothing happens, not even the status line, without an engine or when Connect(true) fails. A
// std::exception from the transfer is printed as an info line, and Disconnect then follows as
// after a normal return.
void TMainForm::DeviceTransfer(const char* Line, const std::function<void()>& Transfer) {
    if (!FEngine)
        return;
    if (!FEngine->Connect(true))
        return;
    try {
        Output(Line, ocInfo);
        Transfer();
    } catch (const std::exception& E) {
        // Transfer failures are plain lines: the page stays in front.
        Output(E.what(), ocInfo);
    }
    FEngine->Disconnect();
}

void TMainForm::BtnReadEepromClick() {
    DeviceTransfer("Reading EEPROM...", [this] {
        // A negative EEPROM size gives an empty buffer. The view is replaced only when the read
        // reports success.
        TByteArray Buffer(
            static_cast<size_t>(std::max(FEngine->GetDevice()->GetEepromSize(), int32_t{0})));
        if (FEngine->GetCommandSet()->ReadEeprom(Buffer.data(), static_cast<int32_t>(Buffer.size()),
                                                 0))
            LoadEditor(*TS3, Buffer);
    });
}

void TMainForm::BtnReadRamClick() {
    DeviceTransfer("Reading SRAM...", [this] {
        const std::shared_ptr<IDevice> Device = FEngine->GetDevice();
        // The data space from address 0: registers, I/O registers, then the SRAM.
        TByteArray Buffer(static_cast<size_t>(
            std::max(Device->GetRamStart() + Device->GetRamSize(), int32_t{0})));
        if (FEngine->GetCommandSet()->ReadRam(Buffer.data(), static_cast<int32_t>(Buffer.size()),
                                              0))
            LoadEditor(*TS4, Buffer);
    });
}

void TMainForm::BtnWriteEepromClick() {
    DeviceTransfer("Writing EEPROM...", [this] {
        TMemoryStream Stream;
        const TPrgData Data = GetEepromData();
        // The marks go before anything is sent, so they are gone also after a failure.
        TS3->Model().SetModified(false);
        TS3->Repaint();
        if (Data.empty())
            return;
        const std::shared_ptr<IPrgFiles> Files = PrgFilesOf(FEngine);
        Files->CompileData(Stream, TPrgData(), Data, false, false, false, false, true);
        Files->ExecuteCompiled(Stream, true);
    });
}

void TMainForm::BtnWriteRamClick() {
    DeviceTransfer("Writing SRAM...", [this] {
        const std::shared_ptr<IDevice> Device = FEngine->GetDevice();
        // RamWriteBlocks is given the device's RAM start and size. Each block then sends its
        // address first and its bytes second.
        const TPrgData Blocks =
            RamWriteBlocks(TS4->Model(), Device->GetRamStart(), Device->GetRamSize());
        const std::shared_ptr<ICommandSet> Commands = FEngine->GetCommandSet();
        // If a SetBuffer throws, the remaining blocks are skipped and the lines below never run,
        // so the marks and undo history stay.
        for (const TPrgSegment& Block : Blocks) {
            Commands->SetAddr(Block.Address);
            Commands->SetBuffer(Block.Data.data(), static_cast<int32_t>(Block.Data.size()), bmRam);
        }
        // Only a write that ran through takes the marks away.
        TS4->Model().SetModified(false);
        TS4->Model().ClearUndo();
        TS4->Repaint();
    });
}

void TMainForm::BtnLoadEepromClick() {
    // The dialog comes before the engine check. With no engine, or an EEPROM size of 0 or less,
    // the chosen file is ignored.
    const std::optional<QString> Chosen = FDialogs->OpenFile(this, EepromOpenSpec());
    if (!Chosen || !FEngine)
        return;
    const int32_t Size = FEngine->GetDevice()->GetEepromSize();
    if (Size <= 0)
        return;
    try {
        // The base starts as all $FF. The current view bytes overlay it, and then the file's
        // segments overlay those.
        TByteArray Buffer(static_cast<size_t>(Size), 0xFF);
        TPrgData Segments;
        PrgFilesOf(FEngine)->LoadHex(Segments, Chosen->toStdString(), Size, 0, true);
        // The file's $FF bytes end its segments: there the view keeps its own bytes.
        try {
            TS3->Model().ReadBuffer(Buffer.data(), 0, Size);
        } catch (const std::out_of_range&) {
            // The whole base is reset, not just its unread part, when the view cannot give Size
            // bytes.
            std::fill(Buffer.begin(), Buffer.end(), uint8_t{0xFF});
        }
        for (const TPrgSegment& Segment : Segments) {
            // Checked in 64 bits so a large address cannot overflow. For example, with a Size of
            // 512, a segment at 500 with 16 bytes ends at 516, which is more than 512, so it
            // throws and the view stays as it was.
            if (Segment.Address < 0 ||
                int64_t{Segment.Address} + static_cast<int64_t>(Segment.Data.size()) > Size)
                throw Exception("Error: HEX file \"" + Chosen->toStdString() +
                                "\" is to big for device");
            std::copy(Segment.Data.begin(), Segment.Data.end(), Buffer.begin() + Segment.Address);
        }
        LoadEditor(*TS3, Buffer);
    } catch (const std::exception& E) {
        // Load failures are printed as errors, unlike the info lines of device transfers.
        Output(E.what(), ocError);
    }
}

void TMainForm::BtnSaveEepromClick() {
    // Saving needs an engine and a non-empty view; otherwise nothing happens.
    if (!FEngine || TS3->Model().DataSize() == 0)
        return;
    TFileDialogSpec Spec;
    Spec.Title = tr("Save EEPROM file");
    Spec.DefaultSuffix = QStringLiteral("eep");
    Spec.Filter =
        QStringLiteral("Intel HEX (*.hex, *.eep, *.a90)|*.hex;*.eep;*a90|all Files (*.*)|*.*");
    Spec.Directory = QString::fromStdString(FSettings.EepromSaveDialogFolder);
    // The proposal uses the EEPROM file, the flash file and the last chosen save name, and it is
    // stored before the dialog opens.
    FEepromSaveName =
        ProposedEepromSaveName(FSettings.EepromFile(), FSettings.FlashFile(), FEepromSaveName);
    Spec.FileName = FEepromSaveName;
    const std::optional<QString> Chosen = FDialogs->SaveFile(this, Spec);
    if (!Chosen)
        return;
    const QFileInfo Info(*Chosen);
    FEepromSaveName = Info.fileName();
    // The chosen folder becomes both the save folder and the open folder. This happens before
    // SaveHex, so it holds even if the save throws.
    FSettings.EepromSaveDialogFolder = FolderPart(Info.absoluteFilePath().toStdString());
    FSettings.EepromDialogFolder = FSettings.EepromSaveDialogFolder;
    PrgFilesOf(FEngine)->SaveHex(GetEepromData(), Chosen->toStdString());
}

void TMainForm::SramPageShown() {
    // The page has no work to do once the description is loaded or when there is no engine.
    if (FXmlDoc || !FEngine)
        return;
    try {
        const std::shared_ptr<IDevice> Device = FEngine->GetDevice();
        // Any exception while looking up the device or its file ends the method without loading.
        if (!Device || !QFileInfo::exists(QString::fromStdString(Device->GetXMLFileName())))
            return;
        // The page is drawn before the load keeps the window busy.
        repaint();
    } catch (...) {
        return;
    }
    LoadXmlDoc();
}

// Builds the info line for the byte under the caret. A missing byte or any other failure leaves
// the line empty, which clears the label.
void TMainForm::HESClick() {
    std::string Text;
    try {
        const THexModel& Model = TS4->Model();
        const int32_t Pos = Model.CaretPos();
        const uint8_t Value = Model.Byte(Pos);
        // The RAM start is used only together with a part description. If reading it fails, it
        // falls back to 0.
        int32_t RamStart = 0;
        if (FXmlDoc) {
            try {
                RamStart = FEngine->GetDevice()->GetRamStart();
            } catch (...) {
                RamStart = 0;
            }
        }
        Text = LocationText(Pos, Value, FXmlDoc.get(), RamStart);
    } catch (...) {
        // no byte under the caret: the line stays empty
    }
    TS4->LInfo->setText(QString::fromStdString(Text));
}

} // namespace varnos
