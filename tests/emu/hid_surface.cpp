// The hidapi surface: handle bookkeeping, enumeration, open and close, the
// write and read paths, and the extern "C" hid_* functions the program calls.
#include "hid_surface.h"

#include <hidapi.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "command_dispatch.h"
#include "emulator_state.h"

namespace yoke {

namespace {

// Emulates the hidapi library in memory. The extern "C" functions at the end forward to the single
// Emulator, whose hid methods lock the state's mutex before touching shared state and leave device
// and handle bookkeeping to HidSurface. A write is checked, answered by the controller state and
// logged; replies wait in the handle's queue until hidRead copies one out, sleeping on the wake
// condition if none is due. Handles are never freed, so a stale pointer can still be looked up and
// refused with an error text.
wchar_t *wideCopy(const wchar_t *text) {
    const std::size_t n = std::wcslen(text);
    wchar_t *out = new wchar_t[n + 1];
    std::wmemcpy(out, text, n + 1);
    return out;
}

std::wstring openError(const std::string &path, const wchar_t *cause) {
    // Widens the path one char at a time, which keeps ASCII paths readable in the message.
    return L"Failed to open a device with path '" + std::wstring(path.begin(), path.end()) +
           L"': " + cause;
}

// Each string was allocated with new[] by enumerate and is owned by its entry, so the array form
// of delete is required here.
void freeEntry(hid_device_info *e) {
    delete[] e->path;
    delete[] e->serial_number;
    delete[] e->manufacturer_string;
    delete[] e->product_string;
    delete e;
}

}  // namespace

// ---------------------------------------------------------------------------
// HidSurface

void HidSurface::restoreDefaults() {
    devices = Emulator::defaultDevices();
    failingPaths.clear();
    unplugged_ = false;
    opens = closes = inits = exits = 0;
    nextHandleId_ = 1;
    globalError.clear();
    blockingReadLimitMs = 5000;
}

// The open flag is left as it was, so the program's later close of such a handle is accepted
// quietly by hidClose instead of being logged as a second close.
void HidSurface::forgetHandles() {
    for (auto &h : handles_) {
        h->dead = true;
        h->forgotten = true;
        h->queue.clear();
    }
}

void HidSurface::unplug() {
    unplugged_ = true;
    for (auto &h : handles_) {
        if (h->open) {
            h->dead = true;
            h->queue.clear();
        }
    }
}

// An id of 0 matches any device, as in hidapi. The result follows the order of the device list.
hid_device_info *HidSurface::enumerate(unsigned short vendorId, unsigned short productId) {
    if (unplugged_) {
        return nullptr;
    }
    hid_device_info *head = nullptr;
    // tail points at the link to fill next: first head itself, then the next field of the newest
    // entry. This appends without a special case for the first match, and the zeroed new entry
    // ends the list.
    hid_device_info **tail = &head;
    for (const auto &d : devices) {
        if ((vendorId != 0 && d.vendorId != vendorId) ||
            (productId != 0 && d.productId != productId)) {
            continue;
        }
        auto *e = new hid_device_info{};
        e->path = new char[d.path.size() + 1];
        std::memcpy(e->path, d.path.c_str(), d.path.size() + 1);
        e->vendor_id = d.vendorId;
        e->product_id = d.productId;
        e->serial_number = wideCopy(L"EMU0001");
        e->release_number = 0x0200;
        e->manufacturer_string = wideCopy(L"Emulated Yoke");
        e->product_string = wideCopy(d.productId == kPanelProductId ? L"Yoke Panel" : L"Yoke");
        e->usage_page = 0xFF00;
        e->usage = 0x0001;
        e->interface_number = d.interfaceNumber;
        e->bus_type = HID_API_BUS_USB;
        *tail = e;
        tail = &e->next;
    }
    if (head != nullptr) {
        // Only the head is registered, so a list can be released by its first entry and not by one
        // further along.
        liveLists_.insert(head);
    }
    return head;
}

bool HidSurface::freeEnumeration(hid_device_info *head) {
    // Membership is tested by erasing the pointer before anything is read through it, so an
    // unknown or already freed list is refused without touching its memory.
    if (liveLists_.erase(head) == 0) {
        return false;
    }
    while (head != nullptr) {
        // The link is saved first because freeEntry deletes the entry that holds it.
        hid_device_info *next = head->next;
        freeEntry(head);
        head = next;
    }
    return true;
}

// Being listed is checked before being refused: a path in failingPaths that no device has still
// reports "No such file or directory".
hid_device_ *HidSurface::open(const std::string &path) {
    const DeviceEntry *entry = nullptr;
    for (const auto &d : devices) {
        if (d.path == path) {
            entry = &d;
            break;
        }
    }
    // Worded as hidapi's hidraw backend words a failed open.
    if (unplugged_ || entry == nullptr) {
        globalError = openError(path, L"No such file or directory");
        return nullptr;
    }
    if (failingPaths.count(path) != 0) {
        globalError = openError(path, L"Permission denied");
        return nullptr;
    }
    auto h = std::make_unique<hid_device_>();
    h->id = nextHandleId_++;
    h->path = path;
    h->productId = entry->productId;
    hid_device_ *raw = h.get();
    handles_.push_back(std::move(h));
    // The vector owns the object and known_ holds the bare address, which lets later calls check a
    // pointer before dereferencing it.
    known_.insert(raw);
    ++opens;
    return raw;
}

// The order matters: the pointer must be known before its fields are read. An unknown handle has
// nowhere to keep an error, so its text goes to globalError; the other failures are stored on the
// handle.
bool HidSurface::usable(hid_device_ *h) {
    if (h == nullptr || !known(h)) {
        globalError = L"invalid device handle";
        return false;
    }
    if (!h->open) {
        h->error = L"device handle is closed";
        return false;
    }
    if (h->dead) {
        h->error = L"device disconnected";
        return false;
    }
    return true;
}

// The returned pointer refers to the stored string, so it holds only until that text is changed.
const wchar_t *HidSurface::errorText(const hid_device_ *h) const {
    if (h == nullptr || !known(h)) {
        return globalError.empty() ? L"Success" : globalError.c_str();
    }
    return h->error.empty() ? L"Success" : h->error.c_str();
}

// An empty path counts handles on every device. Unplugged handles are left out even though the
// program has not closed them yet.
int HidSurface::openHandles(const std::string &path) const {
    int count = 0;
    for (const auto &h : handles_) {
        if (h->open && !h->dead && (path.empty() || h->path == path)) {
            ++count;
        }
    }
    return count;
}

std::size_t HidSurface::pendingReplies() const {
    std::size_t count = 0;
    for (const auto &h : handles_) {
        count += h->queue.size();
    }
    return count;
}

// Closed handles are still found, so their last mode can be queried; forgotten ones are skipped
// because ids restart after a reset.
const hid_device_ *HidSurface::handle(int id) const {
    for (const auto &h : handles_) {
        if (h->id == id && !h->forgotten) {
            return h.get();
        }
    }
    return nullptr;
}

hid_device_ *HidSurface::firstOpenHandle(unsigned short productId) {
    for (const auto &h : handles_) {
        if (h->open && !h->dead && h->productId == productId) {
            return h.get();
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Emulator: devices and handles

std::vector<DeviceEntry> Emulator::defaultDevices() {
    return {DeviceEntry{"emu://yoke/main/if1", kVendorId, kMainProductId, kYokeInterface},
            DeviceEntry{"emu://yoke/panel/if1", kVendorId, kPanelProductId, kYokeInterface}};
}

void Emulator::setDevices(const std::vector<DeviceEntry> &devices) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->hid.devices = devices;
}

std::vector<DeviceEntry> Emulator::devices() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->hid.devices;
}

void Emulator::setOpenFails(const std::string &path, bool fails) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (fails) {
        state_->hid.failingPaths.insert(path);
    } else {
        state_->hid.failingPaths.erase(path);
    }
}

int Emulator::openHandles(const std::string &path) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->hid.openHandles(path);
}

