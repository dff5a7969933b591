#!/usr/bin/python3
"""optcomb-prep on text tables: the forms other tools write (each read as a
clean file of the same numbers would be), the block by block check that lets
a table be copied without a look at each line, and the refusals."""

import os
import random

import numpy as np

from companion_case import (RATE, FormCase, Prep, clean_text, main, text_rows, write)

ROWS = text_rows(40, 3)
CHANNELS = 3
HEADER = ["t"] + [f"{part}{k}" for k in range(1, CHANNELS + 1) for part in ("re", "im")]
# Time stamps 0, 1, 2, ...: a time column that looks like an index.
COUNTING_ROWS = [[str(i)] + row[1:] for i, row in enumerate(ROWS)]


def lines(rows, sep, end="\n"):
    return "".join(sep.join(row) + end for row in rows)


def long_field_rows():
    """ROWS with one sample padded by zeros to 70 characters, beyond
    optcomb's 67-character field; the value stays the same."""
    rows = [list(row) for row in ROWS]
    i, j = next((i, j) for i, row in enumerate(rows) for j, f in enumerate(row)
                if j > 0 and "." in f and "e" not in f)
    rows[i][j] = rows[i][j].ljust(70, "0")
    return rows


# name, input file, its content, the rows of the clean file, notes of the summary line
TEXT_FORMS = [
    ("comma", "cap.csv", lines(ROWS, ","), ROWS, ()),
    ("comma and blank", "cap.csv", lines(ROWS, ", "), ROWS, ()),
    ("semicolon", "cap.csv", lines(ROWS, ";"), ROWS, ()),
    ("semicolon with decimal commas", "cap.csv",
     lines([[f.replace(".", ",") for f in row] for row in ROWS], ";"), ROWS,
     ("decimal commas written as points",)),
    ("tab", "cap.tsv", lines(ROWS, "\t"), ROWS, ()),
    ("aligned columns of blanks and tabs", "cap.dat",
     "".join(" \t".join(f"{f:>15}" for f in row) + "  \n" for row in ROWS), ROWS, ()),
    ("header line", "cap.dat", " ".join(HEADER) + "\n" + lines(ROWS, " "), ROWS,
     ("header line dropped",)),
    ("comment lines", "cap.dat",
     "# scope capture\n# " + " ".join(HEADER) + "\n" + lines(ROWS[:20], " ") + "  # half way\n"
     + lines(ROWS[20:], " "), ROWS, ("3 comment lines dropped",)),
    ("blank lines", "cap.dat",
     "\n" + lines(ROWS[:20], " ") + "\n \t\n" + lines(ROWS[20:], " ") + "\n", ROWS,
     ("4 blank lines dropped",)),
    ("CR LF", "cap.dat", lines(ROWS, " ", "\r\n"), ROWS, ()),
    ("CR LF, comma and header", "cap.csv", ",".join(HEADER) + "\r\n" + lines(ROWS, ",", "\r\n"),
     ROWS, ("header line dropped",)),
    ("trailing separator", "cap.csv", lines([row + [""] for row in ROWS], ","), ROWS, ()),
    ("quoted fields", "cap.csv",
     lines([[f'"{f}"' for f in HEADER]] + [[f'"{f}"' for f in row] for row in ROWS], ","), ROWS,
     ("header line dropped",)),
    ("UTF-8 byte order mark and header", "cap.csv",
     "\ufeff" + ",".join(HEADER) + "\n" + lines(ROWS, ","), ROWS, ("header line dropped",)),
    # numpy.savetxt(path, data, delimiter=",", header=",".join(HEADER)).
    ("numpy.savetxt with # header", "cap.csv",
     "# " + ",".join(HEADER) + "\n" + lines([["%.18e" % float(f) for f in row] for row in ROWS], ","),
     ROWS, ("1 comment line dropped",)),
    # pandas DataFrame(data, columns=HEADER).to_csv(path): an index column
    # under an empty header cell, floats as their repr.
    ("pandas.to_csv with index column and header", "cap.csv",
     "," + ",".join(HEADER) + "\n" +
     lines([[str(i)] + [repr(float(f)) for f in row] for i, row in enumerate(ROWS)], ","), ROWS,
     ("header line dropped", "index column dropped")),
    # R write.csv(data): quoted row names counting from 1.
    ("R write.csv with row names", "cap.csv",
     '"",' + ",".join(f'"{h}"' for h in HEADER) + "\n" +
     lines([[f'"{i + 1}"'] + row for i, row in enumerate(ROWS)], ","), ROWS,
     ("header line dropped", "index column dropped")),
    ("index column without header", "cap.csv",
     lines([[str(i)] + row for i, row in enumerate(ROWS)], ","), ROWS, ("index column dropped",)),
    ("time stamps counting 0, 1, 2 kept", "cap.csv", lines(COUNTING_ROWS, ","), COUNTING_ROWS, ()),
    ("index column before time stamps counting 0, 1, 2", "cap.csv",
     lines([[str(i)] + row for i, row in enumerate(COUNTING_ROWS)], ","), COUNTING_ROWS,
     ("index column dropped",)),
    ("field longer than optcomb's", "cap.dat", lines(long_field_rows(), " "), ROWS,
     ("1 long field written as the double it spells",)),
]


