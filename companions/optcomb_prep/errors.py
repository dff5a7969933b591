"""Failures and the one line that each ending prints on standard error."""

import os
import sys

PROG = "optcomb-prep"

# A text of the input quoted in a message is cut to this many characters.
ECHO_MAX = 40


class Failure(Exception):
    """An input or output problem: the message goes to stderr, status 1."""

    status = 1


class Usage(Failure):
    """An option that the command line or the input's form does not take:
    status 2."""

    status = 2


class NoRecording(Failure):
    """An input whose layout no SigMF recording describes: --sigmf refuses
    it, the default writes a text copy instead."""

    def __init__(self, path, reason):
        super().__init__(f"{path}: {reason}")
        self.reason = reason


class Stopped(BaseException):
    """A signal that ends the program (SIGINT, SIGTERM, SIGHUP)."""

    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum


def plural(count, word):
    return f"{count} {word}" if count == 1 else f"{count} {word}s"


def _shown(c):
    code = ord(c)
    if 0xDC80 <= code <= 0xDCFF:
        return f"\\x{code - 0xDC00:02x}"     # a byte that is no UTF-8
    if c.isprintable():
        return c
    return c.encode("unicode_escape").decode("ascii")


def echo(text, limit=ECHO_MAX):
    """TEXT for a message: control characters and bytes that are no text
    escaped, cut to LIMIT characters with the full length said."""
    if isinstance(text, bytes):
        text = text.decode("utf-8", "surrogateescape")
    shown = "".join(map(_shown, text[:limit]))
    if len(text) > limit:
        shown += f"... ({len(text)} characters)"
    return shown


def say(line):
    """One line on standard error; a closed or full standard error is left
    as it is (there is nowhere else to tell), and taken out of use so that
    the interpreter does not try it again at its end."""
    stream = sys.stderr
    if stream is None:
        return
    try:
        stream.write(line + "\n")
        stream.flush()
    except (OSError, ValueError):
        sys.stderr = open(os.devnull, "w")


def note(message):
    say(f"{PROG}: {message}")
