// Figures of the real tone path, each scenario in a child process of its own
// (SDL's audio subsystem is process-wide and takes its driver from the
// environment):
//   signal   SDL's disk driver in real time: four repetitions of the waiting
//            signal (100 Hz 5 s, 50 Hz 5 s, off, at once 100 Hz again ...);
//            the pitch of each segment measured in the written file, the
//            quiet gap at every change, CPU share and memory while it plays.
//   latency  SDL's dummy driver (real-time callbacks): the time from
//            set_divisor to the callback that hands the tone's first samples
//            to SDL, over many tones.
//   fallback no device (a driver that does not exist, and SDL's own choice):
//            how long the factory takes to return and to settle on a backend.
//   pause    what each way of keeping a device quiet costs (SDL_AUDIODRIVER,
//            default dummy): the wake-ups and CPU of every thread while the
//            device plays silence, while it is paused, once it is closed with
//            the audio subsystem still running, and once the subsystem ended.
//   reopen   the first tone after a silence long enough to close the device
//            (SDL_AUDIODRIVER, default dummy): set_divisor to the callback
//            that hands the tone's first samples to SDL, device opening
//            included; and the process's peak memory before and after the
//            device first opened.
// Usage: sound_device_bench [signal|latency|fallback|pause|reopen]... (default: all)
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/sdl_audio.hpp"
#include "platform/sound/sdl_library.hpp"
#include "platform/sound/square_synth.hpp"
#include "platform/sound/tone_output.hpp"
#include "wave_analysis.hpp"

namespace {

using namespace tipur::platform::sound;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kDivisor100Hz = 11931;
constexpr std::uint16_t kDivisor50Hz = 23863;
constexpr float kQuiet = SquareSynth::kPeak / 100;

// Seconds from `from` to now.
double seconds_since(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// User plus system CPU time of this process so far, in seconds.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One line of /proc/self/status ("VmRSS", "VmHWM"), in kB.
long status_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field) + 1);
    }
    return -1;
}