def without_time(rows):
    return [row[1:] for row in rows]


def with_rate(rows, rate=RATE, start=0.0):
    """ROWS with the time stamps start + i/rate as optcomb-prep writes them."""
    return [[repr(start + i / rate)] + row[1:] for i, row in enumerate(rows)]


def complex_cells(rows, form):
    """ROWS with each channel's re, im as one cell: MATLAB's a+bi or numpy's
    (a+bj)."""
    cells = []
    for row in rows:
        parts = [row[0]]
        for k in range(1, len(row), 2):
            re_, im = row[k], row[k + 1]
            im_signed = im if im.startswith("-") else "+" + im
            parts.append(f"{re_}{im_signed}i" if form == "i" else f"({re_}{im_signed}j)")
        cells.append(parts)
    return cells


PANDAS_INDEX_NO_TIME = "," + ",".join(HEADER[1:]) + "\n" + lines(
    [[str(i)] + row[1:] for i, row in enumerate(ROWS)], ",")

# name, input file, content (text or bytes), clean rows, notes, arguments after the file
NEW_TEXT_FORMS = [
    ("units row below the header", "cap.csv",
     ",".join(HEADER) + "\ns," + ",".join(["V"] * 6) + "\n" + lines(ROWS, ","), ROWS,
     ("header line dropped", "units row dropped"), []),
    ("sigrok comments and its Samplerate comment, no time column", "cap.csv",
     "; CSV, generated by libsigrok 0.5.2 on Sat Jan  2 10:00:00 2027\n"
     "; Channels (6/6): A0, A1, A2, A3, A4, A5\n; Samplerate: 8 kHz\n" +
     ",".join(f"A{k}" for k in range(6)) + "\n" + lines(without_time(ROWS), ","),
     with_rate(ROWS), ("3 comment lines starting with ; dropped",
                       'the rate from the comment "Samplerate: 8 kHz"'), []),
    ("no time column, with --rate and --start", "cap.csv", lines(without_time(ROWS), ","),
     with_rate(ROWS, start=0.5), ("time stamps 0.5 + i/8000.0 s",),
     ["--rate", "8000", "--start", "0.5"]),
    ("pandas index column and no time column, with --rate", "cap.csv", PANDAS_INDEX_NO_TIME,
     with_rate(ROWS), ("header line dropped", "index column dropped"), ["--rate", "8000"]),
    ("pandas index column and no time column, without --rate: said", "cap.csv",
     PANDAS_INDEX_NO_TIME, [[str(i)] + row[1:] for i, row in enumerate(ROWS)],
     ("the time stamps count 0, 1, ... seconds, as an index column would",
      "--rate HZ drops that column"), []),
    ("MATLAB complex cells a+bi", "cap.csv", lines(complex_cells(ROWS, "i"), ","), ROWS,
     ("3 channels", "complex cells"), []),
    ("numpy complex cells (a+bj) after an index column", "cap.csv",
     lines([[str(i)] + row for i, row in enumerate(complex_cells(ROWS, "j"))], ","),
     ROWS, ("index column dropped", "complex cells"), []),
    ("complex cells without a time column, with --rate", "cap.csv",
     lines(without_time(complex_cells(ROWS, "j")), ";"), with_rate(ROWS),
     ("complex cells",), ["--rate", "8000"]),
    ("UTF-16 with a byte order mark", "cap.csv",
     (",".join(HEADER) + "\r\n" + lines(ROWS, ",", "\r\n")).encode("utf-16"), ROWS,
     ("UTF-16 (little-endian) text", "header line dropped"), []),
    ("UTF-16 big-endian without a byte order mark", "cap.dat",
     lines(ROWS, "\t").encode("utf-16-be"), ROWS, ("UTF-16 (big-endian",), []),
]


