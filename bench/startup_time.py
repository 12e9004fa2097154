#!/usr/bin/env python3
"""Start-up time of tipur: from fork and exec in a fresh 80x25 pseudo-terminal to the bytes of the first
frame (the splash line), beside a trivial C program that writes that one line, in the same harness; runs of
the two alternate, so both see the same machine. With SDL's dummy driver, so a sound device opens (after
the first frame). Also the memory of the game: VmRSS and peak VmHWM at the first frame, once the sound
device is open, and once it has closed again after its second of silence; and the libraries mapped then
(the sound thread starts loading SDL as soon as the first frame is sent, so the first reading may already
include some of it).

Usage: bench/startup_time.py [build/tipur] [runs (default 40)]"""
import os
import pty
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import fcntl
import termios

MARK = b"Vorkell Presents"
ENV = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LANG": "C.UTF-8", "SDL_AUDIODRIVER": "dummy"}


def start(binary):
    """Forks `binary` in a new pseudo-terminal; (pid, fd, time of the fork)."""
    t0 = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(binary, [binary], ENV)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    return pid, fd, t0


def read_to_mark(fd):
    """Reads until the splash line; the time it arrived, or None."""
    buf = b""
    while MARK not in buf:
        r, _, _ = select.select([fd], [], [], 5)
        if not r:
            return None
        try:
            data = os.read(fd, 65536)
        except OSError:
            return None
        if not data:
            return None
        buf += data
    return time.monotonic()


def once(binary):
    pid, fd, t0 = start(binary)
    t = read_to_mark(fd)
    try:
        os.kill(pid, 9)
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)
    os.close(fd)
    return (t - t0) * 1000 if t is not None else float("nan")


def memory(pid):
    fields = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                fields[key] = int(value.split()[0])
    libraries = set()
    with open("/proc/%d/maps" % pid) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 6 and ".so" in parts[5]:
                libraries.add(parts[5])
    threads = len(os.listdir("/proc/%d/task" % pid))
    return "VmRSS %5d kB, peak VmHWM %5d kB, %2d shared libraries mapped, %d thread(s)" % (
        fields["VmRSS"], fields["VmHWM"], len(libraries), threads)


def memory_report(binary):
    pid, fd, _ = start(binary)
    read_to_mark(fd)
    print("memory as the first frame arrives:       " + memory(pid))
    time.sleep(0.3)
    print("memory with the sound device open:      " + memory(pid))
    time.sleep(2.0)
    print("memory after the device closed (idle):  " + memory(pid))
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    os.close(fd)


def trivial_program(directory):
    source = os.path.join(directory, "trivial.c")
    binary = os.path.join(directory, "trivial")
    with open(source, "w") as f:
        f.write('#include <stdio.h>\nint main(void) { puts("Vorkell Presents"); return 0; }\n')
    subprocess.check_call(["cc", "-O2", "-o", binary, source])
    return binary


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/tipur"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    directory = tempfile.mkdtemp(prefix="tipur-startup-")
    try:
        trivial = trivial_program(directory)
        once(binary)  # the page cache warm for both
        once(trivial)
        game, anchor = [], []
        for _ in range(runs):
            game.append(once(binary))
            anchor.append(once(trivial))
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    g = statistics.median(game)
    a = statistics.median(anchor)
    print("%d runs each, exec to the first frame in a pseudo-terminal:" % runs)
    print("  %-22s median %6.2f ms, min %6.2f ms, max %6.2f ms" % (binary, g, min(game), max(game)))
    print("  %-22s median %6.2f ms, min %6.2f ms, max %6.2f ms" % ("trivial C program", a, min(anchor),
                                                                  max(anchor)))
    print("  ratio of the medians: %.2f" % (g / a))
    memory_report(binary)


if __name__ == "__main__":
    main()
