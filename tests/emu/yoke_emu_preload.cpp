// Preloaded form of the emulated yoke controller:
//
//   LD_PRELOAD=<build>/tests/emu/libyoke_emu.so build/run/Vornix
//
// The library's hid_* functions take the place of hidapi's. It is configured
// once, when it is loaded, from these environment variables (all optional;
// a bad value is reported on standard error and ignored):
//
//   VORNIX_EMU_DEVICES      device list: "none", or entries "vid:pid:iface[:path]"
//                           separated by ';' (ids in hex), e.g.
//                           "0483:572C:1;0483:572C:0;0483:5731:1".
//                           Default: 0483:572C and 0483:5731, interface 1.
//   VORNIX_EMU_OPEN_FAIL    paths (separated by ';') that hid_open_path refuses;
//                           the default paths are emu://yoke/main/if1 and
//                           emu://yoke/panel/if1.
//   VORNIX_EMU_ADDRESS      the controller's device address (default 5; 0x.. allowed).
//   VORNIX_EMU_CHANNELS     Channels_number of the system record (default 2).
//   VORNIX_EMU_FEEDBACK0/1  feedback of channel 0/1: "position,force,trim".
//   VORNIX_EMU_STATUS0/1    status of channel 0/1: "temperature,system,axis[,reserved]".
//   VORNIX_EMU_CMD_STATUS   status bytes of set/save/reset replies: "16=2,17=0"
//                           (command in hex; default 1 = success); named, the
//                           effect and curve frames (31, 32, 40, 42), silent
//                           otherwise, are acknowledged with it.
//   VORNIX_EMU_BOOT         1: start in boot-loader mode.
//   VORNIX_EMU_READY        the boot loader's answer to "ready?" (0x18 without
//                           payload): a status byte (default 1), or "none".
//   VORNIX_EMU_VERDICT      the boot loader's verdict after an image: "auto"
//                           (default: 3, or 0 when the transfer broke),
//                           "invalid" (2, or 0 when it broke) or "none".
//   VORNIX_EMU_SETTLE_MS    ms without packets before the verdict (default 200).
//   VORNIX_EMU_MOTION       1: the feedback moves (a slow sine), so every 0x30
//                           reply differs from the channel's previous one.
// Fault switches:
//   VORNIX_EMU_SILENT=1               never answer.
//   VORNIX_EMU_READ_ERRORS=N|all      the next N reads (or all) return -1.
//   VORNIX_EMU_REPLY_DELAY_MS=D       replies are due D ms after the request.
//   VORNIX_EMU_REPLY_DELAY_READS=K    replies are due after K further reads.
//   VORNIX_EMU_CORRUPT_CRC=N          the next N replies carry a wrong CRC.
//   VORNIX_EMU_OVERLONG=N             the next N replies: length byte 58, CRC good.
//   VORNIX_EMU_SHORT=cc=n,...         replies to command cc (hex) carry n payload bytes.
//   VORNIX_EMU_DUPLICATE=N            the next N replies arrive twice.
//   VORNIX_EMU_STALE_SEQ=N            the next N replies echo the previous sequence.
//   VORNIX_EMU_IGNORE=cc=n,...        the next n requests of command cc (hex) that
//                                     would be taken are ignored: not taken, not
//                                     answered ("ignored" in the log); later ones are.
//   VORNIX_EMU_UNPLUG_AFTER_MS=T      the controller is unplugged T ms after load.
//   VORNIX_EMU_UNPLUG_AFTER_FRAMES=N  ... or after N accepted frames.
// Frame log:
//   VORNIX_EMU_LOG=<file>   appends one line per log entry (flushed per line):
//                           "<ms> <out|in|open|close|rejected> h<handle>
//                            start=AE seq=.. addr=.. cmd=.. n=.. payload=<hex> [note]",
//                           <ms> counted from load.
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "emu_environment.h"
#include "yoke_emulator.h"

namespace {

__attribute__((constructor)) void configureFromEnvironment() {
    // A long run keeps only recent entries in memory; the file gets all.
    yoke::Emulator::instance().setLogLimit(10000);
    const auto errors = yoke::applyEnvironment(yoke::Emulator::instance(),
                                               [](const char *name) { return std::getenv(name); });
    for (const auto &e : errors) {
        std::fprintf(stderr, "yoke_emu[%d]: %s\n", static_cast<int>(getpid()), e.c_str());
    }
}

}  // namespace