class PrepTextTest(FormCase):

    def check_text_forms(self, forms):
        for name, file_name, content, clean_rows, notes, *tail in forms:
            with self.subTest(name):
                folder = self.folder()
                write(os.path.join(folder, file_name),
                      content if isinstance(content, bytes) else content.encode("utf-8"))
                argv = [file_name] + (tail[0] if tail else [])
                stderr = self.check_form(folder, argv, clean_text(clean_rows), notes)
                channels = (len(clean_rows[0]) - 1) // 2
                self.assertIn(f"{channels} channels, {len(clean_rows)} samples", stderr)

    def in_small_blocks(self, size):
        # Large tables are copied a block of lines at a time where a block is
        # all numbers in the first data line's form; blocks of a few lines
        # take every form through that path (and through blocks that are not).
        text_table = Prep.module("text_table")
        self.addCleanup(setattr, text_table, "TEXT_BLOCK", text_table.TEXT_BLOCK)
        text_table.TEXT_BLOCK = size

    def test_text_forms(self):
        self.check_text_forms(TEXT_FORMS + NEW_TEXT_FORMS)

    def test_text_forms_in_small_blocks(self):
        self.in_small_blocks(300)
        self.check_text_forms(TEXT_FORMS + NEW_TEXT_FORMS)

    def test_large_table_copied_unchanged(self):
        # Many blocks of a plain comma table, with the rare forms that must
        # leave the quick copy (a long field, an exponent of +30) far in.
        rows = text_rows(3000, 2, seed=5)
        rows[2500][3] = "1.5e+30"
        rows[2900][1] = "-" + "1" * 10
        folder = self.folder()
        write(os.path.join(folder, "cap.csv"), lines(rows, ","))
        self.in_small_blocks(4096)
        self.check_form(folder, ["cap.csv"], clean_text(rows))
        with open(os.path.join(folder, "cap.txt")) as f:
            written = f.read().split("\n")
        self.assertEqual(written[2500].split()[3], "1.5e+30")
        # A sample integer of more than 9 characters is written as its double.
        self.assertEqual(written[2900].split()[1], repr(float(rows[2900][1])))


def table(rows, sep=","):
    return "".join(sep.join(row) + "\n" for row in rows)


ERROR_ROWS = text_rows(30, 3)


def replaced(row, column, text):
    rows = [list(r) for r in ERROR_ROWS]
    rows[row][column] = text
    return table(rows)


def shortened(row):
    rows = [list(r) for r in ERROR_ROWS]
    del rows[row][-1]
    return table(rows)


