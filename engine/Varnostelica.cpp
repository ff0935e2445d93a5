/*
 * Creates the engine and answers its device queries. CreateVarnostelica resolves the device table
 * file, builds that file only when it is missing, and loads it. It sets a notice when the table
 * lists no devices. The IDevice getters read the last identification, and ResCheck turns a
 * bootloader result byte into an exception through ErrorText.
 */
#include "engine/Varnostelica.h"

#include "engine/DeviceTableBuilder.h"
#include "engine/ToolsPath.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace varnos {

std::string DefaultDeviceTableFile() {
    std::filesystem::path Folder;
    const char* Config = std::getenv("XDG_CONFIG_HOME");
    // A relative value is ignored, as the XDG rules say: it would make the table depend on the
    // folder the program was started in.
    if (Config != nullptr && Config[0] == '/') {
        Folder = Config;
    } else {
        const char* Home = std::getenv("HOME");
        // With HOME unset as well, the path becomes the relative ".config", so the table is sought
        // below the working folder.
        Folder = std::filesystem::path(Home != nullptr ? Home : "") / ".config";
    }
    return (Folder / "Varnostelica" / "Varnostelica.dev").string();
}

IVarnostelicaPtr CreateVarnostelica(IApplication& Application, const std::string& DeviceTableFile) {
    const std::string FileName =
        DeviceTableFile.empty() ? DefaultDeviceTableFile() : DeviceTableFile;
    // Engine exceptions pass through unchanged. Any other std::exception, such as a
    // filesystem_error from exists, becomes Exception, so callers catch one type.
    try {
        // Built once; a table the user edited by hand is never replaced.
        if (!std::filesystem::exists(FileName)) {
            BuildDeviceTable(FileName);
        }
        auto Engine =
            std::make_shared<TVarnostelica>(Application, TDeviceTable::LoadFromFile(FileName));
        if (!Engine->GetDeviceTable().HasDeviceLines()) {
            Engine->SetDeviceTableNotice(NoDevicesNotice(FileName));
        }
        return Engine;
    } catch (const Exception&) {
        throw;
    } catch (const std::exception& E) {
        throw Exception(E.what());
    }
}

TVarnostelica::TVarnostelica(IApplication& Application, TDeviceTable Devices)
    : FDevices(std::move(Devices)), FApplication(Application),
      FSleep([](int32_t Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); }) {}

// Releasing the link closes the port; nothing is sent and nothing is written to the protocol.
TVarnostelica::~TVarnostelica() {
    // Clears the cipher key so that it does not outlive the engine.
    ForgetPassword();
}

int32_t TVarnostelica::GetSignature() {
    return FDevice.Signature;
}
std::string TVarnostelica::GetName() {
    return FDevice.Name;
}
std::string TVarnostelica::GetInfo() {
    return FInfo;
}
int32_t TVarnostelica::GetFlashSize() {
    return FDevice.FlashSize;
}
int32_t TVarnostelica::GetAppFlashSize() {
    return FDevice.AppFlashSize;
}
int32_t TVarnostelica::GetEepromSize() {
    return FDevice.EepromSize;
}
int32_t TVarnostelica::GetRamSize() {
    return FDevice.RamSize;
}
int32_t TVarnostelica::GetRamStart() {
    return FDevice.RamStart;
}
int32_t TVarnostelica::GetPageSize() {
    return FDevice.PageSize;
}
int32_t TVarnostelica::GetBufferSize() {
    return FDevice.BufferSize;
}
int32_t TVarnostelica::GetVersion() {
    return FDevice.Version;
}
bool TVarnostelica::GetUseBootSection() {
    return FDevice.UseBootSection;
}
uint8_t TVarnostelica::GetCaps() {
    return FDevice.Caps;
}
int32_t TVarnostelica::GetSupport() {
    // Comes from FSupport, not from the table entry. It starts at 0xF00, and ClearSupport drops
    // bits when the device lacks a command.
    return FSupport;
}

std::string TVarnostelica::GetXMLFileName() {
    // Looked up again at each call, so a matching file added to the folder later is still found.
    return FindPartDescriptionFile(FDevice.Name);
}

std::string TVarnostelica::ErrorText(uint8_t Code) {
    switch (Code) {
    case rcVerifyFailed:
        return "Error: Verify failed";
    case rcInvalidCommand:
        return "Error: Invalid command";
    case rcInvalidChecksum:
        return "Error: Invalid checksum";
    case rcAddressOutOfBounds:
        return "Error: Address out of bounds";
    case rcDecryptionFailed:
        return "Error: Decryption failed";
    case rcProgrammingFailed:
        return "Error: Programming failed";
    default: {
        // For example, code 0x7A gives "Error: 7A operation failed", which fits easily in 40
        // bytes.
        char Text[40];
        std::snprintf(Text, sizeof Text, "Error: %02X operation failed", Code);
        return Text;
    }
    }
}

void TVarnostelica::ResCheck(uint8_t Response, const std::string& Descr) const {
    // The success byte is the identified device's Caps value, not a fixed constant.
    if (Response == FDevice.Caps) {
        return;
    }
    // An empty Descr keeps the message from starting with a space.
    if (Descr.empty()) {
        throw Exception(ErrorText(Response));
    }
    throw Exception(Descr + " " + ErrorText(Response));
}

} // namespace varnos