// The total comes from a counter, but the count for one path is taken from Open entries in the
// log, so entries dropped by the log limit or by clearing the log no longer count.
int Emulator::openCount(const std::string &path) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (path.empty()) {
        return state_->hid.opens;
    }
    int count = 0;
    for (const auto &e : state_->log.entries()) {
        if (e.direction == Direction::Open && e.note == path) {
            ++count;
        }
    }
    return count;
}

int Emulator::closeCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->hid.closes;
}

int Emulator::liveEnumerations() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->hid.liveEnumerations();
}

int Emulator::initCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->hid.inits;
}

int Emulator::exitCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->hid.exits;
}

bool Emulator::isBlocking(int handle) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    const hid_device_ *h = state_->hid.handle(handle);
    return h != nullptr && h->blocking;
}

std::size_t Emulator::pendingReplies() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->hid.pendingReplies();
}

void Emulator::setBlockingReadLimitMs(int ms) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // A negative limit becomes 0, which makes a blocking read return at once when nothing is due.
    state_->hid.blockingReadLimitMs = std::max(ms, 0);
}

// ---------------------------------------------------------------------------
// Emulator: hidapi entry points

int Emulator::hidInit() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->hid.inits;
    return 0;
}

int Emulator::hidExit() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->hid.exits;
    return 0;
}