# name, files (name -> content), arguments, status, what stderr holds
REFUSALS = [
    ("a line short of a field", {"cap.csv": "0,1,2\n1,2\n"}, ["cap.csv"], 1,
     "cap.csv:2: 2 fields, expected 3"),
    ("a line short of a field far into the file", {"cap.csv": shortened(25)}, ["cap.csv"], 1,
     "cap.csv:26: 6 fields, expected 7"),
    ("a line with a field too many",
     {"cap.dat": table(ERROR_ROWS[:3], " ") + "1 2 3 4 5 6 7 8\n"},
     ["cap.dat"], 1, "cap.dat:4: 8 fields, expected 7"),
    ("a word", {"cap.csv": replaced(2, 3, "abc")}, ["cap.csv"], 1,
     'cap.csv:3: not a number: "abc"'),
    ("nan far into the file", {"cap.csv": replaced(27, 1, "nan")}, ["cap.csv"], 1,
     'cap.csv:28: not a number: "nan"'),
    ("inf", {"cap.csv": replaced(0, 4, "-inf")}, ["cap.csv"], 1,
     'cap.csv:1: not a number: "-inf"'),
    ("hexadecimal", {"cap.csv": replaced(5, 2, "0x1p3")}, ["cap.csv"], 1,
     'cap.csv:6: not a number: "0x1p3"'),
    ("exponent without digits", {"cap.csv": replaced(5, 2, "1e")}, ["cap.csv"], 1,
     'cap.csv:6: not a number: "1e"'),
    ("digits of another script", {"cap.csv": replaced(5, 2, "\u0663")}, ["cap.csv"], 1,
     'cap.csv:6: not a number: "\u0663"'),
    ("empty field", {"cap.csv": replaced(1, 2, "")}, ["cap.csv"], 1,
     'cap.csv:2: not a number: ""'),
    ("time stamp beyond the doubles", {"cap.csv": replaced(3, 0, "1e400")}, ["cap.csv"], 1,
     'cap.csv:4: time stamp out of range: "1e400"'),
    ("sample beyond the singles", {"cap.csv": replaced(3, 6, "3.5e38")}, ["cap.csv"], 1,
     'cap.csv:4: sample out of the single precision range: "3.5e38"'),
    ("even fields without an index column", {"cap.csv": "0.5,1,2,3\n"}, ["cap.csv"], 1,
     "cap.csv:1: 4 fields: optcomb needs an odd number"),
    ("index column that skips a number",
     {"cap.csv": table([[str(i + (i > 20))] + row for i, row in enumerate(ERROR_ROWS)])},
     ["cap.csv"], 1, 'cap.csv:22: index column: expected 21, found "22"'),
    ("an index column and a time stamp only", {"cap.csv": "0,0.5\n1,0.7\n"}, ["cap.csv"], 1,
     "cap.csv:1: 2 fields: optcomb needs a time stamp and the real and imaginary part"),
    ("a header and no samples", {"cap.csv": "t,re,im\n\n"}, ["cap.csv"], 1,
     "cap.csv: no samples"),
    ("--rate for a text table with time stamps", {"cap.csv": table(ERROR_ROWS)},
     ["cap.csv", "--rate", "8000"], 2,
     "cap.csv:2: the first column holds time stamps (it does not count 0, 1, 2, ...): the "
     "table has its own time stamps, so --rate does not apply"),
    ("--start without --rate", {"cap.csv": table(ERROR_ROWS)}, ["cap.csv", "--start", "1"], 2,
     "cap.csv: --start gives the time stamp of sample 0 with --rate"),
    ("a table of no time column without --rate: the hint",
     {"cap.csv": table([r[1:] for r in ERROR_ROWS])}, ["cap.csv"], 1,
     "a table without a time column needs --rate HZ"),
    ("--rate 1e-310 for a table without a time column",
     {"cap.csv": table([r[1:] for r in ERROR_ROWS])}, ["cap.csv", "--rate", "1e-310"], 1,
     "cap.csv: the time stamp of sample 1, 0.0 + 1/1e-310 s, is not a finite number"),
    ("complex cells without a time stamp or --rate", {"cap.csv": "1+2i,3-4i\n5+6i,7-8i\n"},
     ["cap.csv"], 1, "cap.csv:1: complex cells without a time stamp first: give --rate"),
    ("a complex cell that is none", {"cap.csv": "0,1+2i\n1,3+4k\n"}, ["cap.csv"], 1,
     'cap.csv:2: not a complex number: "3+4k"'),
    # A 100 MB field is not echoed whole.
    ("a field of 100 000 characters", {"cap.csv": "0,1,2\n1,2," + "x" * 100000 + "\n"},
     ["cap.csv"], 1, 'cap.csv:2: not a number: "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx... '
     '(100000 characters)" (optcomb would read it as 0)'),
    ("control characters in a field", {"cap.csv": "0,1,2\n1,2,\x1b[2J\n"}, ["cap.csv"], 1,
     'cap.csv:2: not a number: "\\x1b[2J"'),
    # A file of samples that has no header is said to be binary, with the
    # options that read raw samples.
    ("a binary file of no known form", {"cap.bin": np.arange(64, dtype="<f4").tobytes()},
     ["cap.bin"], 1, "cap.bin: binary file of no form known by its first bytes; raw "
     "interleaved samples need --format cf32|cf64|ci16|ci8|cu8 --rate HZ [--channels M]"),
    ("a gzip-compressed table", {"cap.csv.gz": b"\x1f\x8b\x08\x00" + bytes(20)},
     ["cap.csv.gz"], 1, "cap.csv.gz: gzip-compressed: decompress it first (gunzip)"),
    ("a ZIP file of no arrays", {"cap.zip": b"PK\x05\x06" + bytes(18)}, ["cap.zip"], 1,
     "cap.zip: a ZIP archive, not a NumPy .npz of arrays"),
    ("a Git LFS pointer for a table",
     {"cap.csv": "version https://git-lfs.github.com/v1\noid sha256:" + "ab" * 32 +
      "\nsize 1234\n"}, ["cap.csv"], 1,
     "cap.csv: a Git LFS pointer to 1234 bytes, not the file: fetch it with git lfs pull"),
]


class PrepTextRefusalTest(FormCase):

    def check_cases(self):
        for name, files, argv, status, message in REFUSALS:
            with self.subTest(name):
                folder = self.folder()
                for file_name, content in files.items():
                    write(os.path.join(folder, file_name),
                          content.encode() if isinstance(content, str) else content)
                self.check_refusal(folder, argv, status, message)

    def test_refusals(self):
        self.check_cases()

    def test_refusals_in_small_blocks(self):
        text_table = Prep.module("text_table")
        self.addCleanup(setattr, text_table, "TEXT_BLOCK", text_table.TEXT_BLOCK)
        text_table.TEXT_BLOCK = 200
        self.check_cases()


