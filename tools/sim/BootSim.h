#pragma once

// The simulated bootloader device: a test peer for the engine and a stand-in for a real board
// in the demo. It is written from the host's view of the wire alone and shares no code with the
// engine (its own CRC-16/ARC and cipher), so that it checks the engine independently.
//
//   DeviceConfig  identity, memories, key, one/two-wire, pacing    (DeviceConfig.h)
//   Device        the protocol state machine, no I/O               (Device.h)
//   PtyServer     a Device served on a pseudo-terminal             (PtyServer.h)
//   ChainCipher   the device side of the record cipher             (SimCipher.h)
//   Crc16         CRC-16/ARC                                       (SimCrc.h)
//   HexImage      Intel HEX dump and preload of a memory            (HexImage.h)
//   bootsim       the program: a device on a pty until SIGINT/SIGTERM (tools/bootsim_main.cpp)
//
// Typical engine test:
//   bootsim::PtyServer sim(bootsim::DeviceConfig::Mega8());
//   ... open sim.slavePath() with the engine's link, connect, program ...
//   sim.withDevice([](bootsim::Device& d) { EXPECT_EQ(d.flash()[0], 0x12); });
//
// What the device does, where the host's side leaves it open (the plain choice each time):
// - Wake-up: in its waiting state the device looks for CR followed by the sign-on text
//   (the leading NULs are not required). It then answers the five identification bytes, the
//   info text and one more byte, its success byte. Each wake-up clears the address, the buffer
//   and the cipher session.
// - Frames: the first byte decides the length, 6 bytes for SetAddr and SetBuffer, 4 for every
//   other code. A frame whose CRC fails is answered rcInvalidChecksum and not carried out; an
//   unknown code is answered rcInvalidCommand.
// - One address serves every memory; each command that touches memory moves it past what it
//   touched (erase, write, verify, reads, SetBuffer to SRAM). An enciphered data block sets it
//   from its trailer.
// - Run goes back to waiting for the wake-up text (as after a reset). It answers success
//   first, except Run(0): the four NULs that begin every wake-up text make that frame, and a
//   device that answered it would put a byte in front of its identification whenever a host
//   wakes it while it is awake (after an aborted session), so that no attempt ever succeeds.
// - A neverSilent device repeats its info text and success byte after its wake-up answer for
//   as long as it stays awake: a line that never falls silent.
// - EraseFlash erases whole pages from the page that holds the address. WriteFlash, VerifyFlash
//   and WriteEeprom use the buffer `count` times in a row (0 = 256). WriteFlash overwrites (the
//   page is erased as it is written). Nothing may reach the boot section or beyond a memory:
//   rcAddressOutOfBounds, nothing done.
// - SetBuffer: a bad frame, an unknown mode, a cipher mode without the decipher bit, a size
//   above the SRAM size, a header not of 16 bytes, data not a multiple of 8 (at least 16), or
//   SRAM data outside the SRAM are answered at once (the early answer) and no data block is
//   awaited. A good frame gets no early answer (unless earlySetBufferAck), the data block and
//   its CRC follow, then the final answer.
// - Cipher: the header block resets the chain and must decipher to the first four
//   identification bytes and key bytes 0..3, else rcDecryptionFailed; data blocks need a good
//   header first and a trailer with key bytes 0..3 and a padding count up to 7. A device that
//   demands enciphered FLASH (EEPROM) data answers rcDecryptionFailed to a write or verify of a
//   plain buffer.
// - Read commands: out of range answers the result byte alone (rcAddressOutOfBounds). SRAM
//   reads may start at data address 0; SRAM writes only inside the SRAM proper.
// - The one-wire echo is the wire's, so a silent device still echoes (damageEcho and loseEcho
//   spoil it on its way back).

#include "tools/sim/Device.h"
#include "tools/sim/DeviceConfig.h"
#include "tools/sim/PtyServer.h"
#include "tools/sim/SimCipher.h"
#include "tools/sim/SimCrc.h"
