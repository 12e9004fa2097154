// The real tone path: SDL's audio subsystem through its disk driver (the
// samples land in a file and are measured there), the fall-back when no
// device opens, the console speaker probe, and the promises that no library
// prints and that SDL leaves the signals alone.
//
// SDL's audio subsystem is process-wide and picks its driver from the
// environment, so every case runs in a child process of its own, with its
// standard output and error captured.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/kd.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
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
#include <initializer_list>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/console_speaker.hpp"
#include "platform/sound/sdl_audio.hpp"
#include "platform/sound/square_synth.hpp"
#include "platform/sound/tone_output.hpp"
#include "platform/sound/wave_analysis.hpp"

namespace tipur::platform::sound {
namespace {

constexpr std::uint16_t kDivisor100Hz = 11931;
constexpr std::uint16_t kDivisor50Hz = 23863;
constexpr float kQuiet = SquareSynth::kPeak / 100;

// A temporary file, removed when the object goes.
class TempFile {
public:
    TempFile() {
        char name[] = "/tmp/tipur-sound-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path_ = name;
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }
    std::string contents() const {
        std::string bytes;
        const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        char chunk[65536];
        for (ssize_t n; fd >= 0 && (n = read(fd, chunk, sizeof chunk)) > 0;) {
            bytes.append(chunk, static_cast<std::size_t>(n));
        }
        if (fd >= 0) close(fd);
        return bytes;
    }

private:
    std::string path_;
};

// What a child process reported: its key=value lines, its exit status and
// everything it wrote to standard output and standard error.
struct ChildResult {
    std::map<std::string, std::string> report;
    int status = -1;
    std::string printed;

    std::string operator[](const std::string& key) const {
        const auto it = report.find(key);
        return it == report.end() ? std::string("(missing)") : it->second;
    }
};

// Runs `body` in a child process with the given environment variables set
// (an empty value unsets one) and its standard output and error sent to a
// file. The body fills the report; the child then ends without running
// exit handlers, as the game's own abrupt ends do.
ChildResult run_in_child(const std::map<std::string, std::string>& environment,
                         const std::function<void(std::map<std::string, std::string>&)>& body) {
    ChildResult result;
    TempFile output;
    TempFile report;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(output.path().c_str(), O_WRONLY | O_TRUNC);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        for (const auto& [name, value] : environment) {
            if (value.empty()) {
                unsetenv(name.c_str());
            } else {
                setenv(name.c_str(), value.c_str(), 1);
            }
        }
        std::map<std::string, std::string> lines;
        body(lines);
        std::string text;
        for (const auto& [key, value] : lines) text += key + "=" + value + "\n";
        const int fd = open(report.path().c_str(), O_WRONLY | O_TRUNC);
        if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(3);
        _exit(0);
    }
    waitpid(pid, &result.status, 0);
    std::istringstream lines(report.contents());
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) result.report[line.substr(0, eq)] = line.substr(eq + 1);
    }
    result.printed = output.contents();
    return result;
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

TEST(SoundDevice, DiskDriverPlaysTheTwoPitchesWithoutAGapAndPrintsNothing) {
    TempFile audio;
    // The disk driver waits SDL_DISKAUDIODELAY ms a period, so 2 ms for 21 ms
    // of sound runs about ten times faster than real time.
    const ChildResult child = run_in_child(
        {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", audio.path()}, {"SDL_DISKAUDIODELAY", "2"}},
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
        });
    ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << "status " << child.status;
    EXPECT_EQ(child.printed, "");
    ASSERT_EQ(child["backend"], "device");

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
        bool must_be_silent;
    };
    // A driver that does not exist can only be silence. ALSA and SDL's own
    // choice may find a device on some machines; where there is none (as in
    // CI), ALSA has plenty to say on standard error unless it is silenced.
    const Case cases[] = {{"nonexistent", true}, {"alsa", false}, {"pulseaudio", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("SDL_AUDIODRIVER=") + c.driver);
        const ChildResult child =
            run_in_child({{"SDL_AUDIODRIVER", c.driver}}, [](std::map<std::string, std::string>& report) {
                int master = -1;
                int slave = -1;
                // A pseudo-terminal, as in a terminal emulator: no speaker.
                openpty(&master, &slave, nullptr, nullptr, nullptr);
                ToneOutput output(slave);
                output.set_divisor(kDivisor100Hz);
                output.start();
                wait_for([&] { return output.backend() != ToneBackend::Opening; });
                report["backend"] = backend_name(output.backend());
                output.set_divisor(kDivisor50Hz);
                output.emergency_silence();
            });
        ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << "status " << child.status;
        EXPECT_EQ(child.printed, "");
        EXPECT_NE(child["backend"], "opening");
        EXPECT_NE(child["backend"], "speaker");
        if (c.must_be_silent) {
            EXPECT_EQ(child["backend"], "silent");
        }
    }
}

TEST(SoundDevice, SdlLeavesTheSignalsToTheMainThread) {
    // SDL's start-up takes SIGINT and SIGTERM when they are at their default,
    // unless told not to; and a signal delivered to an audio thread would not
    // interrupt the main thread's key wait. So: dispositions untouched, and
    // every other thread blocks the asynchronous signals.
    const ChildResult child =
        run_in_child({{"SDL_AUDIODRIVER", "dummy"}}, [](std::map<std::string, std::string>& report) {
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
    ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << "status " << child.status;
    EXPECT_EQ(child.printed, "");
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
    int pipe_fds[2] = {-1, -1};
    ASSERT_EQ(pipe(pipe_fds), 0);
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    struct Case {
        const char* name;
        int fd;
    };
    const Case cases[] = {{"no terminal", -1},
                          {"a pipe", pipe_fds[1]},
                          {"/dev/null", null_fd},
                          {"a pseudo-terminal", slave},
                          {"its master side", master}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(console_speaker_usable(c.fd));
    }
    for (int fd : {pipe_fds[0], pipe_fds[1], master, slave, null_fd}) close(fd);
}

TEST(ConsoleSpeaker, TakesOverWhenNoDeviceOpensOnAVirtualConsole) {
    const int console = open_virtual_console();
    if (console < 0) GTEST_SKIP() << "no Linux virtual console that this process may open";
    ASSERT_TRUE(console_speaker_usable(console));
    const ChildResult child = run_in_child(
        {{"SDL_AUDIODRIVER", "nonexistent"}}, [console](std::map<std::string, std::string>& report) {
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
    ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << "status " << child.status;
    EXPECT_EQ(child.printed, "");
    EXPECT_EQ(child["backend"], "speaker");
}

}  // namespace
}  // namespace tipur::platform::sound
