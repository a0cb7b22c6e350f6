/*
 * Steps a firmware update from request to result and cuts the image into numbered packets. start
 * waits for a matching ready reply, acceptanceTick moves on to sending, passCheck guards each
 * packet, and passDone waits for the verdict or a timeout. State and tick count belong to the
 * caller, which may change them between calls, so the tick and pass methods test the state first.
 */
#include "firmware_update.h"

#include <algorithm>
#include <cstring>

void FirmwareUpdate::set(State state, int ticks) {
    state_ = static_cast<int>(state);
    ticks_ = ticks;
}

void FirmwareUpdate::start(uint8_t readySequence) {
    readySequence_ = readySequence;
    set(State::WaitingForAcceptance, 0);
}

void FirmwareUpdate::stop() {
    set(State::Idle, 0);
}

FirmwareUpdate::Acceptance FirmwareUpdate::acceptanceTick(uint8_t replyStatus,
                                                          uint8_t replySequence) {
    if (state() != State::WaitingForAcceptance) {
        return Acceptance::Waiting;  // the reply parser ended the update meanwhile
    }
    // Tested before counting, so 300 ticks are counted and the next one times out.
    if (ticks_ >= kTickBudget) {
        stop();
        return Acceptance::TimedOut;
    }
    ++ticks_;
    if (replyStatus == kStatusReady && replySequence == readySequence_) {
        set(State::Sending, 0);
        return Acceptance::Accepted;
    }
    return Acceptance::Waiting;
}

FirmwareUpdate::PassCheck FirmwareUpdate::passCheck(bool canSend) {
    if (state() != State::Sending) {
        return PassCheck::LeftSending;
    }
    if (!canSend) {
        stop();
        return PassCheck::Failed;
    }
    return PassCheck::Go;
}

void FirmwareUpdate::passDone() {
    // Leaves the tick count alone; acceptance had set it to 0.
    state_ = static_cast<int>(State::WaitingForResult);
}

bool FirmwareUpdate::resultTickTimedOut() {
    if (state() != State::WaitingForResult) {
        return false;
    }
    // Tested with this tick included: from 0, 299 ticks are counted and the 300th stops the
    // update.
    if (ticks_ + 1 >= kTickBudget) {
        stop();
        return true;
    }
    ++ticks_;
    return false;
}

// Does not look at the state, so a final status stops the update in whichever state it is.
FirmwareUpdate::Verdict FirmwareUpdate::verdict(uint8_t replyStatus) {
    switch (replyStatus) {
        case kStatusInvalid:
            stop();
            return Verdict::Invalid;
        case kStatusSuccess:
            stop();
            return Verdict::Success;
        default:
            return Verdict::None;
    }
}

int FirmwareUpdate::packetCount(qint64 imageSize) {
    // Rounds up: 110 bytes take 2 packets, 111 take 3.
    return imageSize <= 0 ? 0 : static_cast<int>((imageSize + kPieceSize - 1) / kPieceSize);
}

UART_firmware_packet_t FirmwareUpdate::packet(const QByteArray &image, int index, uint16_t number) {
    // Starting from zeros pads a short last piece: for a 111-byte image, index 2 copies one byte
    // from offset 110.
    unsigned char bytes[sizeof(UART_firmware_packet_t)] = {};
    bytes[0] = static_cast<unsigned char>(number & 0xFF);
    bytes[1] = static_cast<unsigned char>(number >> 8);
    const qint64 offset = static_cast<qint64>(index) * kPieceSize;
    if (index >= 0 && offset < image.size()) {
        const int count = static_cast<int>(std::min<qint64>(kPieceSize, image.size() - offset));
        std::memcpy(bytes + 2, image.constData() + offset, static_cast<size_t>(count));
    }
    UART_firmware_packet_t packet;
    std::memcpy(&packet, bytes, sizeof packet);
    return packet;
}

QString FirmwareUpdate::loadedText(const QString &fileName, qint64 size) {
    return QStringLiteral("File Name: ") + fileName + QStringLiteral("   File Size: ") +
           QString::number(static_cast<double>(size) / 1024.0, 'f', 2) + QStringLiteral("KB");
}
