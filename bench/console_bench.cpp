// Figures of the console on this machine: the accuracy of pauses on the
// terminal platform, and the bytes sent for the first main menu frame and for
// the echo of one typed key.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTIPUR_BENCHMARKS=ON -DTIPUR_TESTS=OFF
//   cmake --build build-bench --target console_bench && build-bench/console_bench [--long]
//
// --long adds one pause of 60000 ms. --signal plays the whole 210-second waiting
// signal on this machine's tone output (SDL_AUDIODRIVER chooses the driver) and
// reports its timing error, the CPU it took and the peak memory.
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/console.hpp"
#include "games/games.hpp"
#include "platform/sound/tone_generator.hpp"
#include "platform/terminal_platform.hpp"
#include "shell/shell.hpp"

namespace {

using namespace std::chrono;
using tipur::platform::Instant;
using tipur::platform::Wake;

class Silent final : public tipur::platform::sound::ToneGenerator {
public:
    void set_divisor(std::uint16_t) override {}
    void emergency_silence() noexcept override {}
};

struct Stop {};

// A platform that feeds the keys of a script one per wait and counts the bytes of every write.
class CountingPlatform final : public tipur::platform::Platform {
public:
    std::vector<std::string> keys;
    std::vector<std::size_t> writes;
    std::vector<std::size_t> writes_before_wait;  // how many writes had happened at each key wait
    Instant clock{0};

    tipur::platform::TerminalInfo terminal_info() override { return {}; }
    std::pair<int, int> current_size() override { return {80, 25}; }
    void write_terminal(std::string_view bytes) override { writes.push_back(bytes.size()); }
    Wake read_input(std::string& out, Instant) override {
        writes_before_wait.push_back(writes.size());
        if (next_ >= keys.size()) throw Stop{};
        out += keys[next_++];
        return Wake::Input;
    }
    void discard_input() override {}
    bool take_break() override { return false; }
    void set_tone(std::uint16_t) override {}
    Instant now() override { return clock; }
    Wake sleep_until(Instant deadline) override {
        clock = std::max(clock, deadline);
        return Wake::Deadline;
    }
    tipur::platform::TimeOfDay time_of_day() override { return {}; }
    [[noreturn]] void exit_process(int, std::string_view) override { throw Stop{}; }

private:
    std::size_t next_ = 0;
};

void frame_bytes() {
    CountingPlatform platform;
    platform.keys = {"1", "\r"};
    try {
        tipur::console::Console console(platform);
        tipur::Program program{console};
        tipur::shell::run_program(program);
    } catch (const Stop&) {
    }
    // writes: start sequence, splash frame, main menu frame, echo of "1", ...
    const std::size_t menu_writes = platform.writes_before_wait.at(0);
    const std::size_t echo_writes = platform.writes_before_wait.at(1);
    std::size_t start = platform.writes.at(0);
    std::printf("start-up sequence:           %zu bytes\n", start);
    std::printf("splash frame:                %zu bytes\n", platform.writes.at(1));
    std::printf("first main menu frame:       %zu bytes\n", platform.writes.at(menu_writes - 1));
    std::printf("echo of one typed key:       %zu bytes (%zu write)\n", platform.writes.at(echo_writes - 1),
                echo_writes - menu_writes);
}

// CPU time of the whole process (every thread) so far, in seconds.
double cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void pause_accuracy(bool long_run, bool signal) {
    int master = -1, slave = -1;
    winsize size{25, 80, 0, 0};
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        std::perror("openpty");
        return;
    }
    // Drain what the console writes, so the pty never fills.
    std::thread drain([master] {
        char buffer[4096];
        while (::read(master, buffer, sizeof buffer) > 0) {
        }
    });
    {
        auto opening = tipur::platform::TerminalPlatform::open_on(
            slave, signal
                       ? nullptr
                       : std::unique_ptr<tipur::platform::sound::ToneGenerator>(std::make_unique<Silent>()));
        if (opening.platform == nullptr) {
            std::fprintf(stderr, "%s\n", opening.error.c_str());
            std::exit(1);
        }
        tipur::console::Console console(*opening.platform);
        if (signal) {
            std::this_thread::sleep_for(milliseconds(500));  // let the sound device open
            const double cpu_before = cpu_seconds();
            const auto start = steady_clock::now();
            tipur::games::play_waiting_signal(console);
            const double elapsed = duration<double>(steady_clock::now() - start).count();
            const double cpu = cpu_seconds() - cpu_before;
            rusage usage{};
            ::getrusage(RUSAGE_SELF, &usage);
            std::printf(
                "waiting signal: %.6f s for 210 s (error %+.3f ms), CPU %.3f s = %.3f%% of one core, "
                "peak RSS %ld KiB\n",
                elapsed, (elapsed - 210.0) * 1000, cpu, 100 * cpu / elapsed, usage.ru_maxrss);
            std::fflush(stdout);
            opening.platform->exit_process(0, {});
        }
        std::vector<std::uint16_t> pauses = {1, 10, 100, 1000, 5000};
        if (long_run) pauses.push_back(60000);
        for (const std::uint16_t ms : pauses) {
            const int runs = ms <= 100 ? 20 : ms <= 1000 ? 5 : 1;
            double worst = 0, sum = 0;
            for (int i = 0; i < runs; ++i) {
                const auto start = steady_clock::now();
                console.pause_ms(ms);
                const double error_ms =
                    duration<double, std::milli>(steady_clock::now() - start).count() - ms;
                worst = std::max(worst, error_ms);
                sum += error_ms;
            }
            std::printf("pause_ms(%5u): mean error %+.3f ms, worst %+.3f ms over %d run(s)\n", ms, sum / runs,
                        worst, runs);
        }
        std::fflush(stdout);
        opening.platform->exit_process(0, {});
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool long_run = argc > 1 && std::strcmp(argv[1], "--long") == 0;
    const bool signal = argc > 1 && std::strcmp(argv[1], "--signal") == 0;
    if (!signal) frame_bytes();
    pause_accuracy(long_run, signal);
}
