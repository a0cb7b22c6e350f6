// Links the real hidapi; run with libyoke_emu.so preloaded it must talk to the
// emulated controller. Prints what it saw; exit code 0 when the handshake
// reply came back.
#include <hidapi.h>

#include <cstdio>
#include <cstring>

namespace {

// CRC-16/MODBUS, bitwise.
unsigned crc16(const unsigned char *data, int length) {
    // The start value and the reflected polynomial 0xA001, shifted right, make the MODBUS variant.
    // Changing either one gives a checksum that the emulator rejects.
    unsigned crc = 0xFFFF;
    for (int i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b) {
            crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
        }
    }
    return crc;
}

}  // namespace

int main() {
    hid_init();
    hid_device_info *list = hid_enumerate(0x0483, 0x572C);
    if (list == nullptr) {
        std::printf("probe: no device\n");
        return 1;
    }
    std::printf("probe: path=%s interface=%d\n", list->path, list->interface_number);
    hid_device *dev = hid_open_path(list->path);
    // The path string belongs to the list, so the list is freed after the open has used it.
    hid_free_enumeration(list);
    if (dev == nullptr) {
        std::printf("probe: open failed\n");
        return 1;
    }
    hid_set_nonblocking(dev, 0);
    unsigned char report[65] = {0x81, 0xAE, 0x07, 0x01, 0x10, 0x00};
    // Covers report[1] to report[62]. The report id in front stays out of the checksum, and the
    // result goes into the last two bytes, low byte first.
    const unsigned crc = crc16(report + 1, 62);
    report[63] = static_cast<unsigned char>(crc & 0xFF);
    report[64] = static_cast<unsigned char>(crc >> 8);
    const int written = hid_write(dev, report, sizeof report);
    unsigned char reply[64] = {};
    const int got = hid_read_timeout(dev, reply, sizeof reply, 1000);
    hid_close(dev);
    hid_exit();
    std::printf("probe: written=%d read=%d seq=%d addr=0x%02X cmd=0x%02X n=%d channels=%d\n",
                written, got, reply[1], reply[2], reply[3], reply[4], reply[5 + 12]);
    // The reply has no report id, so its offsets are one lower than in the request: sequence 0x07
    // sits at index 1.
    return got == 64 && reply[1] == 0x07 && reply[3] == 0x10 ? 0 : 1;
}
