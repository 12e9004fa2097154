// The real tone path: SDL's audio subsystem through its disk driver (the
// samples land in a file and are measured there), the device closing while
// the speaker is silent and opening again for the next tone, the fall-back
// when no device opens or SDL's library is missing, the console speaker
// probe, and the promises that no library prints, that SDL leaves the signals
// alone and that nothing of SDL's is loaded before the first frame.
//
// SDL's audio subsystem is process-wide and picks its driver from the
// environment, so every case runs in a child process of its own, with its
// standard output and error captured.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <linux/kd.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "platform/sound/console_speaker.hpp"
#include "platform/sound/sdl_audio.hpp"
#include "platform/sound/sdl_library.hpp"
#include "platform/sound/square_synth.hpp"
#include "platform/sound/tone_output.hpp"
#include "platform/terminal_platform.hpp"
#include "pty_session.hpp"
#include "wave_analysis.hpp"

namespace tipur::platform::sound {
namespace {

using test_support::ChildOptions;
using test_support::ChildReport;
using test_support::ChildRun;
using test_support::exit_code;
using test_support::Pipe;
using test_support::run_in_child;
using test_support::TempFile;

constexpr std::uint16_t kDivisor100Hz = 11931;
constexpr std::uint16_t kDivisor50Hz = 23863;
constexpr float kQuiet = SquareSynth::kPeak / 100;

// The children here run with these environment variables set (an empty
// value unsets one) and their standard output and error captured; a body
// that returns ends its child with exit code 0, without running exit
// handlers, as the game's own abrupt ends do.
ChildOptions with_environment(std::map<std::string, std::string> environment) {
    return {.environment = std::move(environment), .capture_output = true};
}

// Polls `done` every millisecond until it holds or `limit` passes; true if it held.
bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The name of a backend, for reports.
std::string backend_name(ToneBackend backend) {
    switch (backend) {
        case ToneBackend::Opening:
            return "opening";
        case ToneBackend::SoundDevice:
            return "device";
        case ToneBackend::ConsoleSpeaker:
            return "speaker";
        case ToneBackend::Silent:
            return "silent";
    }
    return "?";
}

// Reads a file of native float samples.
std::vector<float> read_samples(const std::string& bytes) {
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// One thread's name and its count of context switches (each wake-up of a
// thread that slept is one), from /proc.
struct ThreadSwitches {
    std::string name;
    long long switches = 0;
};

// Whether the sanitizer runtime starts threads of its own (ThreadSanitizer's
// background thread, named like the process, wakes on its own timer).
#if defined(__SANITIZE_THREAD__)
constexpr bool kRuntimeThreads = true;
#else
constexpr bool kRuntimeThreads = false;
#endif

// Every thread of this process but the calling one (and the sanitizer's own).
std::map<int, ThreadSwitches> other_threads() {
    std::string own_name;
    std::ifstream("/proc/self/comm") >> own_name;
    std::map<int, ThreadSwitches> out;
    DIR* tasks = opendir("/proc/self/task");
    while (const dirent* entry = tasks != nullptr ? readdir(tasks) : nullptr) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == static_cast<int>(gettid())) continue;
        const std::string base = std::string("/proc/self/task/") + entry->d_name;
        ThreadSwitches thread;
        std::ifstream(base + "/comm") >> thread.name;
        std::ifstream status(base + "/status");
        for (std::string line; std::getline(status, line);) {
            std::istringstream fields(line);
            std::string key;
            long long count = 0;
            fields >> key >> count;
            if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:")
                thread.switches += count;
        }
        if (kRuntimeThreads && thread.name == own_name) continue;
        out[std::atoi(entry->d_name)] = thread;
    }
    if (tasks != nullptr) closedir(tasks);
    return out;
}

// The names of the threads in `threads`, sorted and joined by spaces.
std::string thread_names(const std::map<int, ThreadSwitches>& threads) {
    std::vector<std::string> names;
    for (const auto& [tid, thread] : threads) names.push_back(thread.name);
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : " ") + name;
    return out;
}

// Whether a file whose path contains `part` is mapped into process `pid`.
bool maps_file(pid_t pid, const std::string& part) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

