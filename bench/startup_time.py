#!/usr/bin/env python3
"""Start-up time of tipur: from fork and exec in a fresh 80x25 pseudo-terminal to the bytes of the first
frame (the splash line). Usage: bench/startup_time.py [build/tipur] [runs]"""
import os, pty, time, select, sys, struct, fcntl, termios, statistics
def once(binary):
    t0 = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        os.environ['TERM'] = 'xterm-256color'
        os.execv(binary, [binary])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack('HHHH', 25, 80, 0, 0))
    buf = b''; first = None; frame = None
    while frame is None:
        r, _, _ = select.select([fd], [], [], 5)
        if not r: break
        data = os.read(fd, 65536)
        now = time.monotonic()
        if first is None: first = now
        buf += data
        if b'Vorkell Presents' in buf: frame = now
    os.kill(pid, 15); os.waitpid(pid, 0); os.close(fd)
    return (first - t0) * 1000, (frame - t0) * 1000
binary = sys.argv[1] if len(sys.argv) > 1 else "build/tipur"
runs = [once(binary) for _ in range(int(sys.argv[2]) if len(sys.argv) > 2 else 20)]
print("first byte: median %.2f ms, max %.2f ms" % (statistics.median(r[0] for r in runs), max(r[0] for r in runs)))
print("splash frame: median %.2f ms, max %.2f ms" % (statistics.median(r[1] for r in runs), max(r[1] for r in runs)))