void *Emulator::hidEnumerate(unsigned short vendorId, unsigned short productId) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->checkTimedEvents();
    return state_->hid.enumerate(vendorId, productId);
}

void Emulator::hidFreeEnumeration(void *list) {
    auto *head = static_cast<hid_device_info *>(list);
    if (head == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(state_->mutex);
    // A refused free is recorded as a rejected entry with handle 0, since the C function has no
    // return value to report it with.
    if (!state_->hid.freeEnumeration(head)) {
        state_->log.note(Direction::Rejected, 0, "free of an unknown device list");
    }
}

hid_device_ *Emulator::hidOpenPath(const char *path) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    State &s = *state_;
    s.checkTimedEvents();
    // A null path is treated as an empty one, because std::string must not be built from a null
    // pointer.
    const std::string p = path != nullptr ? path : "";
    hid_device_ *h = s.hid.open(p);
    if (h == nullptr) {
        s.log.note(Direction::Rejected, 0, "open failed: " + p);
        return nullptr;
    }
    s.log.note(Direction::Open, h->id, p);
    return h;
}

int Emulator::hidSetNonblocking(hid_device_ *h, int nonblock) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->checkTimedEvents();
    if (!state_->hid.usable(h)) {
        return -1;
    }
    h->blocking = nonblock == 0;
    return 0;
}

// Returns the number of bytes copied, 0 on timeout and -1 on failure. With useMode the handle's
// blocking flag picks the timeout and timeoutMs is ignored.
int Emulator::hidRead(hid_device_ *h, uint8_t *data, std::size_t length, int timeoutMs,
                      bool useMode) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    State &s = *state_;
    s.checkTimedEvents();
    if (!s.hid.usable(h)) {
        return -1;
    }
    if (data == nullptr) {
        h->error = L"no buffer";
        return -1;
    }
    // Checked before the queue is touched, so an injected failure loses no reply: it is still
    // there for the next read.
    if (s.faults.takeReadFailure()) {
        h->error = L"read error";
        return -1;
    }
    // Blocking mode becomes -1, and any negative timeout is replaced by blockingReadLimitMs, so a
    // read with no reply ends after that limit instead of hanging.
    const int timeout = useMode ? (h->blocking ? -1 : 0) : timeoutMs;
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(timeout < 0 ? s.hid.blockingReadLimitMs : timeout);
    // A reply delayed by reads cannot be delivered by this read.
    bool heldByReads = false;
    // With readsLeft at 2, two reads take it to 1 and then 0 and both return without the reply;
    // the third delivers it.
    if (!h->queue.empty() && h->queue.front().readsLeft > 0) {
        --h->queue.front().readsLeft;
        heldByReads = true;
    }
    for (;;) {
        // Repeated on each pass because the mutex is released while waiting: the handle may have
        // been closed or unplugged in the meantime.
        s.checkTimedEvents();
        if (!h->open || h->dead) {
            h->error = L"device disconnected";
            return -1;
        }
        const auto now = Clock::now();
        auto wakeAt = deadline;
        if (!heldByReads && !h->queue.empty() && h->queue.front().readsLeft == 0) {
            const Reply &r = h->queue.front();
            if (now >= r.due) {
                // A buffer shorter than a frame gets the first part only; the rest is dropped with
                // the queue entry, while the log shows the payload in full.
                const std::size_t n = std::min(length, kFrameSize);
                std::memcpy(data, r.bytes.data(), n);
                LogEntry e = frameEntry(Direction::In, h->id, r.bytes.data(), kMaxPayload);
                e.note = r.fault;
                // r refers to the front element, so its bytes and fault text must be copied before
                // the pop.
                h->queue.pop_front();
                s.log.append(std::move(e));
                return static_cast<int>(n);
            }
            wakeAt = std::min(wakeAt, r.due);
        }
        // Tested after the delivery attempt, so a timeout of 0 still returns a reply that is
        // already due.
        if (now >= deadline) {
            return 0;
        }
        // The wait also ends at a planned unplug or boot verdict, so the next pass handles that
        // event on time instead of at the read's deadline.
        if (const auto unplugAt = s.faults.unplugTime()) {
            wakeAt = std::min(wakeAt, *unplugAt);
        }
        if (const auto verdictAt = s.model.boot.verdictTime()) {
            wakeAt = std::min(wakeAt, *verdictAt);
        }
        s.wake.wait_until(lock, wakeAt);
    }
}