class ByteBlocksTest(FormCase):
    """The text read in blocks of whole lines from one reading buffer: every
    line as universal newlines read it, whatever the block size."""

    def blocks(self, data, size, encoding=None):
        text_table = Prep.module("text_table")
        self.addCleanup(setattr, text_table, "TEXT_BLOCK", text_table.TEXT_BLOCK)
        text_table.TEXT_BLOCK = size
        folder = self.folder()
        write(os.path.join(folder, "cap.csv"), data)
        with open(os.path.join(folder, "cap.csv"), "rb", buffering=0) as f:
            head = f.read(min(len(data), 100))
            return [bytes(b) for b in text_table.byte_blocks(f, head, encoding)]

    def test_blocks_of_whole_lines(self):
        draw = random.Random(3)
        ends = ["\n", "\r\n", "\r"]
        for case in range(60):
            lines = ["".join(draw.choice("0123456789,.-") for _ in range(draw.choice([0, 3, 40, 900])))
                     for _ in range(draw.randint(1, 80))]
            text = "".join(line + draw.choice(ends) for line in lines)
            if case % 3 == 0:
                text = text.rstrip("\r\n")       # no line end at the end
            if case % 5 == 0:
                text = "\ufeff" + text           # a byte order mark
            expected = text.lstrip("\ufeff").replace("\r\n", "\n").replace("\r", "\n")
            if expected and not expected.endswith("\n"):
                expected += "\n"
            for size, encoding in ((16, None), (64, None), (1000, None), (16, "utf-16"),
                                   (1000, "utf-16")):
                with self.subTest(case=case, size=size, encoding=encoding):
                    data = text.encode(encoding or "utf-8")
                    blocks = self.blocks(data, size, encoding)
                    self.assertEqual(b"".join(blocks).decode(), expected)
                    self.assertTrue(all(b.endswith(b"\n") for b in blocks))


class FastCheckTest(FormCase):
    """The block check that lets a table be copied as it is must pass only
    fields that the line by line copy keeps as they are."""

    def setUp(self):
        super().setUp()
        self.fastcheck = Prep.module("fastcheck")
        self.numbers = Prep.module("numbers")

    def passes(self, fields, sep=b","):
        line = sep.join(f.encode() for f in fields) + b"\n"
        return self.fastcheck.safe_block(line * 3, sep[0], len(fields)) == 3

    def test_forms_that_pass(self):
        for field in ["0", "-1", "+7", "12345678", "-12345678", "0.5", "-.5", "5.", "+5.e3",
                      "1.5e-3", "1E+29", "1e29", "2.5e-999", "12345678.25",
                      "0." + "1" * 40, "%.16g" % 0.1, "%.7g" % -3.14159e-12]:
            with self.subTest(field):
                self.assertTrue(self.passes(["0", field, "1"]))

    def test_forms_left_to_the_line_by_line_copy(self):
        for field in ["", "1e", "e5", ".", "-", "+-1", "1-", "1.2.3", "1e5e5", "1e5.3",
                      "1.5e-3.2", ".e5", "-.e5", "1e+", "1e-.5", "--1", "123456789",
                      "-123456789", "1234567890.5", "0." + "1" * 41, "1e30", "1e+30",
                      "1e-1000", "1e005", "1d5", "nan", "inf", "0x10", "1,5", " 1", "1 ", "123456789.25",
                      "1e+290"]:
            with self.subTest(field):
                self.assertFalse(self.passes(["0", field, "1"]))

    def test_field_counts(self):
        block = b"0,1,2\n0,1,2,3\n0,1\n"
        self.assertEqual(self.fastcheck.safe_block(block, ord(","), 3), 0)
        self.assertEqual(self.fastcheck.safe_block(b"0,1,2\n" * 5, ord(","), 3), 5)
        self.assertEqual(self.fastcheck.safe_block(b"0 1 2\n0,1 2\n", ord(" "), 3), 0)

    def test_random_fields_passed_only_where_kept(self):
        # Fields built from the characters of numbers in random order: each
        # one that the check passes must be kept as it is by check_field.
        draw = random.Random(11)
        alphabet = "0123456789" * 3 + ".eE+-"
        passed = 0
        for _ in range(4000):
            field = "".join(draw.choice(alphabet) for _ in range(draw.randint(1, 12)))
            if self.passes(["0.5", field]):
                passed += 1
                self.assertEqual(self.numbers.check_field(field, 1, "x"), (field, False), field)
        self.assertGreater(passed, 500)


if __name__ == "__main__":
    main()
