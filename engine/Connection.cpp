// The engine state machine: counted connections, the wake-up handshake, abort and disconnect.
#include "engine/Varnostelica.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace varnos {

namespace {

// Longest info text taken from a bootloader. A line that never falls silent (noise, a wrong
// device) must not keep the connection attempt reading for ever.
constexpr size_t MaxInfoLength = 4096;

// The wire carries 8-bit characters; the engine's texts are UTF-8.
std::string Latin1ToUtf8(const std::string& Text) {
    std::string Result;
    for (const char C : Text) {
        const auto U = static_cast<unsigned char>(C);
        if (U < 0x80) {
            Result += C;
        } else {
            Result += static_cast<char>(0xC0 | (U >> 6));
            Result += static_cast<char>(0x80 | (U & 0x3F));
        }
    }
    return Result;
}

std::string Utf8ToLatin1(const std::string& Text) {
    std::string Result;
    for (size_t I = 0; I < Text.size(); ++I) {
        const auto U = static_cast<unsigned char>(Text[I]);
        if (U < 0x80) {
            Result += Text[I];
        } else if ((U & 0xE0) == 0xC0 && I + 1 < Text.size()) {
            const unsigned Code =
                ((U & 0x1Fu) << 6) | (static_cast<unsigned char>(Text[++I]) & 0x3Fu);
            Result += Code < 0x100 ? static_cast<char>(Code) : '?';
        } else if ((U & 0xC0) != 0x80) {
            Result += '?'; // a character outside 8 bits; its continuation bytes are skipped
        }
    }
    return Result;
}

} // namespace

TConnectionState TVarnostelica::GetState() {
    return FState;
}

void TVarnostelica::SetState(TConnectionState S) {
    if (S != FState) {
        FState = S;
        FApplication.Changed();
    }
}

bool TVarnostelica::IsConnected() const {
    return FState == tsConnected || FState == tsWorking;
}

ICOMPtr TVarnostelica::ConnectedCOM() const {
    return IsConnected() ? FCOM : nullptr;
}

bool TVarnostelica::Connect(bool Working) {
    if (FConnectGuard > 0) {
        return false; // entered again from a message handled while Connect waits
    }
    ++FConnectGuard;
    struct TGuard {
        int32_t& Count;
        ~TGuard() { --Count; }
    } Guard{FConnectGuard};
    ++FConnectionCount;

    if (FState != tsDisconnected || FCOM) {
        if (Working && FState == tsConnected) {
            SetState(tsWorking);
        }
    } else {
        std::string Message;
        int32_t Code = ocError;
        try {
            SetState(tsConnecting);
            FApplication.Output("Connecting...", ocInfo);
            FCOM = FApplication.OpenCommunication();
            if (!FCOM) {
                throw Exception(
                    "Error: Application.OpenCommunication provides no communication interface");
            }
            ICOMPtr COM = FCOM; // held for the whole attempt, whatever a handler does
            FTimeouts = FApplication.GetTimeouts();
            FTimeouts.Erase = std::max(5, FTimeouts.Erase);
            FTimeouts.Flash = std::max(10, FTimeouts.Flash);
            FTimeouts.Eeprom = std::max(5, FTimeouts.Eeprom);
            FTimeouts.Buffer = std::max(1, FTimeouts.Buffer);
            const std::string WakeUpText =
                std::string("\0\0\0\0\r", 5) + Utf8ToLatin1(FApplication.GetBootSign());

            COM->SetTimeout(FTimeouts.Base, "");
            COM->SetEchoMode(true);
            COM->SetDTR(true);
            if (FTimeouts.RTSPulse != 0) {
                COM->SetRTS(FTimeouts.RTSPulse > 0);
            }
            int32_t Attempts = 0;
            while (!WakeUpAttempt(*COM, WakeUpText, Attempts, Working)) {
                if (FState == tsAborting) {
                    throw EAbort("aborted by User");
                }
            }
        } catch (const EAbort&) {
            Message = "aborted by User";
            Code = ocNote;
        } catch (const std::exception& E) {
            Message = E.what();
        } catch (...) {
            Message = "Error: unknown failure";
        }
        if (!IsConnected()) {
            try {
                FCOM.reset();
                SetState(tsDisconnected);
                FApplication.Output(Message, Code);
            } catch (...) {
                // Nothing may leave Connect; the state is already back to disconnected.
                FState = tsDisconnected;
            }
        }
    }

    const bool Result = IsConnected();
    if (!Result) {
        --FConnectionCount;
    }
    return Result;
}

