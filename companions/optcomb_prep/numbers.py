"""Numbers in text as optcomb reads them, and the text to write for each."""

import math
import re

from .errors import Failure, echo

# optcomb reads at most this many characters as one field.
FIELD_MAX = 67
# Fields without '.', 'e', 'E', 'd' or 'D' that optcomb reads as integers: up
# to 18 characters for the time stamp, up to 9 for a sample.
PLAIN_MAX_TIME = 18
PLAIN_MAX_SAMPLE = 9
# The smallest double that rounds to infinity in single precision (the
# midpoint between the largest single and 2^128; ties go to the even 2^128).
SINGLE_OVERFLOW = 3.4028235677973366e38

# A number as optcomb reads it: optional sign, digits with an optional point
# (at least one digit), optional exponent with e, E, d or D and its digits.
# ASCII digits only: optcomb reads no others.
UNSIGNED = r"(?:\d+\.?\d*|\.\d+)(?:[eEdD][+-]?\d+)?"
NUMBER = re.compile(r"[+-]?" + UNSIGNED, re.ASCII)
D_TO_E = str.maketrans("dD", "eE")


def check_field(text, column, where):
    """The text to write for one numeric field (column 0 is the time stamp).

    The text is kept as it is where optcomb reads it as the number it spells;
    a field longer than optcomb's field, or an integer longer than optcomb reads
    as an integer, is written as the double it spells (Python's repr, which
    reads back as the same double; a sample is then rounded to single precision
    by optcomb exactly as the original text would be)."""
    if not NUMBER.fullmatch(text):
        word = text.lstrip("+-").isalpha()
        raise Failure(f'{where}: not a number: "{echo(text)}"' +
                      (" (optcomb would read it as 0)" if word else ""))
    value = float(text.translate(D_TO_E))
    if column == 0:
        if not math.isfinite(value):
            raise Failure(f'{where}: time stamp out of range: "{echo(text)}"')
    elif abs(value) >= SINGLE_OVERFLOW:
        raise Failure(f'{where}: sample out of the single precision range: "{echo(text)}"')
    plain = not any(c in text for c in ".eEdD")
    if len(text) > FIELD_MAX or (
            plain and len(text) > (PLAIN_MAX_TIME if column == 0 else PLAIN_MAX_SAMPLE)):
        return repr(value), True
    return text, False


def is_number(text, decimal_comma=False):
    return NUMBER.fullmatch(text.replace(",", ".") if decimal_comma else text) is not None


# A complex cell: numpy's and pandas' "(a+bj)", MATLAB's "a+bi", a part alone
# ("bj", or a real number in a complex column).
COMPLEX_CELL = re.compile(
    r"\(?\s*(?:(?P<re>[+-]?" + UNSIGNED + r")\s*(?P<im>[+-]\s*" + UNSIGNED + r")\s*[ij]"
    r"|(?P<imag>[+-]?" + UNSIGNED + r")\s*[ij]|(?P<real>[+-]?" + UNSIGNED + r"))\s*\)?",
    re.ASCII)


def is_complex_cell(text):
    """A cell with an imaginary part written with i or j."""
    match = COMPLEX_CELL.fullmatch(text)
    return match is not None and match.group("real") is None


def complex_parts(text, column, where):
    """The texts of the real and imaginary part of a complex cell (COLUMN:
    the column of the real part in optcomb's line)."""
    match = COMPLEX_CELL.fullmatch(text)
    if match is None:
        raise Failure(f'{where}: not a complex number: "{echo(text)}"')
    if match.group("real") is not None:
        re_text, im_text = match.group("real"), "0"
    elif match.group("imag") is not None:
        re_text, im_text = "0", match.group("imag")
    else:
        re_text, im_text = match.group("re"), match.group("im").replace(" ", "")
    re_text, long_re = check_field(re_text, column, where)
    im_text, long_im = check_field(im_text, column + 1, where)
    return re_text, im_text, long_re + long_im
