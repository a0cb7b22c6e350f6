// What the controller does with a frame: the check of the output report,
// the check of a request, and one handler per command family. The boot
// loader's commands have their own dispatch beside the application's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "controller_model.h"

namespace yoke {

// Empty when an output report (report id, then a 64-byte frame) is well
// formed; otherwise why it is rejected.
std::string checkReport(const uint8_t *data, std::size_t length);

// One request frame as the controller reads it.
struct Request {
    uint8_t sequence = 0;
    uint8_t address = 0;
    uint8_t command = 0;
    uint8_t length = 0;
    const uint8_t *payload = nullptr;

    static Request fromFrame(const uint8_t *frame);
    uint8_t channel() const { return length > 0 ? payload[0] : 0; }
};

// The controller's answer: a reply payload, or nothing with the reason in
// note (empty when the command has no reply).
struct Answer {
    bool replies = false;
    std::vector<uint8_t> payload;
    std::string note;

    static Answer reply(std::vector<uint8_t> payload) { return {true, std::move(payload), {}}; }
    static Answer none(std::string note = {}) { return {false, {}, std::move(note)}; }
};

class CommandDispatch {
public:
    // handle: where the request came from (the boot loader answers its
    // verdict there later).
    explicit CommandDispatch(ControllerModel &model, hid_device_ *handle = nullptr)
        : model_(model), handle_(handle) {}

    // A frame to the panel device: 0x44 is remembered, nothing is answered.
    Answer panel(const Request &r);
    // Why the controller does not take a request (another address, an
    // unknown command, a length or channel the command does not have);
    // empty when it takes it.
    std::string refusal(const Request &r) const;
    // Takes a request that passed the checks: changes the model as the
    // command says and tells the answer.
    Answer take(const Request &r);

private:
    Answer application(const Request &r);
    Answer bootLoader(const Request &r);

    Answer readRecord(const Request &r);   // 0x10, 0x12, 0x14
    Answer writeRecord(const Request &r);  // 0x11, 0x13, 0x15, 0x16, 0x17
    Answer firmware(const Request &r);     // 0x18, 0x19
    Answer poll(const Request &r);         // 0x30, 0x43
    Answer effectFrame(const Request &r);  // 0x31, 0x32, 0x40, 0x42, 0x44

    ControllerModel &model_;
    hid_device_ *handle_;
};

}  // namespace yoke