// The real file behind SDL's soname on this machine, as the dynamic loader
// finds it (asked in a child, so the test process never loads SDL); empty
// when the library is not installed.
std::string sdl_library_file() {
    const ChildRun child = run_in_child(with_environment({}), [](std::map<std::string, std::string>& report) {
        void* library = dlopen(kSdlLibraryName, RTLD_NOW | RTLD_LOCAL);
        link_map* map = nullptr;
        if (library == nullptr || dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return;
        char real[PATH_MAX];
        if (realpath(map->l_name, real) != nullptr) report["file"] = real;
    });
    const std::string file = child["file"];
    return file == "(missing)" ? std::string() : file;
}

// Makes SDL's library unloadable for the calling process and its children,
// as on a machine without it: a private mount namespace in which /dev/null
// is bound over the library's file. Needs the right to make a mount
// namespace (root, as in CI); false when it is refused.
bool hide_sdl_library(const std::string& file) {
    if (file.empty() || unshare(CLONE_NEWNS) != 0) return false;
    // Nothing mounted here may reach the rest of the machine.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return mount("/dev/null", file.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

TEST(SoundDevice, DiskDriverPlaysTheTwoPitchesWithoutAGapAndPrintsNothing) {
    TempFile audio;
    // The disk driver waits SDL_DISKAUDIODELAY ms a period, so 2 ms for 21 ms
    // of sound runs about ten times faster than real time.
    const ChildRun child = run_in_child(
        with_environment(
            {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", audio.path()}, {"SDL_DISKAUDIODELAY", "2"}}),
        [](std::map<std::string, std::string>& report) {
            ToneOutput output(-1);
            // Stored before the device is open: the first callback plays it.
            output.set_divisor(kDivisor100Hz);
            output.start();
            wait_for([&] { return output.backend() != ToneBackend::Opening; });
            report["backend"] = backend_name(output.backend());
            const SdlAudio* device = output.sound_device();
            if (device == nullptr) return;
            const auto rate = static_cast<std::uint64_t>(device->sample_rate());
            report["rate"] = std::to_string(rate);
            report["period"] = std::to_string(device->period_frames());
            // Each change is made with the device locked, so between two
            // callbacks however late this thread runs, and noted with the
            // samples rendered by then: it takes effect exactly there.
            const auto play_until = [&](std::uint64_t frames, const char* name,
                                        std::initializer_list<std::uint16_t> changes) {
                wait_for([&] { return device->frames_rendered() >= frames; });
                std::uint64_t at = 0;
                device->between_blocks([&] {
                    at = device->frames_rendered();
                    for (const std::uint16_t divisor : changes) output.set_divisor(divisor);
                });
                report[name] = std::to_string(at);
                return at;
            };
            // A second of each pitch at least, however late a change comes.
            const std::uint64_t to_50 = play_until(rate, "to_50", {kDivisor50Hz});
            // The waiting signal's repetition boundary: off, then at once 100 Hz.
            const std::uint64_t off_on = play_until(to_50 + rate, "off_on", {0, kDivisor100Hz});
            const std::uint64_t off = play_until(off_on + rate, "off", {0});
            wait_for([&] { return device->frames_rendered() >= off + rate / 2; });
            // The off followed at once by an on never stopped the stream.
            report["openings"] = std::to_string(device->openings());
        });
    ASSERT_EQ(child.status, exit_code(0));
    EXPECT_EQ(child.out, "");
    EXPECT_EQ(child.err, "");
    ASSERT_EQ(child["backend"], "device");
    EXPECT_EQ(child["openings"], "1");

    const std::vector<float> wave = read_samples(audio.contents());
    const double rate = std::stod(child["rate"]);
    const std::size_t period = std::stoul(child["period"]);
    // SDL writes a period or two of silence before the device is unpaused;
    // the first callback's block starts at a period boundary after them.
    const auto first_sound = std::find_if(wave.begin(), wave.end(), [](float x) { return x != 0.0f; });
    ASSERT_NE(first_sound, wave.end());
    const std::size_t start = static_cast<std::size_t>(first_sound - wave.begin()) / period * period;
    const std::size_t to_50 = start + std::stoul(child["to_50"]);
    const std::size_t off_on = start + std::stoul(child["off_on"]);
    const std::size_t off = start + std::stoul(child["off"]);
    ASSERT_GT(wave.size(), off + 4 * period);

    struct Segment {
        const char* name;
        std::size_t from;
        std::size_t to;
        std::uint16_t divisor;
    };
    // Each change lands at the noted count; a period later the new pitch is steady.
    const Segment segments[] = {
        {"100 Hz", start + period, to_50, kDivisor100Hz},
        {"50 Hz", to_50 + period, off_on, kDivisor50Hz},
        {"100 Hz after the off", off_on + period, off, kDivisor100Hz},
    };
    for (const Segment& s : segments) {
        SCOPED_TRACE(s.name);
        ASSERT_LT(s.from, s.to);
        const auto figures =
            analysis::measure_tone(std::span(wave).subspan(s.from, s.to - s.from), rate, kQuiet);
        EXPECT_NEAR(figures.frequency_hz / (1193181.0 / s.divisor), 1.0, 5e-4);
        EXPECT_NEAR(figures.peak, SquareSynth::kPeak, SquareSynth::kPeak * 1e-3);
    }
    // From the first sample through the block that reads the last off and
    // holds the tone: sound all the way.
    const auto quiet =
        analysis::longest_quiet_run(std::span(wave).subspan(start + period, off - start), kQuiet);
    EXPECT_LE(quiet.length, 2u) << "quiet from sample " << quiet.start + start + period;
    // After the off (one block held, the fade in the next): silence.
    ASSERT_LT(SquareSynth(static_cast<int>(rate)).ramp_frames(), static_cast<int>(period));
    const auto after = std::span(wave).subspan(off + 2 * period);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](float x) { return x == 0.0f; }));
}

TEST(SoundDevice, NoDeviceFallsBackAtOnceAndPrintsNothing) {
    struct Case {
        const char* driver;  // SDL_AUDIODRIVER; empty: SDL's own choice
        bool hide_library;   // as on a machine without SDL's runtime library
        bool must_be_silent;
    };
    // A driver that does not exist can only be silence, and so can any
    // driver without the library. ALSA and SDL's own choice may find a
    // device on some machines; where there is none (as in CI), ALSA has
    // plenty to say on standard error unless it is silenced.
    const Case cases[] = {{"nonexistent", false, true},
                          {"alsa", false, false},
                          {"pulseaudio", false, false},
                          {"", false, false},
                          {"dummy", true, true}};
    const std::string library_file = sdl_library_file();
    ASSERT_FALSE(library_file.empty())
        << kSdlLibraryName << " is not installed (Debian package libsdl2-2.0-0)";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("SDL_AUDIODRIVER=") + c.driver + (c.hide_library ? ", no SDL library" : ""));
        const ChildRun child =
            run_in_child(with_environment({{"SDL_AUDIODRIVER", c.driver}}), [&](auto& report) {
                if (c.hide_library && !hide_sdl_library(library_file)) {
                    report["hidden"] = "no";
                    return;
                }
                int master = -1;
                int slave = -1;
                // A pseudo-terminal, as in a terminal emulator: no speaker.
                openpty(&master, &slave, nullptr, nullptr, nullptr);
                ToneOutput output(slave);
                output.set_divisor(kDivisor100Hz);
                output.start();
                wait_for([&] { return output.backend() != ToneBackend::Opening; });
                report["backend"] = backend_name(output.backend());
                report["library mapped"] = maps_file(getpid(), "libSDL2") ? "yes" : "no";
                output.set_divisor(kDivisor50Hz);
                output.emergency_silence();
            });
        if (child["hidden"] == "no") {
            std::printf("(not run: no right to make a mount namespace here)\n");
            continue;
        }
        ASSERT_EQ(child.status, exit_code(0));
        EXPECT_EQ(child.out, "");
        EXPECT_EQ(child.err, "");
        EXPECT_NE(child["backend"], "opening");
        EXPECT_NE(child["backend"], "speaker");
        if (c.must_be_silent) {
            EXPECT_EQ(child["backend"], "silent");
        }
        if (c.hide_library) {
            EXPECT_EQ(child["library mapped"], "no");
        }
    }
}

