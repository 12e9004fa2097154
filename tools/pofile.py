"""Reads a gettext .po file of tipur's texts: the entries in file order.

Standard library only: tools/glossary and tools/catalogue import it.
"""

import re
import sys

_ESCAPES = {'"': '"', "\\": "\\", "n": "\n", "t": "\t", "r": "\r", "a": "\a", "b": "\b", "f": "\f", "v": "\v"}
_STRING = re.compile(r'^"((?:[^"\\]|\\.)*)"\s*$')


class PoError(Exception):
    """A .po file that cannot be read; the message names the file and line."""


class Entry:
    """One message: the Slovak source text, its translation, where it stands."""

    def __init__(self, msgid, msgstr, line, msgstr_line, comments, fuzzy):
        self.msgid = msgid
        self.msgstr = msgstr
        self.line = line  # of the msgid
        self.msgstr_line = msgstr_line
        self.comments = comments  # the extracted comments ("#."), one string a line
        self.fuzzy = fuzzy

    @property
    def translated(self):
        """True when the entry gives a translation that counts (as msgfmt sees it)."""
        return bool(self.msgstr) and not self.fuzzy


def _unquote(text, path, number):
    match = _STRING.match(text)
    if not match:
        raise PoError(f"{path}:{number}: a quoted string was expected")
    body = match.group(1)
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c == "\\":
            e = body[i + 1]
            if e not in _ESCAPES:
                raise PoError(f"{path}:{number}: unknown escape \\{e}")
            out.append(_ESCAPES[e])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def read(path):
    """The file's entries, header excluded, in file order."""
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except UnicodeDecodeError as error:
        raise PoError(f"{path}: not UTF-8 ({error})") from None
    entries = []
    seen = {}
    state = {"msgid": None, "msgstr": None, "line": 0, "msgstr_line": 0, "comments": [], "fuzzy": False, "field": None}

    def flush():
        if state["msgid"] is not None:
            if state["msgstr"] is None:
                raise PoError(f"{path}:{state['line']}: msgid without msgstr")
            msgid = state["msgid"]
            if msgid != "":
                if msgid in seen:
                    raise PoError(f"{path}:{state['line']}: msgid repeated from line {seen[msgid]}")
                seen[msgid] = state["line"]
                entries.append(
                    Entry(msgid, state["msgstr"], state["line"], state["msgstr_line"], state["comments"], state["fuzzy"])
                )
        state.update(msgid=None, msgstr=None, line=0, msgstr_line=0, comments=[], fuzzy=False, field=None)

    for number, raw in enumerate(lines, 1):
        line = raw.strip()
        if not line:
            continue
        if line.startswith("#"):
            if state["msgstr"] is not None:
                flush()
            if line.startswith("#."):
                state["comments"].append(line[2:].strip())
            elif line.startswith("#,") and "fuzzy" in [flag.strip() for flag in line[2:].split(",")]:
                state["fuzzy"] = True
            elif line.startswith("#~"):
                pass  # an obsolete entry
            continue
        if line.startswith("msgctxt") or line.startswith("msgid_plural") or line.startswith("msgstr["):
            raise PoError(f"{path}:{number}: contexts and plural forms are not used by tipur")
        if line.startswith("msgid "):
            if state["msgstr"] is not None:
                flush()
            if state["msgid"] is not None:
                raise PoError(f"{path}:{number}: msgid follows msgid")
            state.update(msgid=_unquote(line[6:].strip(), path, number), line=number, field="msgid")
        elif line.startswith("msgstr "):
            if state["msgid"] is None or state["msgstr"] is not None:
                raise PoError(f"{path}:{number}: msgstr without its msgid")
            state.update(msgstr=_unquote(line[7:].strip(), path, number), msgstr_line=number, field="msgstr")
        elif line.startswith('"'):
            field = state["field"]
            if field is None:
                raise PoError(f"{path}:{number}: a string outside any entry")
            state[field] += _unquote(line, path, number)
        else:
            raise PoError(f"{path}:{number}: cannot read this line")
    flush()
    return entries


def read_or_exit(path, program):
    """read(), or one line on stderr and exit code 1."""
    try:
        return read(path)
    except (OSError, PoError) as error:
        print(f"{program}: {error}", file=sys.stderr)
        sys.exit(1)