// Polls until `done` holds or 30 s pass.
bool wait_for(const std::function<bool()>& done) {
    const auto limit = Clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (Clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

// Runs `scenario` in a child process and waits for it.
void in_child(const std::function<void()>& scenario) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        scenario();
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

// The waiting signal through the disk driver in real time.
void signal_scenario() {
    const std::string file = "/tmp/tipur-sound-bench.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    std::printf("== signal: SDL disk driver, real time, 4 repetitions of the waiting signal\n");
    const long rss_before = status_kb("VmRSS");
    std::vector<std::uint64_t> changes;  // frames rendered when each divisor was stored
    std::uint64_t end_frames = 0;
    int rate = 0;
    int period = 0;
    {
        ToneOutput output(-1);
        output.start();
        if (!wait_for([&] { return output.backend() != ToneBackend::Opening; }) ||
            output.sound_device() == nullptr) {
            std::printf("no disk device\n");
            return;
        }
        const SdlAudio& device = *output.sound_device();
        rate = device.sample_rate();
        period = device.period_frames();
        std::printf("rate %d Hz, period %d frames (%.1f ms)\n", rate, period, 1000.0 * period / rate);
        const long rss_open = status_kb("VmRSS");
        const auto seconds = [&](double s) { return changes.front() + static_cast<std::uint64_t>(s * rate); };
        const auto store = [&](std::uint16_t divisor) {
            changes.push_back(device.frames_rendered());
            output.set_divisor(divisor);
        };
        store(kDivisor100Hz);
        const double cpu_from = cpu_seconds();
        const Clock::time_point wall_from = Clock::now();
        for (int r = 0; r < 4; ++r) {
            wait_for([&] { return device.frames_rendered() >= seconds(10.0 * r + 5); });
            store(kDivisor50Hz);
            wait_for([&] { return device.frames_rendered() >= seconds(10.0 * r + 10); });
            if (r == 0) {
                std::printf("CPU during the first 10 s of tone: %.3f s of %.3f s wall = %.3f%%\n",
                            cpu_seconds() - cpu_from, seconds_since(wall_from),
                            100 * (cpu_seconds() - cpu_from) / seconds_since(wall_from));
            }
            // The repetition boundary: off, then 100 Hz: after the first
            // repetition at once, as the game does; after the second once a
            // callback has read the off (the on still comes before the next
            // read); after the third only after two callbacks have read it.
            store(0);
            if (r == 1 || r == 2) {
                const std::uint64_t reads = static_cast<std::uint64_t>(r);
                const std::uint64_t read_off =
                    device.frames_rendered() + (reads - 1) * static_cast<std::uint64_t>(period) + 1;
                wait_for([&] { return device.frames_rendered() >= read_off; });
            }
            if (r < 3) store(kDivisor100Hz);
        }
        wait_for([&] { return device.frames_rendered() >= seconds(40.5); });
        end_frames = device.frames_rendered();
        std::printf("memory: VmRSS %ld kB before opening, %ld kB open, peak (VmHWM) %ld kB\n", rss_before,
                    rss_open, status_kb("VmHWM"));
    }

    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const auto bytes = static_cast<std::size_t>(in.tellg());
    std::vector<float> wave(bytes / sizeof(float));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(wave.data()), static_cast<std::streamsize>(wave.size() * sizeof(float)));
    std::remove(file.c_str());
    // The first callback's block starts after the silence SDL wrote while paused.
    const auto first = std::find_if(wave.begin(), wave.end(), [](float x) { return x != 0.0f; });
    const std::size_t start = static_cast<std::size_t>(first - wave.begin()) /
                              static_cast<std::size_t>(period) * static_cast<std::size_t>(period);
    std::printf("file: %zu samples; %zu of silence before the first callback\n", wave.size(), start);
    // changes: (100, 50, off) four times. Segments between
    // them, less two periods after each change for where exactly it landed.
    const std::uint16_t pitches[] = {kDivisor100Hz, kDivisor50Hz, 0, kDivisor100Hz, kDivisor50Hz, 0,
                                     kDivisor100Hz, kDivisor50Hz, 0, kDivisor100Hz, kDivisor50Hz, 0};
    const auto at = [&](std::size_t i) {
        return start + static_cast<std::size_t>(changes[i] - changes.front());
    };
    for (std::size_t i = 0; i + 1 < changes.size(); ++i) {
        if (pitches[i] == 0) continue;
        const std::size_t from = at(i) + 2 * static_cast<std::size_t>(period);
        const std::size_t to = at(i + 1);
        const auto figures = analysis::measure_tone(std::span(wave).subspan(from, to - from), rate, kQuiet);
        const double expected = 1193181.0 / pitches[i];
        std::printf(
            "segment %zu: divisor %5u, expected %.4f Hz, measured %.4f Hz (%+.2e), %zu cycles, duty %.5f, "
            "peak %.4f, mean %+.1e\n",
            i, pitches[i], expected, figures.frequency_hz, figures.frequency_hz / expected - 1,
            figures.cycles, figures.duty, figures.peak, figures.mean);
    }
    // The gap at each change: the longest quiet run within 50 ms around it.
    for (std::size_t i = 1; i + 1 < changes.size(); ++i) {
        if (pitches[i] == 0) continue;  // the off of an off + on: judged with its on
        const std::size_t from = at(i) - static_cast<std::size_t>(rate / 40);
        const auto quiet = analysis::longest_quiet_run(
            std::span(wave).subspan(from, static_cast<std::size_t>(rate / 20)), kQuiet);
        float lowest = SquareSynth::kPeak;  // the quietest millisecond, by its loudest sample
        for (std::size_t w = from;
             w + static_cast<std::size_t>(rate / 1000) <= from + static_cast<std::size_t>(rate / 20);
             w += static_cast<std::size_t>(rate / 1000)) {
            float level = 0.0f;
            for (std::size_t k = w; k < w + static_cast<std::size_t>(rate / 1000); ++k)
                level = std::max(level, std::fabs(wave[k]));
            lowest = std::min(lowest, level);
        }
        std::printf(
            "change %zu (%s to divisor %u): within +-25 ms quietest ms at %.1f%% of peak, longest quiet run "
            "%zu samples (%.3f ms)\n",
            i,
            pitches[i - 1] == 0 ? (i == 3   ? "off + on at once"
                                   : i == 6 ? "off read once, then on"
                                            : "off read twice, then on")
                                : "re-pitch",
            pitches[i], 100.0 * lowest / SquareSynth::kPeak, quiet.length,
            1000.0 * static_cast<double>(quiet.length) / rate);
    }
    const auto whole = analysis::longest_quiet_run(
        std::span(wave).subspan(start + static_cast<std::size_t>(period),
                                at(changes.size() - 1) - start - static_cast<std::size_t>(period)),
        kQuiet);
    std::printf("whole signal: longest quiet run %zu samples (%.3f ms)\n", whole.length,
                1000.0 * static_cast<double>(whole.length) / rate);
    // How long after the final off the tone really ends.
    const std::size_t off = at(changes.size() - 1);
    std::size_t last_sound = off;
    for (std::size_t i = off; i < std::min(wave.size(), static_cast<std::size_t>(start + end_frames)); ++i) {
        if (wave[i] != 0.0f) last_sound = i;
    }
    std::printf("final off: last non-zero sample %.2f ms after the period in which the off was stored\n",
                1000.0 * static_cast<double>(last_sound - off) / rate);
}

// Start-of-tone latency through the dummy driver.
void latency_scenario() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::printf("== latency: SDL dummy driver, set_divisor -> first sounding callback returned\n");
    ToneOutput output(-1);
    output.start();
    if (!wait_for([&] { return output.backend() != ToneBackend::Opening; }) ||
        output.sound_device() == nullptr) {
        std::printf("no dummy device\n");
        return;
    }
    const SdlAudio& device = *output.sound_device();
    std::printf("rate %d Hz, period %d frames (%.1f ms)\n", device.sample_rate(), device.period_frames(),
                1000.0 * device.period_frames() / device.sample_rate());
    std::vector<double> latencies;
    for (int trial = 0; trial < 60; ++trial) {
        output.set_divisor(0);
        // Let the tone end, then start the next at an odd moment of the period.
        std::this_thread::sleep_for(std::chrono::milliseconds(60 + (trial * 7) % 23));
        const auto before = Clock::now();
        const std::int64_t before_ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(before.time_since_epoch()).count();
        output.set_divisor(trial % 2 == 0 ? kDivisor100Hz : kDivisor50Hz);
        wait_for([&] { return device.sound_started_ns() > before_ns; });
        latencies.push_back(static_cast<double>(device.sound_started_ns() - before_ns) / 1e6);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("%zu tones: min %.2f ms, median %.2f ms, 95th %.2f ms, max %.2f ms\n", latencies.size(),
                latencies.front(), latencies[latencies.size() / 2], latencies[latencies.size() * 95 / 100],
                latencies.back());
    output.set_divisor(kDivisor100Hz);
    const double cpu_from = cpu_seconds();
    const auto wall_from = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    std::printf("CPU during 10 s of tone (dummy driver): %.3f s = %.3f%%\n", cpu_seconds() - cpu_from,
                100 * (cpu_seconds() - cpu_from) / seconds_since(wall_from));
    std::printf("memory: VmRSS %ld kB, peak (VmHWM) %ld kB\n", status_kb("VmRSS"), status_kb("VmHWM"));
}

// No device: how quickly the factory returns and the backend is settled.
void fallback_scenario(const char* driver) {
    if (driver != nullptr) {
        setenv("SDL_AUDIODRIVER", driver, 1);
    } else {
        unsetenv("SDL_AUDIODRIVER");
    }
    const auto before = Clock::now();
    ToneOutput output(-1);
    output.start();
    const double returned = seconds_since(before);
    output.set_divisor(kDivisor100Hz);
    wait_for([&] { return output.backend() != ToneBackend::Opening; });
    const double settled = seconds_since(before);
    const char* names[] = {"opening", "device", "speaker", "silent"};
    std::printf(
        "== fallback (SDL_AUDIODRIVER=%s): constructor returned after %.3f ms, backend '%s' after %.3f ms\n",
        driver != nullptr ? driver : "(unset)", returned * 1e3, names[static_cast<int>(output.backend())],
        settled * 1e3);
}

// One thread's counters from /proc: CPU ns, voluntary and involuntary switches.
struct ThreadCounters {
    std::string name;
    long long cpu_ns = 0;
    long long voluntary = 0;
    long long involuntary = 0;
};

// Every thread of this process but the calling one, by thread id.
std::map<int, ThreadCounters> other_threads() {
    std::map<int, ThreadCounters> out;
    const int self = static_cast<int>(gettid());
    DIR* tasks = opendir("/proc/self/task");
    while (const dirent* entry = tasks != nullptr ? readdir(tasks) : nullptr) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == self) continue;
        const std::string base = std::string("/proc/self/task/") + entry->d_name;
        ThreadCounters counters;
        std::ifstream(base + "/comm") >> counters.name;
        std::ifstream(base + "/schedstat") >> counters.cpu_ns;
        std::ifstream status(base + "/status");
        for (std::string line; std::getline(status, line);) {
            std::istringstream fields(line);
            std::string key;
            fields >> key;
            if (key == "voluntary_ctxt_switches:") fields >> counters.voluntary;
            if (key == "nonvoluntary_ctxt_switches:") fields >> counters.involuntary;
        }
        out[std::atoi(entry->d_name)] = counters;
    }
    if (tasks != nullptr) closedir(tasks);
    return out;
}