TEST(SoundDevice, SdlLeavesTheSignalsToTheMainThread) {
    // SDL's start-up takes SIGINT and SIGTERM when they are at their default,
    // unless told not to; and a signal delivered to an audio thread would not
    // interrupt the main thread's key wait. So: dispositions untouched, and
    // every other thread blocks the asynchronous signals.
    const ChildRun child = run_in_child(
        with_environment({{"SDL_AUDIODRIVER", "dummy"}}), [](std::map<std::string, std::string>& report) {
            ToneOutput output(-1);
            output.set_divisor(kDivisor100Hz);
            output.start();
            wait_for([&] { return output.backend() != ToneBackend::Opening; });
            report["backend"] = backend_name(output.backend());
            wait_for([&] {
                return output.sound_device() != nullptr && output.sound_device()->frames_rendered() > 0;
            });
            for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGWINCH, SIGCONT}) {
                struct sigaction action {};
                sigaction(sig, nullptr, &action);
                report["handler." + std::to_string(sig)] =
                    action.sa_handler == SIG_DFL ? "default" : "changed";
            }
            // Each thread's blocked set, from /proc.
            int threads = 0;
            DIR* tasks = opendir("/proc/self/task");
            while (const dirent* entry = tasks != nullptr ? readdir(tasks) : nullptr) {
                if (entry->d_name[0] == '.' || std::stoi(entry->d_name) == getpid()) continue;
                std::ifstream status(std::string("/proc/self/task/") + entry->d_name + "/status");
                ++threads;
                for (std::string line; std::getline(status, line);) {
                    if (line.rfind("SigBlk:", 0) == 0)
                        report["blocked." + std::to_string(threads)] = line.substr(7);
                }
            }
            if (tasks != nullptr) closedir(tasks);
            report["threads"] = std::to_string(threads);
        });
    ASSERT_EQ(child.status, exit_code(0));
    EXPECT_EQ(child.out, "");
    EXPECT_EQ(child.err, "");
    ASSERT_EQ(child["backend"], "device");
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGWINCH, SIGCONT}) {
        SCOPED_TRACE("signal " + std::to_string(sig));
        EXPECT_EQ(child["handler." + std::to_string(sig)], "default");
    }
    const int threads = std::stoi(child["threads"]);
    EXPECT_GE(threads, 1);  // at least SDL's audio thread
    for (int t = 1; t <= threads; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t) + ", blocked set " +
                     child["blocked." + std::to_string(t)]);
        const unsigned long long blocked = std::stoull(child["blocked." + std::to_string(t)], nullptr, 16);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGWINCH, SIGCONT, SIGALRM, SIGCHLD}) {
            SCOPED_TRACE("signal " + std::to_string(sig));
            EXPECT_TRUE(blocked & (1ULL << (sig - 1)));
        }
    }
}

