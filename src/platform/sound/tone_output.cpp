#include "platform/sound/tone_output.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/sound/console_speaker.hpp"
#include "platform/sound/sdl_audio.hpp"
#include "platform/sound/square_synth.hpp"
#include "platform/terminal_signals.hpp"

namespace tipur::platform::sound {

using Clock = std::chrono::steady_clock;

// No planned close: a time point that never comes.
constexpr Clock::time_point kNever = Clock::time_point::max();

// What the generator and its sound thread share, and the work done on it;
// the thread keeps it alive when the generator is gone before the thread
// could finish.
struct ToneOutput::Shared {
    explicit Shared(int fd) : console_fd(fd), wake_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Shared() {
        if (wake_fd >= 0) ::close(wake_fd);
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    // Brings the speaker to the latest divisor; the caller holds the mutex. A
    // divisor stored while the ioctl ran is sent too, so the last store always
    // wins, whichever thread stored it.
    void update_speaker() {
        std::uint16_t sent = 0;
        do {
            sent = synth.divisor();
            sound_console_speaker(console_fd, sent);
        } while (synth.divisor() != sent);
    }

    // Chooses the speaker or silence after the sound device failed; the caller
    // holds the mutex.
    void fall_back() {
        if (!abandoned && console_speaker_usable(console_fd)) {
            backend.store(ToneBackend::ConsoleSpeaker);
            update_speaker();
        } else {
            backend.store(ToneBackend::Silent);
        }
    }

    // Tells the sound thread to look at the divisor again. Async-signal-safe.
    void wake_sound_thread() const noexcept {
        if (wake_fd < 0) return;
        const std::uint64_t one = 1;
        // A full counter (never, in practice) already means "look again".
        [[maybe_unused]] const ssize_t n = ::write(wake_fd, &one, sizeof one);
    }

    // Waits until the sound thread is woken, or until `deadline` (kNever: no
    // limit), in poll, as every wait of the program does; then takes the wake-ups.
    void wait_for_change(Clock::time_point deadline) const {
        pollfd fd{wake_fd, POLLIN, 0};
        int timeout_ms = -1;
        if (deadline != kNever) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            timeout_ms = left < 0 ? 0 : static_cast<int>(left);
        }
        if (::poll(&fd, 1, timeout_ms) > 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(wake_fd, &count, sizeof count);
        }
    }

    // Runs `action` (an opening or closing of the device) without the mutex,
    // marked as under way so that the generator's end does not wait for it.
    template <typename Action>
    void outside_lock(std::unique_lock<std::mutex>& lock, Action action) {
        in_sdl = true;
        lock.unlock();
        action();
        lock.lock();
        in_sdl = false;
    }

    // Waits, a few device periods at most, until a fading tone is silent: the
    // held off block, the fade, a spare period.
    void wait_for_fade() const noexcept;

    // The sound thread's work (see below).
    static void run_sound_thread(const std::shared_ptr<Shared>& shared);

    // The divisor that sounds, for every backend. (The terminal platform
    // keeps the one the game asked for, to sound it again after a stop.)
    SquareSynth synth;
    std::atomic<ToneBackend> backend{ToneBackend::Opening};
    const int console_fd;
    // Counts the changes the sound thread has not looked at yet: every
    // divisor stored while the device may play, and the generator's end.
    const int wake_fd;

