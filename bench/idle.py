#!/usr/bin/env python3
"""What an idle tipur costs: CPU time and wake-ups of every thread of the process while it waits.

Scenarios, each a fresh run of the executable in an 80x25 pseudo-terminal:
  splash  the three-minute splash, in real time
  prompt  the replay question after one training game (its 210-second signal played under libfaketime,
          200 times as fast; the prompt's own wait has no deadline, so the clock's speed does not matter)
Each is measured for SECONDS after SETTLE seconds (by then the device has closed after its second of
silence), from /proc/PID/task/*/schedstat (CPU ns, times run) and /proc/PID/task/*/status (voluntary and
involuntary context switches: a thread that sleeps and is woken counts one voluntary switch).

Drivers: SDL's dummy driver (runs like a real device), and PulseAudio with a null sink started here as an
ordinary user process (module-suspend-on-idle as on a desktop); the server's own CPU is reported too.

The anchor is a build whose device streams for as long as the game runs (--binary of such a build).

Usage: bench/idle.py [--binary build/tipur] [--seconds 20] [--settle 3] [--drivers dummy,pulseaudio]
                     [--scenarios splash,prompt]
       bench/idle.py --with-pulse COMMAND...   runs COMMAND with SDL_AUDIODRIVER=pulseaudio and
                                               PULSE_SERVER set to such a server
"""
import argparse
import fcntl
import os
import pty
import pwd
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import time

FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1"


def threads(pid):
    """{tid: (name, cpu_ns, times_run, voluntary, involuntary)} for every thread of pid."""
    out = {}
    base = "/proc/%d/task" % pid
    for tid in os.listdir(base):
        try:
            with open("%s/%s/comm" % (base, tid)) as f:
                name = f.read().strip()
            with open("%s/%s/schedstat" % (base, tid)) as f:
                run_ns, _, slices = (int(x) for x in f.read().split())
            vol = invol = 0
            with open("%s/%s/status" % (base, tid)) as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches"):
                        vol = int(line.split()[1])
                    elif line.startswith("nonvoluntary_ctxt_switches"):
                        invol = int(line.split()[1])
            out[int(tid)] = (name, run_ns, slices, vol, invol)
        except (FileNotFoundError, ProcessLookupError, ValueError):
            pass
    return out