TEST(SoundDevice, ClosesAfterASecondOfSilenceWakesNothingThenAndOpensAgainForTheNextTone) {
    const ChildRun child = run_in_child(
        with_environment({{"SDL_AUDIODRIVER", "dummy"}}), [](std::map<std::string, std::string>& report) {
            using Clock = std::chrono::steady_clock;
            ToneOutput output(-1);
            output.start();
            wait_for([&] { return output.backend() != ToneBackend::Opening; });
            report["backend"] = backend_name(output.backend());
            const SdlAudio* device = output.sound_device();
            if (device == nullptr) return;
            report["open at start"] = device->is_open() ? "yes" : "no";

            // Silent from the start: the device closes, and with it every
            // thread of SDL's; what is left sleeps.
            wait_for([&] { return !device->is_open(); });
            report["threads when closed"] = thread_names(other_threads());
            const auto before = other_threads();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const auto after = other_threads();
            long long switches = 0;
            for (const auto& [tid, thread] : after) {
                const auto it = before.find(tid);
                switches += thread.switches - (it == before.end() ? 0 : it->second.switches);
            }
            report["switches while closed"] = std::to_string(switches);

            // The next tone opens it again and sounds.
            const std::uint64_t frames_closed = device->frames_rendered();
            output.set_divisor(kDivisor100Hz);
            report["tone after close"] =
                wait_for([&] { return device->sound_started_ns() > 0 && device->is_open(); }) ? "yes" : "no";
            // Re-pitches, an off followed at once by an on, and an off shorter
            // than the idle time all keep the same stream.
            wait_for([&] { return device->frames_rendered() > frames_closed + 4096; });
            output.set_divisor(kDivisor50Hz);
            output.set_divisor(0);
            output.set_divisor(kDivisor100Hz);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            output.set_divisor(0);
            std::this_thread::sleep_for(ToneOutput::kIdleClose / 2);
            output.set_divisor(kDivisor50Hz);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            report["openings while sounding"] = std::to_string(device->openings());
            report["open while sounding"] = device->is_open() ? "yes" : "no";

            // After the last off, about a second until it closes.
            const auto off = Clock::now();
            output.set_divisor(0);
            wait_for([&] { return !device->is_open(); });
            const auto closed_after =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - off);
            report["closed late enough"] = closed_after >= ToneOutput::kIdleClose ? "yes" : "no";
            report["closed after ms"] = std::to_string(closed_after.count());
            report["threads at end"] = thread_names(other_threads());
        });
    ASSERT_EQ(child.status, exit_code(0));
    EXPECT_EQ(child.out, "");
    EXPECT_EQ(child.err, "");
    ASSERT_EQ(child["backend"], "device");
    EXPECT_EQ(child["open at start"], "yes");
    EXPECT_EQ(child["threads when closed"], "tipur-sound");
    EXPECT_EQ(child["switches while closed"], "0");
    EXPECT_EQ(child["tone after close"], "yes");
    EXPECT_EQ(child["openings while sounding"], "2");
    EXPECT_EQ(child["open while sounding"], "yes");
    EXPECT_EQ(child["closed late enough"], "yes") << child["closed after ms"] << " ms";
    EXPECT_EQ(child["threads at end"], "tipur-sound");
}

