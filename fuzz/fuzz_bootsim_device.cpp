// The simulated device takes whatever the line brings: frames with and without a good CRC,
// cut at any point, on every kind of device. Nothing may read or write outside its memories.
//
// Input: one byte choosing the device (bits 0-1) and the wire (bit 2), then pieces of
// [flags][length][bytes]; flag bit 0 appends the CRC of the piece, bit 1 lets the line go
// quiet after it. The device is woken up first.
#include "tools/sim/BootSim.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1)
        return 0;
    static const bootsim::DeviceConfig Kinds[4] = {
        bootsim::DeviceConfig::Mega8(), bootsim::DeviceConfig::Mega16V1(),
        bootsim::DeviceConfig::Tiny85(), bootsim::DeviceConfig::Mega128Crypt()};
    bootsim::DeviceConfig Config = Kinds[Data[0] & 3];
    Config.oneWire = (Data[0] & 4) != 0;
    bootsim::Device Device(Config);
    const uint8_t Wake[] = {0, 0, 0, 0, '\r', 'B', 'O', 'O', 'T'};
    Device.receive(Wake, sizeof Wake);

    size_t At = 1;
    while (At + 2 <= Size) {
        const uint8_t Flags = Data[At];
        const size_t Length = Data[At + 1];
        At += 2;
        const size_t Take = Length < Size - At ? Length : Size - At;
        std::vector<uint8_t> Piece(Data + At, Data + At + Take);
        At += Take;
        if (Flags & 1) {
            const uint16_t Crc = bootsim::Crc16::of(Piece.data(), Piece.size());
            Piece.push_back(uint8_t(Crc));
            Piece.push_back(uint8_t(Crc >> 8));
        }
        Device.receive(Piece);
        if (Flags & 2)
            Device.lineIdle();
    }
    return 0;
}
