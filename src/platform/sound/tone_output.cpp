#include "platform/sound/tone_output.hpp"

#include <signal.h>

#include <chrono>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/sound/console_speaker.hpp"
#include "platform/sound/sdl_audio.hpp"
#include "platform/sound/square_synth.hpp"

namespace tipur::platform::sound {

// What the generator and its opening thread share; the thread keeps it alive
// when the generator is gone before the device has opened.
struct ToneOutput::Shared {
    explicit Shared(int fd) : console_fd(fd) {}

    // The one source of the divisor for every backend.
    SquareSynth synth;
    std::atomic<ToneBackend> backend{ToneBackend::Opening};
    std::atomic<bool> opening_done{false};
    const int console_fd;

    // Guards the choice of backend, `device`, `abandoned` and speaker writes.
    std::mutex mutex;
    std::unique_ptr<SdlAudio> device;
    bool abandoned = false;  // the generator is gone: touch nothing more
};

static_assert(std::atomic<ToneBackend>::is_always_lock_free, "emergency_silence must be async-signal-safe");

namespace {

using Shared = ToneOutput::Shared;

// Brings the speaker to the latest divisor; the caller holds the mutex. A
// divisor stored while the ioctl ran is sent too, so the last store always
// wins, whichever thread stored it.
void update_speaker(Shared& shared) {
    std::uint16_t sent = 0;
    do {
        sent = shared.synth.divisor();
        sound_console_speaker(shared.console_fd, sent);
    } while (shared.synth.divisor() != sent);
}

// Chooses the speaker or silence after the sound device failed; the caller
// holds the mutex.
void fall_back(Shared& shared) {
    if (!shared.abandoned && console_speaker_usable(shared.console_fd)) {
        shared.backend.store(ToneBackend::ConsoleSpeaker);
        update_speaker(shared);
    } else {
        shared.backend.store(ToneBackend::Silent);
    }
}

// The opening thread: opens the sound device, else falls back.
void open_backend(const std::shared_ptr<Shared>& shared) {
    std::unique_ptr<SdlAudio> device = SdlAudio::open(shared->synth);
    {
        std::lock_guard lock(shared->mutex);
        if (device != nullptr && !shared->abandoned) {
            shared->device = std::move(device);
            shared->backend.store(ToneBackend::SoundDevice);
        } else if (device == nullptr) {
            fall_back(*shared);
        }
    }
    device.reset();  // opened too late for a generator that is gone
    shared->opening_done.store(true);
}

// Blocks every signal that can be blocked in the calling thread, keeping the
// previous mask in `previous`. Threads inherit their creator's mask, so the
// opening thread and every thread SDL and the sound libraries start from it
// leave SIGINT, SIGTERM, SIGWINCH... to the main thread, where the terminal
// code expects them to interrupt its waits.
void block_async_signals(sigset_t& previous) {
    sigset_t blocked;
    sigfillset(&blocked);
    // Faults are delivered to the thread that caused them and cannot be
    // blocked meaningfully.
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&blocked, fault);
    pthread_sigmask(SIG_SETMASK, &blocked, &previous);
}

}  // namespace

ToneOutput::ToneOutput(int console_fd) : shared_(std::make_shared<Shared>(console_fd)) {
    sigset_t previous;
    block_async_signals(previous);
    try {
        opener_ = std::thread([shared = shared_] { open_backend(shared); });
    } catch (const std::system_error&) {
        // No thread to open the device with: go without it.
        std::lock_guard lock(shared_->mutex);
        fall_back(*shared_);
        shared_->opening_done.store(true);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// Lets the fade-out reach the device, so the end is not a click: the held off
// block, the fade, a spare period.
void ToneOutput::wait_for_fade(const Shared& shared, const SdlAudio& device) noexcept {
    const auto period =
        std::chrono::duration<double>(device.period_frames() / static_cast<double>(device.sample_rate()));
    const auto limit = std::chrono::steady_clock::now() + 4 * period + std::chrono::milliseconds(50);
    while (shared.synth.sounding() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void ToneOutput::fade_out_for_exit() noexcept {
    shared_->synth.set_divisor(0);
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->backend.load() == ToneBackend::ConsoleSpeaker) update_speaker(*shared_);
        if (shared_->device != nullptr) wait_for_fade(*shared_, *shared_->device);
    }
    // The process ends next: an opening thread that has finished is joined
    // (at once), one still waiting for a sound server is let go, so that no
    // thread is left behind unaccounted for and none can hold the end up.
    if (opener_.joinable()) {
        if (shared_->opening_done.load()) {
            opener_.join();
        } else {
            opener_.detach();
        }
    }
}

ToneOutput::~ToneOutput() {
    shared_->synth.set_divisor(0);
    std::unique_ptr<SdlAudio> device;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->abandoned = true;
        if (shared_->backend.load() == ToneBackend::ConsoleSpeaker) update_speaker(*shared_);
        device = std::move(shared_->device);
    }
    if (device != nullptr) {
        wait_for_fade(*shared_, *device);
        device.reset();
    }
    if (opener_.joinable()) {
        // A device that is still opening may take long (a sound server that
        // does not answer); the thread finishes on its own then.
        if (shared_->opening_done.load()) {
            opener_.join();
        } else {
            opener_.detach();
        }
    }
}

void ToneOutput::set_divisor(std::uint16_t divisor) {
    shared_->synth.set_divisor(divisor);
    if (shared_->backend.load() == ToneBackend::ConsoleSpeaker) {
        std::lock_guard lock(shared_->mutex);
        update_speaker(*shared_);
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