// Prints what every other thread did during `seconds` from now.
void print_threads_over(const char* what, double seconds) {
    const auto before = other_threads();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const auto after = other_threads();
    std::printf("  %s: %zu other thread(s)\n", what, after.size());
    for (const auto& [tid, now] : after) {
        const auto it = before.find(tid);
        if (it == before.end()) {
            std::printf("    %-16s started during the measurement\n", now.name.c_str());
            continue;
        }
        const ThreadCounters& then = it->second;
        std::printf("    %-16s %7.1f wake-ups/s, CPU %.3f%% of a core\n", now.name.c_str(),
                    static_cast<double>(now.voluntary - then.voluntary + now.involuntary - then.involuntary) /
                        seconds,
                    100.0 * static_cast<double>(now.cpu_ns - then.cpu_ns) / (seconds * 1e9));
    }
}

// A callback that plays silence.
void silence(void*, std::uint8_t* stream, int len) { std::memset(stream, 0, static_cast<std::size_t>(len)); }

// Playing, paused, closed, ended: what each costs, straight through SDL.
void pause_scenario() {
    if (getenv("SDL_AUDIODRIVER") == nullptr) setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::printf("== pause: SDL_AUDIODRIVER=%s, 2 s each\n", getenv("SDL_AUDIODRIVER"));
    const SdlLibrary* sdl = load_sdl_library();
    if (sdl == nullptr) {
        std::printf("SDL's library is missing\n");
        return;
    }
    sdl->SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
    if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::printf("no audio subsystem\n");
        return;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = 48000;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    wanted.samples = 1024;
    wanted.callback = &silence;
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device = sdl->OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        std::printf("no device\n");
        sdl->QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    std::printf("driver %s, period %d frames at %d Hz\n", sdl->GetCurrentAudioDriver(), obtained.samples,
                obtained.freq);
    sdl->PauseAudioDevice(device, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    print_threads_over("playing silence", 2);
    sdl->PauseAudioDevice(device, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    print_threads_over("paused (SDL_PauseAudioDevice 1)", 2);
    auto from = Clock::now();
    sdl->CloseAudioDevice(device);
    std::printf("  SDL_CloseAudioDevice took %.2f ms\n", seconds_since(from) * 1e3);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    print_threads_over("closed, audio subsystem still running", 2);
    from = Clock::now();
    sdl->QuitSubSystem(SDL_INIT_AUDIO);
    std::printf("  SDL_QuitSubSystem(SDL_INIT_AUDIO) took %.2f ms\n", seconds_since(from) * 1e3);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    print_threads_over("closed and the audio subsystem ended", 2);
}

// The first tone after a silence that closed the device.
void reopen_scenario() {
    if (getenv("SDL_AUDIODRIVER") == nullptr) setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::printf("== reopen: SDL_AUDIODRIVER=%s, the first tone after %lld ms of silence\n",
                getenv("SDL_AUDIODRIVER"), static_cast<long long>(ToneOutput::kIdleClose.count()));
    const long hwm_before = status_kb("VmHWM");
    ToneOutput output(-1);
    const auto start = Clock::now();
    output.start();
    if (!wait_for([&] { return output.backend() != ToneBackend::Opening; }) ||
        output.sound_device() == nullptr) {
        std::printf("no device\n");
        return;
    }
    const SdlAudio& device = *output.sound_device();
    std::printf("device open %.2f ms after start(); peak RSS (VmHWM) %ld kB before, %ld kB once open\n",
                seconds_since(start) * 1e3, hwm_before, status_kb("VmHWM"));
    std::vector<double> latencies;
    // Each tone lasts 3 s, as the game's only tone lasts minutes: a sound
    // server may still be playing out its buffer of a shorter one when the
    // device closes (PulseAudio's null sink takes up to 2 s then).
    for (int trial = 0; trial < 8; ++trial) {
        // The device closes after its second of silence.
        if (!wait_for([&] { return !device.is_open(); })) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + (trial * 7) % 23));
        const std::int64_t before_ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
        output.set_divisor(trial % 2 == 0 ? kDivisor100Hz : kDivisor50Hz);
        wait_for([&] { return device.sound_started_ns() > before_ns; });
        latencies.push_back(static_cast<double>(device.sound_started_ns() - before_ns) / 1e6);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        output.set_divisor(0);
    }
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty()) return;
    std::printf("%zu tones, %d openings: min %.2f ms, median %.2f ms, max %.2f ms; peak RSS %ld kB\n",
                latencies.size(), device.openings(), latencies.front(), latencies[latencies.size() / 2],
                latencies.back(), status_kb("VmHWM"));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> chosen(argv + 1, argv + argc);
    const auto wants = [&](const char* name) {
        return chosen.empty() || std::find(chosen.begin(), chosen.end(), name) != chosen.end();
    };
    if (wants("fallback")) {
        in_child([] { fallback_scenario("nonexistent"); });
        in_child([] { fallback_scenario(nullptr); });
    }
    if (wants("latency")) in_child(latency_scenario);
    if (wants("signal")) in_child(signal_scenario);
    if (wants("pause")) in_child(pause_scenario);
    if (wants("reopen")) in_child(reopen_scenario);
    return 0;
}
