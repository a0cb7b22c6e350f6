/*
 * Turns named text settings, fetched through a lookup function, into calls on an Emulator.
 * applyEnvironment goes through the names in a fixed order and hands values that need parsing to
 * helpers that return nothing if any part is bad. A rejected value leaves its setting untouched
 * and adds a message to the returned list, and the remaining settings are still applied. Order
 * matters where two settings write the same state: the ready status comes after the command status
 * map and wins for command 0x18.
 */
#include "emu_environment.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "yoke_emulator.h"

namespace yoke {

namespace {

// Empty parts are dropped, so "1,,2" gives two parts and a trailing separator does no harm. Empty
// text gives an empty list, which callers must judge for themselves.
std::vector<std::string> split(const std::string &text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) {
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    return parts;
}

// Whole-string integer in decimal or with a 0x prefix, within [low, high].
std::optional<long> parseInt(const std::string &text, long low, long high) {
    // Without this test empty text would pass as 0, because strtol stops at once on the
    // terminator.
    if (text.empty()) {
        return std::nullopt;
    }
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    char *end = nullptr;
    // Base 0 picks the base from the prefix: "0x10" is 16, and a leading 0 means octal, so "010"
    // is 8.
    const long v = std::strtol(text.c_str(), &end, 0);
    // The end pointer must have reached the terminator, so "12ms" is refused instead of being read
    // as 12.
    if (errno != 0 || end == nullptr || *end != '\0' || v < low || v > high) {
        return std::nullopt;
    }
    return v;
}

// Like parseInt, but the digits are hex with or without a 0x prefix: "10" is 16.
std::optional<long> parseHex(const std::string &text, long low, long high) {
    if (text.empty()) {
        return std::nullopt;
    }
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 16);
    if (errno != 0 || end == nullptr || *end != '\0' || v < low || v > high) {
        return std::nullopt;
    }
    return v;
}

// Same whole-string rule as the integer parsers, but with no range limits beyond what a float can
// hold.
std::optional<float> parseFloat(const std::string &text) {
    if (text.empty()) {
        return std::nullopt;
    }
    errno = 0;
    char *end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    if (errno != 0 || end == nullptr || *end != '\0') {
        return std::nullopt;
    }
    return v;
}

// "vid:pid:iface[:path]" entries separated by ';', ids in hex; "none" for
// an empty list.
std::optional<std::vector<DeviceEntry>> parseDevices(const std::string &text) {
    std::vector<DeviceEntry> list;
    // Returns a present but empty list, which callers can tell from the nullopt of a malformed
    // text.
    if (text == "none") {
        return list;
    }
    int index = 0;
    for (const std::string &item : split(text, ';')) {
        const std::size_t c1 = item.find(':');
        // A missing first colon is passed on as npos, so the one test below covers both required
        // colons.
        const std::size_t c2 = c1 == std::string::npos ? c1 : item.find(':', c1 + 1);
        if (c2 == std::string::npos) {
            return std::nullopt;
        }
        // The third colon is optional. The path is everything after it and may contain more
        // colons, but not a semicolon, since the text was split on those first.
        const std::size_t c3 = item.find(':', c2 + 1);
        const auto vid = parseHex(item.substr(0, c1), 0, 0xFFFF);
        // In "12:34:1" the colons are at 2 and 5, so the length is 5 - 2 - 1 = 2 and the text is
        // "34".
        const auto pid = parseHex(item.substr(c1 + 1, c2 - c1 - 1), 0, 0xFFFF);
        // Unlike the two ids, the interface number is not read as bare hex, and -1 is accepted.
        const auto iface =
            parseInt(item.substr(c2 + 1, c3 == std::string::npos ? std::string::npos : c3 - c2 - 1),
                     -1, 255);
        if (!vid || !pid || !iface) {
            return std::nullopt;
        }
        DeviceEntry e;
        e.vendorId = static_cast<unsigned short>(*vid);
        e.productId = static_cast<unsigned short>(*pid);
        e.interfaceNumber = static_cast<int>(*iface);
        // A trailing colon with nothing after it counts as no path and gets the generated one.
        if (c3 != std::string::npos && c3 + 1 < item.size()) {
            e.path = item.substr(c3 + 1);
        } else {
            // The running index keeps generated paths distinct even when entries share ids and
            // interface: a second entry with interface 1 ends in 1/if1.
            e.path = "emu://yoke/" + std::to_string(index) + "/if" + std::to_string(*iface);
        }
        list.push_back(e);
        ++index;
    }
    // Reached by empty text or semicolons alone. An empty list has to be asked for with "none".
    if (list.empty()) {
        return std::nullopt;
    }
    return list;
}

std::optional<std::vector<float>> parseFloats(const std::string &text, std::size_t count) {
    std::vector<float> values;
    for (const std::string &part : split(text, ',')) {
        const auto v = parseFloat(part);
        if (!v) {
            return std::nullopt;
        }
        values.push_back(*v);
    }
    // Counts what is left after empty parts are dropped, so "1,,2,3" passes for a count of 3.
    if (values.size() != count) {
        return std::nullopt;
    }
    return values;
}

// "temp,system,axis[,reserved]" bytes.
std::optional<Status> parseStatus(const std::string &text) {
    const auto parts = split(text, ',');
    if (parts.size() < 3 || parts.size() > 4) {
        return std::nullopt;
    }
    // Zeroed so that the optional fourth byte is 0 when left out.
    uint8_t bytes[4] = {};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto v = parseInt(parts[i], 0, 255);
        if (!v) {
            return std::nullopt;
        }
        bytes[i] = static_cast<uint8_t>(*v);
    }
    Status s;
    s.temperature = bytes[0];
    s.systemStatus = bytes[1];
    s.axisFault = bytes[2];
    s.reserved = bytes[3];
    return s;
}