// A tone generator that only counts the platform's calls of start().
class StartCounter final : public ToneGenerator {
public:
    explicit StartCounter(std::atomic<int>& starts) : starts_(starts) {}
    void start() noexcept override { starts_.fetch_add(1); }
    void set_divisor(std::uint16_t) override {}
    void emergency_silence() noexcept override {}

private:
    std::atomic<int>& starts_;
};

TEST(SoundDevice, ThePlatformStartsTheToneAtItsFirstWaitAfterTheFramesAreSent) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::atomic<int> starts{0};
    {
        TerminalOpening opening = TerminalPlatform::open_on(slave, std::make_unique<StartCounter>(starts));
        ASSERT_NE(opening.platform, nullptr) << opening.error;
        Platform& platform = *opening.platform;
        platform.write_terminal("start bytes");
        platform.write_terminal("first frame");
        platform.set_tone(0);
        EXPECT_EQ(starts.load(), 0) << "started before the first wait";
        platform.sleep_until(platform.now());
        EXPECT_EQ(starts.load(), 1);
        std::string input;
        platform.read_input(input, platform.now());
        platform.sleep_until(platform.now());
        EXPECT_EQ(starts.load(), 1) << "started more than once";
    }
    close(slave);
    close(master);
}

// What the executable sent in a pseudo-terminal up to its splash and a
// while after it, and whether SDL's library was then loaded into it.
struct SplashRun {
    std::string output;
    bool sdl_mapped = false;
    bool running = false;
};

// Runs the executable in a private mount namespace, with `hide` (a file, or
// empty) made unreadable there and `extra_env` added, until its splash and
// `settle` after it; with `sdl_file` expected, until that is loaded.
std::optional<SplashRun> run_to_the_splash(const std::string& sdl_file, const std::string& hide,
                                           const std::vector<std::string>& extra_env, bool expect_sdl) {
    using test_support::PtyOptions;
    using test_support::PtySession;
    using test_support::VtermScreen;
    PtyOptions options;
    options.argv = {"/usr/bin/unshare",
                    "--mount",
                    "/bin/sh",
                    "-c",
                    "if [ -n \"$1\" ]; then mount --bind /dev/null \"$1\" || exit 97; fi; exec \"$0\"",
                    TIPUR_EXECUTABLE,
                    hide};
    options.extra_env = extra_env;
    PtySession session(options);
    if (!session.wait_until(
            [](const VtermScreen& s) { return s.text().find("Vorkell Presents") != std::string::npos; },
            std::chrono::seconds(10)))
        return std::nullopt;
    // The sound thread loads SDL once the splash is on the screen: where it
    // can, until it has; elsewhere a second is more than enough to fail.
    const auto limit =
        std::chrono::steady_clock::now() + (expect_sdl ? std::chrono::seconds(10) : std::chrono::seconds(1));
    while (!(expect_sdl && maps_file(session.pid(), sdl_file)) && std::chrono::steady_clock::now() < limit)
        session.wait_until([](const VtermScreen&) { return false; }, std::chrono::milliseconds(20));
    SplashRun run;
    run.sdl_mapped = maps_file(session.pid(), sdl_file);
    run.running = kill(session.pid(), 0) == 0 && !session.wait_for_exit(std::chrono::milliseconds(0));
    run.output = session.output();
    return run;
}

