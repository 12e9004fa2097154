"""Puts a generated part into a committed file, between two marker lines.

Standard library only: tools/glossary and tools/rules import it.
"""

import sys


def splice(path, begin, end, body, check, tool, remedy):
    """Writes `body` between the lines `begin` and `end` of the file at `path`;
    with `check`, only compares. 0 when the file is (or now is) up to date, 1
    when the markers are missing or, with `check`, the part is not `body`."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    first, last = text.find(begin + "\n"), text.find(end + "\n")
    if first < 0 or last < first:
        print(f"{tool}: {path} lacks the markers of its generated part", file=sys.stderr)
        return 1
    updated = text[: first + len(begin) + 1] + body + text[last:]
    if updated == text:
        return 0
    if check:
        print(f"{tool}: {path} is not up to date; run {remedy}", file=sys.stderr)
        return 1
    with open(path, "w", encoding="utf-8") as f:
        f.write(updated)
    return 0