bool TVarnostelica::WakeUpAttempt(ICOM& COM, const std::string& WakeUpText, int32_t& Attempts,
                                  bool Working) {
    for (;;) {
        if (FTimeouts.RTSPulse != 0 && Attempts == 0) {
            Attempts = FTimeouts.RTSInterval;
            PulseRTS(COM);
        }
        COM.Purge();
        try {
            COM.WriteData(reinterpret_cast<const uint8_t*>(WakeUpText.data()),
                          static_cast<int32_t>(WakeUpText.size()), cfNone, "");
            break;
        } catch (const ECOMEchoError&) {
            if (!COM.GetEchoMode()) {
                throw;
            }
            COM.SetEchoMode(false);
            FApplication.Output("Switch to 2-Wire mode", ocNote);
            Attempts = 0;
        }
    }
    if (Attempts > INT_MIN) {
        --Attempts;
    }

    try {
        TBootIdent Ident{};
        COM.ReadData(Ident.data(), static_cast<int32_t>(Ident.size()), cfNone, "");
        TDeviceData Device;
        if (FDevices.IdentifyDevice(Ident, Device)) {
            FDevice = std::move(Device);
            FSupport = (Ident[4] & 0x0F) | 0xF00;
            FKeyValid = false; // a new connection asks for the password again
            ReadInfoText(COM);
            COM.ResetCRC();
            SetState(Working ? tsWorking : tsConnected);
            FApplication.Output("Device connected", ocInfo);
        }
    } catch (const std::exception&) {
        // A missing, short or unusable answer only leads to the next attempt.
    }
    return IsConnected();
}

void TVarnostelica::PulseRTS(ICOM& COM) {
    const int32_t Pulse = FTimeouts.RTSPulse;
    const auto Length = static_cast<int32_t>(std::min<int64_t>(std::llabs(Pulse), INT_MAX));
    COM.SetRTS(Pulse < 0);
    FSleep(Length);
    COM.SetRTS(Pulse > 0);
    FSleep(Length);
}

void TVarnostelica::ReadInfoText(ICOM& COM) {
    std::string Text;
    bool Ended = false;
    while (!Ended && Text.size() < MaxInfoLength) {
        try {
            Text += COM.ReadChar(cfNone, "");
        } catch (const std::exception&) {
            Ended = true;
        }
    }
    // The bootloader ends its text with one more character, which is not part of it.
    if (Ended && !Text.empty()) {
        Text.pop_back();
    }
    FInfo = Latin1ToUtf8(Text);
}

void TVarnostelica::Disconnect() {
    if (FState == tsConnecting || FState == tsAborting) {
        SetState(tsAborting);
        return;
    }
    if (FConnectionCount > 0) {
        --FConnectionCount;
    }
    if (FCOM && FConnectionCount == 0) {
        if (IsConnected()) {
            try {
                FApplication.Output("Device disconnected", ocInfo);
            } catch (...) {
            }
            try {
                Run(1);
            } catch (...) {
            }
        }
        FCOM.reset();
        FSupport |= 0xF00;
        SetState(tsDisconnected);
    } else if (FState == tsWorking) {
        SetState(tsConnected);
    }
}

void TVarnostelica::Abort() {
    if (FState == tsConnecting || FState == tsAborting) {
        SetState(tsAborting);
    }
}

ICOMPtr TVarnostelica::GetCOM() {
    return FCOM;
}

std::shared_ptr<IDevice> TVarnostelica::GetDevice() {
    return shared_from_this();
}

std::shared_ptr<ICommandSet> TVarnostelica::GetCommandSet() {
    return shared_from_this();
}

} // namespace varnos