int Emulator::hidWrite(hid_device_ *h, const uint8_t *data, std::size_t length) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    State &s = *state_;
    s.checkTimedEvents();
    if (!s.hid.usable(h)) {
        return -1;
    }
    if (data == nullptr) {
        h->error = L"no data";
        return -1;
    }
    const uint8_t *frame = data + 1;
    LogEntry e;
    e.handle = h->id;
    // Six bytes are the report id and the five header bytes. Below that the subtraction would wrap
    // around and the header would be read past the buffer, so a shorter write is logged without
    // frame fields.
    if (length >= 6) {
        e = frameEntry(Direction::Out, h->id, frame, std::min(length, kReportSize) - 6);
    }
    const std::string reason = checkReport(data, length);
    if (!reason.empty()) {
        e.direction = Direction::Rejected;
        e.note = "rejected: " + reason;
        s.log.append(std::move(e));
        // A rejected report still returns the caller's length, so the program sees no error; only
        // the log tells.
        return static_cast<int>(length);
    }
    e.direction = Direction::Out;
    // The answer is made before the entry is stored because its result is the entry's note. The
    // mutex is held throughout, so no reader can log the reply ahead of its request.
    e.note = s.answer(h, frame);
    s.log.append(std::move(e));
    // Comes last, so the frame that triggers the unplug is itself answered and logged before the
    // handles die.
    if (s.faults.frameAccepted()) {
        s.unplugNow();
    }
    return static_cast<int>(kReportSize);
}

void Emulator::hidClose(hid_device_ *h) {
    if (h == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(state_->mutex);
    State &s = *state_;
    if (!s.hid.known(h)) {
        s.log.note(Direction::Rejected, 0, "close of an unknown handle");
        return;
    }
    if (!h->open) {
        s.log.note(Direction::Rejected, h->id, "close of a closed handle");
        return;
    }
    s.deliverVerdict();  // one already due still goes out
    s.model.boot.handleGone(h);
    // Cleared before the forgotten check, so a second close is reported as such for old handles
    // too.
    h->open = false;
    h->queue.clear();
    if (h->forgotten) {
        return;  // belongs to the time before the last reset: not counted
    }
    ++s.hid.closes;
    s.log.note(Direction::Close, h->id, h->path);
    // Wakes a read waiting on this handle in another thread; it finds the handle closed and
    // returns -1.
    s.wake.notify_all();
}

const wchar_t *Emulator::hidError(hid_device_ *h) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->hid.errorText(h);
}

}  // namespace yoke

// ---------------------------------------------------------------------------
// The hidapi functions the program calls.

extern "C" {

int HID_API_EXPORT HID_API_CALL hid_init(void) {
    return yoke::Emulator::instance().hidInit();
}

int HID_API_EXPORT HID_API_CALL hid_exit(void) {
    return yoke::Emulator::instance().hidExit();
}

struct hid_device_info HID_API_EXPORT *HID_API_CALL hid_enumerate(unsigned short vendor_id,
                                                                  unsigned short product_id) {
    return static_cast<hid_device_info *>(
        yoke::Emulator::instance().hidEnumerate(vendor_id, product_id));
}

void HID_API_EXPORT HID_API_CALL hid_free_enumeration(struct hid_device_info *devs) {
    yoke::Emulator::instance().hidFreeEnumeration(devs);
}

HID_API_EXPORT hid_device *HID_API_CALL hid_open_path(const char *path) {
    return yoke::Emulator::instance().hidOpenPath(path);
}

int HID_API_EXPORT HID_API_CALL hid_set_nonblocking(hid_device *dev, int nonblock) {
    return yoke::Emulator::instance().hidSetNonblocking(dev, nonblock);
}

// The explicit timeout applies whatever mode hid_set_nonblocking chose; a negative one waits up to
// the blocking limit.
int HID_API_EXPORT HID_API_CALL hid_read_timeout(hid_device *dev, unsigned char *data,
                                                 size_t length, int milliseconds) {
    return yoke::Emulator::instance().hidRead(dev, data, length, milliseconds, false);
}

// The -1 is not used, because with useMode set the handle's own mode decides.
int HID_API_EXPORT HID_API_CALL hid_read(hid_device *dev, unsigned char *data, size_t length) {
    return yoke::Emulator::instance().hidRead(dev, data, length, -1, true);
}

int HID_API_EXPORT HID_API_CALL hid_write(hid_device *dev, const unsigned char *data,
                                          size_t length) {
    return yoke::Emulator::instance().hidWrite(dev, data, length);
}

void HID_API_EXPORT HID_API_CALL hid_close(hid_device *dev) {
    yoke::Emulator::instance().hidClose(dev);
}

HID_API_EXPORT const wchar_t *HID_API_CALL hid_error(hid_device *dev) {
    return yoke::Emulator::instance().hidError(dev);
}

}  // extern "C"