TEST(SoundDevice, TheGameStartsAndShowsTheSameWithoutSdlsLibraryAndPrintsNothing) {
    if (std::system("/usr/bin/unshare --mount /bin/true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no right to make a mount namespace here";
    const std::string file = sdl_library_file();
    ASSERT_FALSE(file.empty()) << kSdlLibraryName << " is not installed (Debian package libsdl2-2.0-0)";
    // Some other library under SDL's name, found first through
    // LD_LIBRARY_PATH: a broken install, which the loader takes but in which
    // none of SDL's functions is found.
    Dl_info vterm{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&vterm_new), &vterm), 0);
    char directory[] = "/tmp/tipur-not-sdl-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string impostor = std::string(directory) + "/" + kSdlLibraryName;
    {
        std::ifstream from(vterm.dli_fname, std::ios::binary);
        std::ofstream to(impostor, std::ios::binary);
        to << from.rdbuf();
    }

    struct Machine {
        const char* name;
        std::string hide;
        std::vector<std::string> extra_env;
        bool has_sdl;
    };
    const Machine machines[] = {
        {"with SDL", "", {}, true},
        {"without SDL's library", file, {}, false},
        {"with another library under SDL's name", "", {"LD_LIBRARY_PATH=" + std::string(directory)}, false},
    };
    std::optional<SplashRun> with;
    for (const Machine& machine : machines) {
        SCOPED_TRACE(machine.name);
        const std::optional<SplashRun> run =
            run_to_the_splash(file, machine.hide, machine.extra_env, machine.has_sdl);
        ASSERT_TRUE(run) << "no splash";
        EXPECT_EQ(run->sdl_mapped, machine.has_sdl);
        EXPECT_TRUE(run->running);
        if (machine.has_sdl) {
            with = run;
        } else if (with) {
            // Not a byte more on the terminal without SDL.
            EXPECT_EQ(run->output, with->output);
        }
    }
    std::remove(impostor.c_str());
    rmdir(directory);
}

// Opens the first Linux virtual console this process may use, or -1.
int open_virtual_console() {
    for (const char* path : {"/dev/tty0", "/dev/tty1", "/dev/console"}) {
        const int fd = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        int mode = 0;
        if (ioctl(fd, KDGETMODE, &mode) == 0) return fd;
        close(fd);
    }
    return -1;
}

TEST(ConsoleSpeaker, OnlyALinuxVirtualConsoleHasOne) {
    const Pipe pipe;
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    struct Case {
        const char* name;
        int fd;
    };
    const Case cases[] = {{"no terminal", -1},
                          {"a pipe", pipe.write_end},
                          {"/dev/null", null_fd},
                          {"a pseudo-terminal", slave},
                          {"its master side", master}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(console_speaker_usable(c.fd));
    }
    for (int fd : {master, slave, null_fd}) close(fd);
}

TEST(ConsoleSpeaker, TakesOverWhenNoDeviceOpensOnAVirtualConsole) {
    const int console = open_virtual_console();
    if (console < 0) GTEST_SKIP() << "no Linux virtual console that this process may open";
    ASSERT_TRUE(console_speaker_usable(console));
    const ChildRun child =
        run_in_child(with_environment({{"SDL_AUDIODRIVER", "nonexistent"}}),
                     [console](std::map<std::string, std::string>& report) {
                         ToneOutput output(console);
                         output.start();
                         wait_for([&] { return output.backend() != ToneBackend::Opening; });
                         report["backend"] = backend_name(output.backend());
                         // Only silence is sent: the machine running the tests may have a
                         // speaker that somebody hears.
                         output.set_divisor(0);
                         output.emergency_silence();
                     });
    close(console);
    ASSERT_EQ(child.status, exit_code(0));
    EXPECT_EQ(child.out, "");
    EXPECT_EQ(child.err, "");
    EXPECT_EQ(child["backend"], "speaker");
}

}  // namespace
}  // namespace tipur::platform::sound
