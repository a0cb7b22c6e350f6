// The firmware update as the firmware timer drives it: the state it is in,
// the ticks it has waited there, what each tick decides, and the packets
// that carry the image. The window keeps the state and the tick count as
// its own fields (the reply parser ends an update as well); this class reads
// and writes those two and tells the window what happened, and the window
// shows it.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "uart_records.h"

class FirmwareUpdate {
public:
    enum class State { Idle = 0, WaitingForAcceptance = 1, Sending = 2, WaitingForResult = 4 };

    // Status byte of a 0x18 reply.
    static constexpr uint8_t kStatusFailed = 0;
    static constexpr uint8_t kStatusReady = 1;
    static constexpr uint8_t kStatusInvalid = 2;
    static constexpr uint8_t kStatusSuccess = 3;
    // Ticks each waiting state may last (30 s at 100 ms).
    static constexpr int kTickBudget = 300;
    // Image bytes per packet.
    static constexpr int kPieceSize = 55;

    // Works on the window's state and tick count, which must outlive it.
    FirmwareUpdate(int &state, int &ticks) : state_(state), ticks_(ticks) {}

    State state() const { return static_cast<State>(state_); }
    int ticks() const { return ticks_; }

    // "Start Update", its "ready?" sent with that sequence number: waiting
    // for the controller to accept, no tick spent. Only a ready reply that
    // echoes this request counts: a status kept from an earlier update does
    // not.
    void start(uint8_t readySequence);
    // Back to idle with no tick spent.
    void stop();

    enum class Acceptance { Waiting, Accepted, TimedOut };
    // One tick of waiting for acceptance, after the tick's reads: past the
    // budget the update stops (TimedOut, the tick ends there); otherwise
    // the tick is counted and a ready status in the reply to this update's
    // "ready?" (its sequence number) moves on to sending.
    Acceptance acceptanceTick(uint8_t replyStatus, uint8_t replySequence);

    enum class PassCheck { Go, LeftSending, Failed };
    // Asked before each packet of a sending pass, with whether a packet can
    // go out (the link is up and the last packet's write went through).
    // LeftSending: something else already ended the update (and said why).
    // Failed: the update is still sending but cannot go on; it stops.
    PassCheck passCheck(bool canSend);
    // The whole image went out: waiting for the result (the tick count
    // stays as it is).
    void passDone();

    // One tick of waiting for the result: counted; on reaching the budget
    // the update stops and true is returned. Only in that state.
    bool resultTickTimedOut();

    enum class Verdict { None, Invalid, Success };
    // The controller's result in a reply status: invalid image or success
    // stop the update; anything else changes nothing.
    Verdict verdict(uint8_t replyStatus);

    // Images loaded so far: a sending pass closes the image only when no
    // other one was loaded while it ran.
    void imageLoaded() { ++loads_; }
    int loads() const { return loads_; }

    // Packets an image of that size takes (a last, shorter piece included).
    static int packetCount(qint64 imageSize);
    // Packet `index` of the image: the number little-endian, then its 55
    // bytes, past the end of the image zero.
    static UART_firmware_packet_t packet(const QByteArray &image, int index, uint16_t number);
    // The loaded image's box text: "File Name: fw.bin   File Size: 0.10KB".
    static QString loadedText(const QString &fileName, qint64 size);

private:
    void set(State state, int ticks);

    int &state_;
    int &ticks_;
    int loads_ = 0;
    uint8_t readySequence_ = 0;
};
