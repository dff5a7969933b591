"""Whether a block of lines is nothing but numbers that optcomb reads as
the numbers they spell, WIDTH of them a line with one separator byte between
them, so that the block can be copied as it is (the separators made blanks).

The check works on the block's non-digit characters (its skeleton) and on
whether digits follow each, with whole-array operations: a pattern match over
every byte costs ten times as much.  A field passes when it is [sign] digits
[. digits] [e|E [sign] digits], with digits on at least one side of the
point, at most 9 integer digits (8 where the field is a plain integer, so
that it keeps within the 9 characters optcomb reads as an integer), at most
40 fraction digits, and an exponent of at most 3 digits below zero and at
most +29 above: a value below 10^38, within the single precision range, in a
field of at most 56 characters, within optcomb's 67.  Anything else goes
through the line by line copy, which also says what is wrong.

With the kind of each skeleton character (field end, point, e, sign) and
whether digits follow it, every rule is one about a character and the one
before it, checked for all characters at once by comparisons (no table
look-ups, which cost more)."""

import ctypes

import numpy as np

NEWLINE, POINT, PLUS, MINUS = 10, 46, 43, 45


def keep_freed_memory():
    """glibc gives freed blocks of more than 128 KiB back to the system at once
    and maps new ones for the next block of lines, whose page faults cost more
    than the check itself; keeping them makes the check 2.5 times quicker."""
    try:
        libc = ctypes.CDLL(None)
        libc.mallopt(-1, 256 << 20)     # M_TRIM_THRESHOLD
        libc.mallopt(-2, 32 << 20)      # M_TOP_PAD
        libc.mallopt(-3, 32 << 20)      # M_MMAP_THRESHOLD
    except (OSError, AttributeError):
        pass


def safe_block(block, sep, width):
    """The number of lines of BLOCK where all of them pass, else 0."""
    a = np.frombuffer(block, dtype=np.uint8)
    if a.size == 0 or a[-1] != NEWLINE:
        return 0
    positions = np.flatnonzero(np.subtract(a, 48, dtype=np.uint8) >= 10)
    # The skeleton with a line end in front standing for the block's start,
    # and the digits after each of its characters.
    s = np.empty(positions.size + 1, dtype=np.uint8)
    s[0] = NEWLINE
    s[1:] = a[positions]
    runs = np.empty(positions.size + 1, dtype=np.int64)
    runs[0] = positions[0]
    runs[1:-1] = np.diff(positions) - 1
    runs[-1] = 0
    end = (s == NEWLINE) | (s == sep)
    dot = s == POINT
    exp = (s | 32) == 101
    plus, minus = s == PLUS, s == MINUS
    sign = plus | minus
    if not (end | dot | exp | sign).all():
        return 0
    digits = runs > 0
    # Each character K against the one before it (the views "b" end one
    # earlier than the views "k").
    end_b, end_k = end[:-1], end[1:]
    exp_b, exp_k = exp[:-1], exp[1:]
    dot_b, dot_k = dot[:-1], dot[1:]
    sign_k = sign[1:]
    digits_b, digits_k = digits[:-1], digits[1:]
    # A sign right at a field's start (the mantissa's) or right after the e
    # (the exponent's).
    if (sign_k & ~((end_b | exp_b) & ~digits_b)).any():
        return 0
    msign = np.zeros_like(sign)
    msign[1:] = sign_k & end_b
    msign_b = msign[:-1]
    start_b = end_b | msign_b
    # A point after the start, with a digit beside it; an e after a mantissa
    # with a digit; a field's end after a digit or after such a point.
    if (dot_k & ~(start_b & (digits_b | digits_k))).any():
        return 0
    if (exp_k & ~(dot_b | (start_b & digits_b))).any():
        return 0
    if (end_k & ~(dot_b | digits_b)).any():
        return 0
    # Digit counts.
    integer = end | msign
    if (integer & (runs > 9)).any() or (dot & (runs > 40)).any():
        return 0
    if ((integer[:-1] & (runs[:-1] == 9)) & end_k).any():
        return 0          # a plain integer of 9 digits (and maybe a sign)
    esign = sign & ~msign
    if (exp & (runs > 2)).any() or (esign & (runs > 3)).any() or \
            (esign & plus & (runs == 3)).any():
        return 0
    two = (exp | (esign & plus)) & (runs == 2)
    if two.any():
        index = np.flatnonzero(two)
        if (a[positions[index - 1] + 1] > ord("2")).any():
            return 0          # an exponent of +30 and more
    # WIDTH fields a line: every WIDTH-th field end (from the block's start)
    # is a line end, and no other is.
    ends = np.flatnonzero(end)
    lines = np.flatnonzero(s == NEWLINE)
    if ends.size != width * (lines.size - 1) + 1 or \
            not np.array_equal(ends[::width], lines):
        return 0
    return lines.size - 1