def status_kb(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return -1


class Game:
    """The executable in a pseudo-terminal of its own."""

    def __init__(self, binary, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(binary, [binary], env)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.out = b""

    def wait_for(self, text, timeout=30.0):
        limit = time.monotonic() + timeout
        while text.encode() not in self.out:
            left = limit - time.monotonic()
            if left <= 0:
                raise RuntimeError("no %r on the screen" % text)
            r, _, _ = select.select([self.fd], [], [], left)
            if r:
                self.out += os.read(self.fd, 65536)

    def type(self, keys):
        os.write(self.fd, keys.encode())

    def drain(self):
        while select.select([self.fd], [], [], 0)[0]:
            self.out += os.read(self.fd, 65536)

    def close(self):
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        os.close(self.fd)


class Pulse:
    """A PulseAudio server with a null sink, as an ordinary (non-root) user."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="tipur-pulse-")
        self.socket = os.path.join(self.dir, "native")
        user = None
        if os.geteuid() == 0:
            # The server refuses to run as root outside its system mode.
            user = pwd.getpwnam("nobody")
            os.chown(self.dir, user.pw_uid, user.pw_gid)
        env = {"HOME": self.dir, "XDG_RUNTIME_DIR": self.dir, "PATH": os.environ.get("PATH", "")}
        argv = ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--realtime=no",
                "--high-priority=no", "--use-pid-file=no", "--log-target=stderr",
                "-L", "module-null-sink sink_name=null",
                "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + self.socket,
                "-L", "module-suspend-on-idle timeout=1"]
        kwargs = {}
        if user is not None:
            kwargs = {"user": user.pw_uid, "group": user.pw_gid}
        self.process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        **kwargs)
        limit = time.monotonic() + 10
        while not os.path.exists(self.socket):
            if time.monotonic() > limit or self.process.poll() is not None:
                raise RuntimeError("PulseAudio did not start")
            time.sleep(0.05)

    def close(self):
        self.process.terminate()
        self.process.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def environment(driver, pulse, faketime=False):
    env = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LANG": "C.UTF-8", "SDL_AUDIODRIVER": driver}
    if pulse is not None:
        env["PULSE_SERVER"] = "unix:" + pulse.socket
    if faketime:
        env["LD_PRELOAD"] = FAKETIME
        env["FAKETIME"] = "+0 x200"
    return env


def measure(game, pulse, seconds):
    """Per-thread deltas over `seconds`, and the server's CPU over the same time."""
    before = threads(game.pid)
    server_before = threads(pulse.process.pid) if pulse else {}
    time.sleep(seconds)
    game.drain()
    after = threads(game.pid)
    server_after = threads(pulse.process.pid) if pulse else {}
    rows = []
    for tid in sorted(set(before) | set(after)):
        b = before.get(tid)
        a = after.get(tid)
        if b is None or a is None:
            rows.append((tid, (a or b)[0], None))
            continue
        rows.append((tid, a[0], tuple(a[i] - b[i] for i in range(1, 5))))
    server_ns = sum(server_after[t][1] - server_before[t][1] for t in server_after if t in server_before)
    server_wakes = sum(server_after[t][3] - server_before[t][3] for t in server_after if t in server_before)
    return rows, server_ns, server_wakes


def report(title, rows, server, seconds, rss):
    print("== %s, %g s" % (title, seconds))
    total_ns = total_wakes = 0
    for tid, name, delta in rows:
        if delta is None:
            print("  thread %-7d %-16s started or ended during the measurement" % (tid, name))
            continue
        cpu_ns, runs, vol, invol = delta
        total_ns += cpu_ns
        total_wakes += vol + invol
        print("  thread %-7d %-16s CPU %10.3f ms  runs %6d  wake-ups %6d voluntary + %d involuntary"
              % (tid, name, cpu_ns / 1e6, runs, vol, invol))
    print("  tipur in all: CPU %.3f ms (%.4f%% of a core), %d context switches (%.2f per second); "
          "VmRSS %d kB, peak VmHWM %d kB" % (total_ns / 1e6, 100 * total_ns / (seconds * 1e9), total_wakes,
                                               total_wakes / seconds, rss[0], rss[1]))
    if server is not None:
        print("  PulseAudio server: CPU %.3f ms (%.4f%% of a core), %d voluntary switches"
              % (server[0] / 1e6, 100 * server[0] / (seconds * 1e9), server[1]))


def run(binary, driver, scenario, seconds, settle):
    pulse = Pulse() if driver == "pulseaudio" else None
    try:
        if scenario == "splash":
            game = Game(binary, environment(driver, pulse))
            game.wait_for("Vorkell Presents")
        elif scenario == "prompt":
            game = Game(binary, environment(driver, pulse, faketime=True))
            game.wait_for("Vorkell Presents")
            game.type("1\r")  # queued during the splash: the main menu's choice, then the style menu's
            game.type("3\r")
            game.wait_for("Zadaj Tvoj tip: ")
            game.type("50\r")
            game.wait_for("skusit? a/n: ", timeout=60)
        time.sleep(settle)
        game.drain()
        rows, server_ns, server_wakes = measure(game, pulse, seconds)
        rss = (status_kb(game.pid, "VmRSS"), status_kb(game.pid, "VmHWM"))
        report("%s, SDL_AUDIODRIVER=%s" % (scenario, driver), rows,
               (server_ns, server_wakes) if pulse else None, seconds, rss)
        game.close()
    finally:
        if pulse is not None:
            pulse.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default="build/tipur")
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--settle", type=float, default=3)
    parser.add_argument("--drivers", default="dummy,pulseaudio")
    parser.add_argument("--scenarios", default="splash,prompt")
    parser.add_argument("--with-pulse", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    if args.with_pulse:
        pulse = Pulse()
        try:
            env = dict(os.environ, SDL_AUDIODRIVER="pulseaudio", PULSE_SERVER="unix:" + pulse.socket)
            raise SystemExit(subprocess.call(args.with_pulse, env=env))
        finally:
            pulse.close()
    for driver in args.drivers.split(","):
        if driver == "pulseaudio" and shutil.which("pulseaudio") is None:
            print("== PulseAudio is not installed (tools/deps bench installs it): skipped")
            continue
        for scenario in args.scenarios.split(","):
            run(args.binary, driver, scenario, args.seconds, args.settle)


if __name__ == "__main__":
    main()
