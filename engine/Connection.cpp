// The engine state machine: counted connections, the wake-up handshake, abort and disconnect.
#include "engine/PacedLine.h"
#include "engine/Varnostelica.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>

namespace varnos {

namespace {

// Longest info text taken from a bootloader. A line that sends more without falling silent
// (noise, a wrong device, a device that never stops talking) is no bootloader that answered.
constexpr size_t MaxInfoLength = 4096;
constexpr const char* InfoTooLong = "Info text longer than 4096 characters: attempt refused";
// The most left-over bytes thrown away before a wake-up text: more than the longest answer of a
// device (its identification, info text and end mark). A line that still goes on is left to the
// attempt, which refuses it.
constexpr size_t MaxLeftOver = 5 + MaxInfoLength + 1;

// What came back for the wake-up text.
struct TWakeUpReply {
    std::string Bytes;
    bool Silent = false; // the line fell silent after them
};

// Reads what comes back for the wake-up text, byte by byte so that nothing of it is lost, up
// to the text's length or until the line falls silent or Stop says so.
TWakeUpReply ReadWakeUpReply(ICOM& COM, size_t Length, const std::function<bool()>& Stop) {
    TWakeUpReply Reply;
    while (Reply.Bytes.size() < Length && !Reply.Silent && !Stop()) {
        try {
            Reply.Bytes += static_cast<char>(COM.ReadByte(cfNone, ""));
        } catch (const std::exception&) {
            Reply.Silent = true;
        }
    }
    return Reply;
}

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
            // The wake-up takes the echo off the line itself, to tell the line's kind from it;
            // the identifying attempt sets the mode for the commands that follow.
            COM->SetEchoMode(false);
            COM->SetDTR(true);
            if (FTimeouts.RTSPulse != 0) {
                COM->SetRTS(FTimeouts.RTSPulse > 0);
            }
            TWakeUp WakeUp;
            // An abort ends the link's waits too, also the wait for a long wake-up text to
            // leave a slow line; the commands after the wake-up wait their whole time.
            const std::shared_ptr<IPacedLine> Line = std::dynamic_pointer_cast<IPacedLine>(COM);
            WakeUp.Line = Line.get();
            struct TStopGuard {
                IPacedLine* Line;
                ~TStopGuard() {
                    if (Line != nullptr) {
                        Line->SetStop(nullptr);
                    }
                }
            } StopGuard{Line.get()};
            if (Line) {
                Line->SetStop([this, &WakeUp] { return AbortOverdue(WakeUp); });
            }
            while (!WakeUpAttempt(*COM, WakeUpText, WakeUp, Working)) {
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

// The line's kind is told by what comes back for the wake-up text (the link's echo handling
// is off meanwhile), at every attempt anew:
// - the wake-up text itself: a one-wire line; the device's answer follows the echo;
// - bytes whose first five identify a device: the answer of a two-wire line, kept whole (an
//   answer as long as the wake-up text or longer is no echo);
// - anything else as long as the wake-up text: a damaged echo of a one-wire line, and the
//   answer follows it; since such bytes never identify a device, noise on a one-wire line can
//   not make the connection take the line for a two-wire one;
// - less than that, and no answer: the echo is missing, so the wires are separate; the
//   attempt starts again in two-wire mode. An echo that comes back whole later on turns
//   one-wire mode on again, so a single lost echo locks nothing.
// Whatever is still on its way in from before (a device that answers an earlier session or
// attempt, the echo of a killed program's last bytes) is thrown away before the text goes out,
// so that it is not taken for the reply to this text: on one wire the reply then starts with
// this text's own echo, on two wires with the device's answer to it.
bool TVarnostelica::WakeUpAttempt(ICOM& COM, const std::string& WakeUpText, TWakeUp& WakeUp,
                                  bool Working) {
    TBootIdent Ident{};
    TDeviceData Device;
    const auto Identifies = [&](const std::string& Bytes) {
        if (Bytes.size() < Ident.size()) {
            return false;
        }
        std::copy_n(Bytes.begin(), Ident.size(), Ident.begin());
        return FDevices.IdentifyDevice(Ident, Device);
    };

    const std::function<bool()> Stop = [this, &WakeUp] { return AbortOverdue(WakeUp); };
    TWakeUpReply WakeUpReply;
    const std::string& Reply = WakeUpReply.Bytes;
    bool Answered = false;
    for (;;) {
        if (FTimeouts.RTSPulse != 0 && WakeUp.Attempts == 0) {
            WakeUp.Attempts = FTimeouts.RTSInterval;
            PulseRTS(COM);
        }
        COM.Purge();
        if (WakeUp.Line != nullptr) {
            WakeUp.Line->Drain(MaxLeftOver + WakeUpText.size());
        }
        if (Stop()) {
            return false;
        }
        COM.WriteData(reinterpret_cast<const uint8_t*>(WakeUpText.data()),
                      static_cast<int32_t>(WakeUpText.size()), cfNone, "");
        WakeUpReply = ReadWakeUpReply(COM, WakeUpText.size(), Stop);
        if (Stop()) {
            return false; // a reply cut short tells nothing about the line
        }
        if (Reply == WakeUpText) {
            WakeUp.OneWire = true;
            break;
        }
        Answered = Identifies(Reply);
        if (Answered || Reply.size() == WakeUpText.size() || !WakeUp.OneWire) {
            break;
        }
        WakeUp.OneWire = false;
        FApplication.Output("Switch to 2-Wire mode", ocNote);
        WakeUp.Attempts = 0;
    }
    if (WakeUp.Attempts > INT_MIN) {
        --WakeUp.Attempts;
    }

    try {
        std::string Info;
        bool InfoEnded = false;
        if (Answered) {
            Info = Reply.substr(Ident.size());
            InfoEnded = WakeUpReply.Silent;
        } else if (Reply.size() == WakeUpText.size()) {
            COM.ReadData(Ident.data(), static_cast<int32_t>(Ident.size()), cfNone, "");
            if (!FDevices.IdentifyDevice(Ident, Device)) {
                return false;
            }
        } else {
            return false;
        }
        switch (ReadInfoText(COM, Info, InfoEnded, Stop)) {
        case TInfoEnd::Silent:
            break;
        case TInfoEnd::TooLong:
            FApplication.Output(InfoTooLong, ocNote);
            return false;
        case TInfoEnd::Stopped:
            return false;
        }
        // This text's own echo behind an answer: the answer came before the echo, so it was
        // left over from before, and the line is a one-wire one. The next attempt tells.
        if (Answered && Info.find(WakeUpText) != std::string::npos) {
            WakeUp.OneWire = true;
            return false;
        }
        // The bootloader ends its text with one more character, which is not part of it.
        if (!Info.empty()) {
            Info.pop_back();
        }
        if (Answered && WakeUp.OneWire) {
            WakeUp.OneWire = false;
            FApplication.Output("Switch to 2-Wire mode", ocNote);
        }
        COM.SetEchoMode(!Answered);
        FDevice = std::move(Device);
        FSupport = (Ident[4] & 0x0F) | 0xF00;
        FKeyValid = false; // a new connection asks for the password again
        FInfo = Latin1ToUtf8(Info);
        COM.ResetCRC();
        SetState(Working ? tsWorking : tsConnected);
        FApplication.Output("Device connected", ocInfo);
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

TVarnostelica::TInfoEnd TVarnostelica::ReadInfoText(ICOM& COM, std::string& Text, bool Ended,
                                                    const std::function<bool()>& Stop) {
    // The longest text and its end mark, and still more: however the text came, with the
    // reply to a long wake-up text or character by character after it.
    const auto TooLong = [&Text] { return Text.size() > MaxInfoLength + 1; };
    while (!Ended && !TooLong()) {
        if (Stop()) {
            return TInfoEnd::Stopped;
        }
        try {
            Text += COM.ReadChar(cfNone, "");
        } catch (const std::exception&) {
            if (Stop()) {
                return TInfoEnd::Stopped; // the link ended the read for the abort
            }
            Ended = true;
        }
    }
    if (TooLong()) {
        return TInfoEnd::TooLong;
    }
    return TInfoEnd::Silent;
}

bool TVarnostelica::AbortOverdue(TWakeUp& WakeUp) {
    if (FState != tsAborting) {
        return false;
    }
    const uint32_t Now = FTickClock();
    if (!WakeUp.AbortSeen) {
        WakeUp.AbortSeen = true;
        WakeUp.AbortSeenAt = Now;
    }
    return Now - WakeUp.AbortSeenAt >= static_cast<uint32_t>(std::max(0, FTimeouts.Base));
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
        ForgetPassword();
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