    // Guards the choice of backend, `device`, `abandoned`, `in_sdl` and
    // speaker writes. Never held across a call into SDL.
    std::mutex mutex;
    // Set once by the sound thread, then kept until this object goes.
    std::unique_ptr<SdlAudio> device;
    bool abandoned = false;  // the generator is gone: close and end
    bool in_sdl = false;     // the sound thread is opening or closing the device
    bool thread_started = false;
};

static_assert(std::atomic<ToneBackend>::is_always_lock_free, "emergency_silence must be async-signal-safe");

// The sound thread: opens the device, else falls back; then, while the
// device is in use, closes it after a second of silence and opens it again
// when a tone comes, until the generator goes.
void ToneOutput::Shared::run_sound_thread(const std::shared_ptr<Shared>& shared) {
    pthread_setname_np(pthread_self(), "tipur-sound");
    std::unique_ptr<SdlAudio> opened = SdlAudio::open(shared->synth);
    std::unique_lock lock(shared->mutex);
    if (opened == nullptr) {
        shared->fall_back();
        return;
    }
    if (shared->abandoned) {
        // Opened too late for a generator that is gone.
        shared->outside_lock(lock, [&] { opened.reset(); });
        return;
    }
    shared->device = std::move(opened);
    shared->backend.store(ToneBackend::SoundDevice);
    SdlAudio& device = *shared->device;
    // Without a way to be woken the device simply stays open.
    if (shared->wake_fd < 0) return;

    // When the device closes unless a tone comes first; none while a tone sounds.
    // (A plain time point rather than an optional one: GCC 12 at -Os takes
    // the optional's value for uninitialized.)
    Clock::time_point close_at = kNever;
    for (;;) {
        if (!device.is_open() || shared->synth.divisor() != 0) {
            close_at = kNever;
        } else if (close_at == kNever) {
            close_at = Clock::now() + ToneOutput::kIdleClose;
        } else if (Clock::now() >= close_at) {
            if (shared->synth.sounding()) {
                // A device so stalled that the fade has not played yet.
                close_at = Clock::now() + ToneOutput::kIdleClose;
            } else {
                shared->outside_lock(lock, [&] { device.close(); });
                close_at = kNever;
                continue;
            }
        }
        lock.unlock();
        shared->wait_for_change(close_at);
        lock.lock();
        if (shared->abandoned) break;
        if (!device.is_open() && shared->synth.divisor() != 0) {
            // A device that will not open now leaves this tone silent; the
            // next change of tone tries again.
            shared->outside_lock(lock, [&] { device.reopen(); });
        }
    }
    shared->outside_lock(lock, [&] { device.close(); });
}

void ToneOutput::Shared::wait_for_fade() const noexcept {
    const SdlAudio* open_device = backend.load() == ToneBackend::SoundDevice ? device.get() : nullptr;
    if (open_device == nullptr || !open_device->is_open()) return;
    const auto period = std::chrono::duration<double>(
        open_device->period_frames() / static_cast<double>(std::max(open_device->sample_rate(), 1)));
    const auto limit = Clock::now() + 4 * period + std::chrono::milliseconds(50);
    while (synth.sounding() && open_device->is_open() && Clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

namespace {

// Blocks every signal that can be blocked in the calling thread, keeping the
// previous mask in `previous`. Threads inherit their creator's mask, so the
// sound thread and every thread SDL and the sound libraries start from it
// leave SIGINT, SIGTERM, SIGWINCH... to the main thread, where the terminal
// code expects them to interrupt its waits.
void block_async_signals(sigset_t& previous) {
    sigset_t blocked;
    sigfillset(&blocked);
    for (int fault : signals::kFaultSignals) sigdelset(&blocked, fault);
    pthread_sigmask(SIG_SETMASK, &blocked, &previous);
}

}  // namespace

ToneOutput::ToneOutput(int console_fd) : shared_(std::make_shared<Shared>(console_fd)) {}

void ToneOutput::start() noexcept {
    std::lock_guard lock(shared_->mutex);
    if (shared_->thread_started || shared_->abandoned) return;
    shared_->thread_started = true;
    sigset_t previous;
    block_async_signals(previous);
    try {
        sound_thread_ = std::thread([shared = shared_] { Shared::run_sound_thread(shared); });
    } catch (const std::system_error&) {
        // No thread to open the device with: go without it.
        shared_->fall_back();
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void ToneOutput::fade_out() noexcept {
    shared_->synth.set_divisor(0);
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->backend.load() == ToneBackend::ConsoleSpeaker) shared_->update_speaker();
    }
    shared_->wait_for_fade();
}

void ToneOutput::fade_out_for_exit() noexcept {
    fade_out();
    // The process ends next: the sound thread is let go, finished or not, so
    // that none is left behind unaccounted for and none can hold the end up.
    if (sound_thread_.joinable()) sound_thread_.detach();
}

ToneOutput::~ToneOutput() {
    fade_out();
    bool thread_in_sdl = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->abandoned = true;
        thread_in_sdl = shared_->in_sdl || shared_->backend.load() == ToneBackend::Opening;
    }
    shared_->wake_sound_thread();
    if (sound_thread_.joinable()) {
        // A device that is opening may take long (a sound server that does
        // not answer); the thread then finishes on its own.
        if (thread_in_sdl) {
            sound_thread_.detach();
        } else {
            sound_thread_.join();
        }
    }
}

void ToneOutput::set_divisor(std::uint16_t divisor) {
    shared_->synth.set_divisor(divisor);
    switch (shared_->backend.load()) {
        case ToneBackend::Opening: {
            shared_->wake_sound_thread();
            // The opening may have fallen back to the speaker since the load
            // above; under the mutex either it sees this divisor or we see it.
            std::lock_guard lock(shared_->mutex);
            if (shared_->backend.load() == ToneBackend::ConsoleSpeaker) shared_->update_speaker();
            break;
        }
        case ToneBackend::SoundDevice:
            shared_->wake_sound_thread();
            break;
        case ToneBackend::ConsoleSpeaker: {
            std::lock_guard lock(shared_->mutex);
            shared_->update_speaker();
            break;
        }
        case ToneBackend::Silent:
            break;
    }
}

void ToneOutput::emergency_silence() noexcept {
    shared_->synth.set_divisor(0);
    if (shared_->backend.load() == ToneBackend::ConsoleSpeaker) sound_console_speaker(shared_->console_fd, 0);
}

ToneBackend ToneOutput::backend() const noexcept { return shared_->backend.load(); }

const SdlAudio* ToneOutput::sound_device() const noexcept {
    // The device is stored before the backend says so and stays until this
    // object goes.
    return backend() == ToneBackend::SoundDevice ? shared_->device.get() : nullptr;
}

std::unique_ptr<ToneGenerator> open_tone_generator(int console_fd) {
    return std::make_unique<ToneOutput>(console_fd);
}

}  // namespace tipur::platform::sound
