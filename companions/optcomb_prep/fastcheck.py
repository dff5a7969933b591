"""Whether a block of lines is nothing but numbers that optcomb reads as
the numbers they spell, WIDTH of them a line with one separator byte between
them, so that the block can be copied as it is (the separators made blanks).

The check works on the block's non-digit characters (its skeleton) and on
whether digits follow each, with whole-array operations: a pattern match over
every byte costs ten times as much.  A field passes when it is [sign] digits
[. digits] [e|E [sign] digits], with digits on at least one side of the
point, at most 8 integer digits (so that a plain integer keeps within the 9
characters optcomb reads as an integer), at most 40 fraction digits, and an
exponent of at most 3 digits below zero and at most +29 above: a value below
10^37, within the single precision range, in a field of at most 55
characters, within optcomb's 67.  Anything else goes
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
    gaps = np.diff(positions)
    if positions[0] > 40 or (gaps.size and gaps.max() > 41):
        return 0              # more digits in a row than any field passes
    runs = np.empty(positions.size + 1, dtype=np.uint8)
    runs[0] = positions[0]
    runs[1:-1] = gaps
    runs[1:-1] -= 1
    runs[-1] = 0
    end = (s == NEWLINE) | (s == sep)
    dot = s == POINT
    exp = (s | 32) == 101
    plus = s == PLUS
    sign = plus | (s == MINUS)
    if not (end | dot | exp | sign).all():
        return 0
    digits = runs != 0
    # Each character K against the one before it (the views "b" end one
    # earlier than the views "k").
    end_b, end_k = end[:-1], end[1:]
    exp_b, exp_k = exp[:-1], exp[1:]
    dot_b, dot_k = dot[:-1], dot[1:]
    digits_b, digits_k = digits[:-1], digits[1:]
    sign_k = sign[1:]
    msign = np.empty_like(sign)
    msign[0] = False
    np.logical_and(sign_k, end_b, out=msign[1:])
    start_b = end_b | msign[:-1]
    # A sign right at a field's start (the mantissa's) or right after the e
    # (the exponent's); a point after the start, with a digit beside it; an e
    # after a mantissa with a digit; a field's end after a digit or after such
    # a point.
    bad = sign_k & ~((end_b | exp_b) & ~digits_b)
    bad |= dot_k & ~(start_b & (digits_b | digits_k))
    bad |= exp_k & ~(dot_b | (start_b & digits_b))
    bad |= end_k & ~(dot_b | digits_b)
    if bad.any():
        return 0
    # Digit counts: at most 8 integer digits, 40 fraction digits, 3 exponent
    # digits below zero and 2 above, that exponent at most +29.
    long = runs > 2
    if long.any():
        if ((runs > 8) & ~dot).any() or (runs > 40).any():
            return 0
        esign = sign & ~msign
        if (long & (exp | (esign & plus))).any() or (esign & (runs > 3)).any():
            return 0
    two = (runs == 2) & (exp | (sign & ~msign & plus))
    if two.any():
        index = np.flatnonzero(two)
        if (a[positions[index - 1] + 1] > ord("2")).any():
            return 0          # an exponent of +30 and more
    # WIDTH fields a line: the field ends run sep, ..., sep, line end.
    ends = s[np.flatnonzero(end[1:]) + 1]
    if ends.size % width:
        return 0
    ends = ends.reshape(-1, width)
    if not ((ends[:, -1] == NEWLINE).all() and (ends[:, :-1] == sep).all()):
        return 0
    return ends.shape[0]
