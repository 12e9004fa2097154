#!/usr/bin/env python3
"""Everything the game sends to its terminal in one session through every screen.

bench/session_bytes.py BEFORE AFTER: runs both builds of tipur the same way, in
both languages, and says whether they sent the same bytes; with one binary it
writes the bytes of each language to session-<lang>.bin.

The session: the splash, the options screen (the largest number set to 1, so
that every random number is 0 whatever the seed, both names, a wrong code),
the credits, each game mode to each verdict and its replay, the "New Game
Style" menu's back item, and quit; in quick play, in an 80 x 25 pseudo-terminal
under libfaketime, without sound. A line is typed only while the game waits
for a key (blocked in ppoll without a time limit, as /proc shows), so keys
never arrive during a pause and the bytes do not depend on the machine's speed.
Linux only; standard library and faketime.
"""

import fcntl
import os
import pty
import select
import struct
import sys
import termios
from concurrent.futures import ProcessPoolExecutor

LINES = [
    "2", "NMC", "1", "NA1", "Jano", "NA2", "Eva", "XYZ", "0",  # options
    "3", "",  # credits
    "1", "1", "5", "a", "0", "n",  # against the computer: it wins, then a tie
    "1", "2", "3", "0", "a", "0", "1", "a", "0", "0", "n",  # two players: each wins, then a tie
    "1", "3", "0", "a", "7", "n",  # training: a hit, then a miss
    "1", "4",  # back from "New Game Style"
    "4",
]
PPOLL = 271  # x86-64


def session(binary, language):
    pid, fd = pty.fork()
    if pid == 0:
        env = dict(os.environ, TERM="xterm-256color", TIPUR_SOUND="off", LANG="C.UTF-8")
        os.execvpe("faketime", ["faketime", "-f", "@2026-01-01 12:00:00 x50", binary, "--quick",
                                f"--lang={language}"], env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    sent = bytearray()

    def drain(quiet):
        """Reads until nothing comes for `quiet` seconds; False at the end of the output."""
        while True:
            if not select.select([fd], [], [], quiet)[0]:
                return True
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                return False
            if not chunk:
                return False
            sent.extend(chunk)

    def game():
        try:
            children = open(f"/proc/{pid}/task/{pid}/children").read().split()
        except OSError:
            return pid
        return int(children[0]) if children else pid

    def waits_for_a_key():
        try:
            fields = open(f"/proc/{game()}/syscall").read().split()
        except OSError:
            return False
        return len(fields) > 3 and fields[0] == str(PPOLL) and int(fields[3], 16) == 0

    def until_waiting():
        while drain(0.05):
            if waits_for_a_key():
                return drain(0.1)
        return False

    until_waiting()
    for line in LINES:
        os.write(fd, line.encode() + b"\r")
        if not until_waiting():
            break
    while drain(1.0):
        pass
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return bytes(sent), os.waitstatus_to_exitcode(status)


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.splitlines()[2], file=sys.stderr)
        return 2
    binaries, languages = argv[1:], ["sk", "en"]
    runs = [(binary, language) for binary in binaries for language in languages]
    # The sessions run one after another (libfaketime's sessions started at once can collide on its
    # shared semaphore and fail), in a process of their own: a pseudo-terminal opened while another
    # thread forks would leak into its child.
    with ProcessPoolExecutor(1) as pool:
        results = dict(zip(runs, pool.map(session, *zip(*runs))))
    for (binary, language), (data, code) in results.items():
        print(f"{binary} --lang={language}: {len(data)} bytes, exit code {code}")
    if any(code != 0 for _, code in results.values()):
        print("FAILED: a session did not play to its end (exit code 0), so nothing is compared")
        return 1
    if len(binaries) == 1:
        for language in languages:
            with open(f"session-{language}.bin", "wb") as f:
                f.write(results[(binaries[0], language)][0])
        return 0
    same = all(results[(binaries[0], language)] == results[(binaries[1], language)] for language in languages)
    print("the same bytes in both languages" if same else "DIFFERENT")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