// "cc=v,cc=v": command in hex, value as given.
std::optional<std::vector<std::pair<uint8_t, long>>> parseCommandMap(const std::string &text,
                                                                     long low, long high) {
    // A list rather than a map: repeated commands are kept in order and the caller applies them in
    // turn. "16=20" gives command 0x16 with the decimal value 20. One bad item rejects the whole
    // text.
    std::vector<std::pair<uint8_t, long>> out;
    for (const std::string &item : split(text, ',')) {
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos) {
            return std::nullopt;
        }
        const auto command = parseHex(item.substr(0, eq), 0, 255);
        const auto value = parseInt(item.substr(eq + 1), low, high);
        if (!command || !value) {
            return std::nullopt;
        }
        out.emplace_back(static_cast<uint8_t>(*command), *value);
    }
    if (out.empty()) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

// The lookup follows getenv: null means unset, and that setting is skipped. A name set to empty
// text is not unset; it goes to its parser, which may report it.
std::vector<std::string> applyEnvironment(Emulator &emu, const EnvironmentLookup &lookup) {
    std::vector<std::string> errors;
    auto get = [&](const char *name) -> std::optional<std::string> {
        const char *v = lookup(name);
        if (v == nullptr) {
            return std::nullopt;
        }
        return std::string(v);
    };
    // Builds messages such as NAME="x" ignored: expected a count.
    auto bad = [&](const char *name, const std::string &value, const char *expected) {
        errors.push_back(std::string(name) + "=\"" + value + "\" ignored: expected " + expected);
    };
    // Shared by the settings that are one plain number; the setter comes as a member pointer. The
    // upper limit of one billion keeps the cast to int in range.
    auto count = [&](const char *name, void (Emulator::*setter)(int)) {
        if (auto v = get(name)) {
            if (auto n = parseInt(*v, 0, 1000000000)) {
                (emu.*setter)(static_cast<int>(*n));
            } else {
                bad(name, *v, "a count");
            }
        }
    };

    if (auto v = get("VORNIX_EMU_DEVICES")) {
        if (auto list = parseDevices(*v)) {
            emu.setDevices(*list);
        } else {
            bad("VORNIX_EMU_DEVICES", *v, "none or vid:pid:iface[:path];... in hex");
        }
    }
    if (auto v = get("VORNIX_EMU_OPEN_FAIL")) {
        // Paths are taken as written, with no check that the device list contains them.
        for (const std::string &path : split(*v, ';')) {
            emu.setOpenFails(path);
        }
    }
    if (auto v = get("VORNIX_EMU_ADDRESS")) {
        if (auto a = parseInt(*v, 0, 255)) {
            emu.setDeviceAddress(static_cast<uint8_t>(*a));
        } else {
            bad("VORNIX_EMU_ADDRESS", *v, "0..255");
        }
    }
    if (auto v = get("VORNIX_EMU_CHANNELS")) {
        if (auto n = parseInt(*v, 0, 0xFFFFFFFFL)) {
            // Reads the record first so that the versions and serial number survive the change of
            // one field.
            SystemConfig c = emu.systemConfig();
            c.channelsNumber = static_cast<uint32_t>(*n);
            emu.setSystemConfig(c);
        } else {
            bad("VORNIX_EMU_CHANNELS", *v, "a number");
        }
    }
    // Indexed by channel in the loop below, so both arrays need an entry for every channel up to
    // kChannels.
    const char *feedbackNames[] = {"VORNIX_EMU_FEEDBACK0", "VORNIX_EMU_FEEDBACK1"};
    const char *statusNames[] = {"VORNIX_EMU_STATUS0", "VORNIX_EMU_STATUS1"};
    for (int c = 0; c < kChannels; ++c) {
        if (auto v = get(feedbackNames[c])) {
            if (auto f = parseFloats(*v, 3)) {
                emu.setFeedback(c, Feedback{(*f)[0], (*f)[1], (*f)[2]});
            } else {
                bad(feedbackNames[c], *v, "position,force,trim");
            }
        }
        if (auto v = get(statusNames[c])) {
            if (auto s = parseStatus(*v)) {
                emu.setStatus(c, *s);
            } else {
                bad(statusNames[c], *v, "temperature,system,axis[,reserved] bytes");
            }
        }
    }
    if (auto v = get("VORNIX_EMU_CMD_STATUS")) {
        if (auto map = parseCommandMap(*v, 0, 255)) {
            for (const auto &[command, status] : *map) {
                // For a command named twice the later status wins, because the setter overwrites.
                emu.setCommandStatus(command, static_cast<uint8_t>(status));
            }
        } else {
            bad("VORNIX_EMU_CMD_STATUS", *v, "cmd=status,... (cmd in hex)");
        }
    }
    if (auto v = get("VORNIX_EMU_SHORT")) {
        if (auto map = parseCommandMap(*v, 0, kMaxPayload)) {
            for (const auto &[command, length] : *map) {
                emu.setShortPayload(command, static_cast<int>(length));
            }
        } else {
            bad("VORNIX_EMU_SHORT", *v, "cmd=length,... (cmd in hex, length 0..57)");
        }
    }
    if (auto v = get("VORNIX_EMU_IGNORE")) {
        if (auto map = parseCommandMap(*v, 0, 1000000000)) {
            for (const auto &[command, requests] : *map) {
                emu.ignoreRequests(command, static_cast<int>(requests));
            }
        } else {
            bad("VORNIX_EMU_IGNORE", *v, "cmd=count,... (cmd in hex)");
        }
    }
    if (auto v = get("VORNIX_EMU_MOTION")) {
        // Just these two texts are accepted; "true" or "01" is reported. With motion on, feedback
        // values given above last only until the channel's first poll.
        if (*v == "0" || *v == "1") {
            emu.setFeedbackMotion(*v == "1");
        } else {
            bad("VORNIX_EMU_MOTION", *v, "0 or 1");
        }
    }
    if (auto v = get("VORNIX_EMU_SILENT")) {
        if (*v == "0" || *v == "1") {
            emu.setSilent(*v == "1");
        } else {
            bad("VORNIX_EMU_SILENT", *v, "0 or 1");
        }
    }
    if (auto v = get("VORNIX_EMU_READ_ERRORS")) {
        // Tested before the number, since parseInt would refuse the word.
        if (*v == "all") {
            emu.failReads(kAlways);
        } else if (auto n = parseInt(*v, 0, 1000000000)) {
            emu.failReads(static_cast<int>(*n));
        } else {
            bad("VORNIX_EMU_READ_ERRORS", *v, "a count or all");
        }
    }
    count("VORNIX_EMU_REPLY_DELAY_MS", &Emulator::setReplyDelayMs);
    count("VORNIX_EMU_REPLY_DELAY_READS", &Emulator::setReplyDelayReads);
    count("VORNIX_EMU_CORRUPT_CRC", &Emulator::corruptCrc);
    count("VORNIX_EMU_OVERLONG", &Emulator::overlongLength);
    count("VORNIX_EMU_DUPLICATE", &Emulator::duplicateReplies);
    count("VORNIX_EMU_STALE_SEQ", &Emulator::staleSequence);
    count("VORNIX_EMU_UNPLUG_AFTER_MS", &Emulator::unplugAfterMs);
    count("VORNIX_EMU_UNPLUG_AFTER_FRAMES", &Emulator::unplugAfterFrames);
    if (auto v = get("VORNIX_EMU_BOOT")) {
        if (*v == "0" || *v == "1") {
            // "0" is an active choice: it sets application mode, while an unset name leaves the
            // mode alone.
            emu.setMode(*v == "1" ? Mode::BootLoader : Mode::Application);
        } else {
            bad("VORNIX_EMU_BOOT", *v, "0 or 1");
        }
    }
    if (auto v = get("VORNIX_EMU_READY")) {
        if (*v == "none") {
            emu.setReadySilent(true);
        } else if (auto s = parseInt(*v, 0, 255)) {
            // Writes the same table as the command status map, replacing any entry given there for
            // 0x18. "none" leaves that entry in place.
            emu.setCommandStatus(0x18, static_cast<uint8_t>(*s));
        } else {
            bad("VORNIX_EMU_READY", *v, "a status 0..255 or none");
        }
    }
    if (auto v = get("VORNIX_EMU_VERDICT")) {
        if (*v == "none") {
            emu.setVerdictsOff(true);
        } else if (*v == "invalid") {
            // The replacement check returns true whatever the image holds.
            emu.setImageCheck([](const std::vector<uint8_t> &) { return true; });
        } else if (*v != "auto") {
            bad("VORNIX_EMU_VERDICT", *v, "auto, invalid or none");
        }
    }
    count("VORNIX_EMU_SETTLE_MS", &Emulator::setVerdictSettleMs);
    if (auto v = get("VORNIX_EMU_LOG")) {
        // The value has no format to check, so a failure gets its own wording instead of going
        // through bad.
        if (!emu.setLogFile(*v)) {
            errors.push_back("VORNIX_EMU_LOG=\"" + *v + "\": file cannot be opened");
        }
    }
    // Empty when nothing was rejected; otherwise the messages follow the order of the checks
    // above.
    return errors;
}

}  // namespace yoke
