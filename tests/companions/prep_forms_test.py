#!/usr/bin/python3
"""optcomb-prep on the forms other tools write: optcomb must report on the
written file byte for byte what it reports on a clean file of the same numbers,
and write the same result file.  Both runs use the name cap.txt, each in a
folder of its own, so that the reports' name lines agree."""

import json
import os
import re

import numpy as np

from companion_case import (RATE, Prep, TempDirCase, clean_from_arrays, clean_text, main,
                            run_optcomb, text_rows, tone_samples, write)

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


def reals_of(samples):
    """N x M complex -> N x 2M reals, re and im of each channel in turn."""
    reals = np.empty((samples.shape[0], 2 * samples.shape[1]), dtype=samples.real.dtype)
    reals[:, 0::2] = samples.real
    reals[:, 1::2] = samples.imag
    return reals


def rate_times(count, start=0.0, offset=0, rate=RATE):
    return [start + (offset + i) / rate for i in range(count)]


S3 = tone_samples(40, 3)
S1 = tone_samples(40, 1, seed=3)
# Doubles that are no singles, so that rounding them shows.
S3_DOUBLE = S3.astype(np.complex128) * (1 + 3e-9) + 1e-12j
INT3 = np.round(reals_of(S3) * 2e5).astype(np.int16)
INT1 = np.round(reals_of(S1) * 2e5).astype(np.int16)


def npy_case(array, argv_tail, times, reals, notes=()):
    def build(folder):
        np.save(os.path.join(folder, "cap.npy"), array)
        return ["cap.npy"] + argv_tail, clean_from_arrays(times, reals)
    return build, notes


def sigmf_case(datatype, data, channels, times, reals, argv=("cap.sigmf-meta",), extra=None,
               header=b"", trailing=b"", notes=()):
    def build(folder):
        meta = {"global": {"core:datatype": datatype, "core:sample_rate": RATE,
                           "core:version": "1.0.0", "core:num_channels": channels},
                "captures": [{"core:sample_start": 0}], "annotations": []}
        for key, value in (extra or {}).items():
            (meta["captures"][0] if key in ("core:datetime", "core:header_bytes")
             else meta["global"])[key] = value
        with open(os.path.join(folder, "cap.sigmf-meta"), "w") as f:
            json.dump(meta, f)
        write(os.path.join(folder, "cap.sigmf-data"), header + data.tobytes() + trailing)
        return list(argv), clean_from_arrays(times, reals)
    return build, notes


# name -> (builder(folder) -> (optcomb-prep's arguments, clean text), notes)
ARRAY_FORMS = {
    "npy complex64 N x 3": npy_case(S3, ["--rate", "8000"], rate_times(40), reals_of(S3)),
    "npy complex128 of one channel, 1-D, with --start": npy_case(
        S3_DOUBLE[:, 0], ["--rate", "8000", "--start", "0.25"], rate_times(40, 0.25),
        reals_of(S3_DOUBLE[:, :1].astype(np.complex64)), ("samples rounded to single precision",)),
    "npy real float32 N x 6 with --rate": npy_case(
        reals_of(S3), ["--rate", "8000"], rate_times(40), reals_of(S3)),
    "npy real float64 N x 7 with a time column": npy_case(
        np.column_stack([np.arange(40) * 1e-3 + 0.1, reals_of(S3_DOUBLE)]), [],
        list(np.arange(40) * 1e-3 + 0.1), reals_of(S3_DOUBLE.astype(np.complex64)),
        ("time stamps from the first column", "samples rounded to single precision")),
    "SigMF cf32_le, 1 channel": sigmf_case(
        "cf32_le", reals_of(S1), 1, rate_times(40), reals_of(S1)),
    "SigMF cf32_le, 3 channels": sigmf_case(
        "cf32_le", reals_of(S3), 3, rate_times(40), reals_of(S3)),
    "SigMF ci16_le, 1 channel, named by its data file": sigmf_case(
        "ci16_le", INT1, 1, rate_times(40), INT1, argv=("cap.sigmf-data",),
        notes=("ci16_le samples as raw integers",)),
    "SigMF ci16_le, 3 channels, with core:datetime": sigmf_case(
        "ci16_le", INT3, 3, rate_times(40), INT3, extra={"core:datetime": "2026-12-24T10:00:00Z"},
        notes=("core:datetime 2026-12-24T10:00:00Z not in the time stamps",)),
    "SigMF ci8 with header and trailing bytes and core:offset": sigmf_case(
        "ci8", (INT3 // 256).astype(np.int8), 3, rate_times(40, 0.5, 1000), INT3 // 256,
        argv=("cap", "--start", "0.5"),
        extra={"core:header_bytes": 7, "core:trailing_bytes": 5, "core:offset": 1000},
        header=b"HEADER!", trailing=b"TRAIL"),
    "SigMF cf64_be, 2 channels": sigmf_case(
        "cf64_be", reals_of(S3_DOUBLE[:, :2]).astype(">f8"), 2, rate_times(40),
        reals_of(S3_DOUBLE[:, :2].astype(np.complex64)), notes=("rounded to single precision",)),
    "SigMF ci32_le, 1 channel": sigmf_case(
        "ci32_le", (INT1.astype(np.int32) * 40001).astype("<i4"), 1, rate_times(40),
        (INT1.astype(np.int32) * 40001).astype(np.float32)),
}


class PrepFormsTest(TempDirCase):

    def assert_same_run(self, prepared, clean_text_):
        """optcomb's stdout, status and result file on the prepared folder's
        cap.txt and on a clean cap.txt in a folder of its own."""
        clean = self.folder()
        write(os.path.join(clean, "cap.txt"), clean_text_)
        runs = [run_optcomb(folder, "cap.txt", "fc=1500") for folder in (prepared, clean)]
        self.assertEqual(runs[1].returncode, 0, runs[1].stderr)
        self.assertEqual(runs[0].returncode, runs[1].returncode)
        self.assertEqual(runs[0].stdout, runs[1].stdout)
        results = []
        for folder in (prepared, clean):
            with open(os.path.join(folder, "cap_out.txt"), "rb") as f:
                results.append(f.read())
        self.assertEqual(results[0], results[1])

    def check_prepared(self, folder, argv, notes):
        status, stderr = Prep.call(argv, folder)
        self.assertEqual(status, 0, stderr)
        self.assertIn("optcomb-prep: wrote cap.txt: ", stderr)
        for part in notes:
            self.assertIn(part, stderr)
        with open(os.path.join(folder, "cap.txt"), "rb") as f:
            written = f.read()
        # optcomb's own form: single blanks between fields, LF line ends.
        self.assertIsNotNone(re.fullmatch(rb"(?:[^ \s]+(?: [^ \s]+)*\n)+", written))
        self.assertEqual([n for n in os.listdir(folder) if n.endswith(".part")], [])
        return stderr

    def test_text_forms(self):
        self.check_text_forms()

    def test_text_forms_in_small_blocks(self):
        # Large tables are copied a block of lines at a time where a block is
        # all numbers in the first data line's form; blocks of a few lines
        # take every form through that path (and through blocks that are not).
        text_table = Prep.module("text_table")
        self.addCleanup(setattr, text_table, "TEXT_BLOCK", text_table.TEXT_BLOCK)
        text_table.TEXT_BLOCK = 300
        self.check_text_forms()

    def check_text_forms(self):
        for name, file_name, content, clean_rows, notes in TEXT_FORMS:
            with self.subTest(name):
                folder = self.folder()
                write(os.path.join(folder, file_name),
                      content.encode("utf-8"))
                stderr = self.check_prepared(folder, [file_name], notes)
                channels = (len(clean_rows[0]) - 1) // 2
                self.assertIn(f"{channels} channels, {len(clean_rows)} samples", stderr)
                self.assert_same_run(folder, clean_text(clean_rows))

    def test_array_forms(self):
        for name, (build, notes) in ARRAY_FORMS.items():
            with self.subTest(name):
                folder = self.folder()
                argv, clean = build(folder)
                self.check_prepared(folder, argv, notes)
                self.assert_same_run(folder, clean)

    def test_shortest_single_texts_read_back_through_a_double(self):
        # Singles written as their shortest text must come back as the same
        # singles along optcomb's path, text -> double -> single.  The single
        # nearest 7.038531e-26 is the one whose shortest text comes back as its
        # neighbour that way; subnormals, the largest single and integers are
        # edges of the same writing.
        tricky = np.float32(7.038530691851209e-26)
        singles = np.concatenate([
            tone_samples(200, 2, seed=11).view(np.float32).ravel(),
            [tricky, -tricky, np.float32(1e-45), np.float32(3.4028235e38), np.float32(-0.0),
             np.float32(16777217), np.float32(0.1)]]).astype(np.float32)
        singles = singles[: singles.size // 2 * 2].reshape(-1, 2)
        folder = self.folder()
        np.save(os.path.join(folder, "cap.npy"), singles)
        status, stderr = Prep.call(["cap.npy", "--rate", "3"], folder)
        self.assertEqual(status, 0, stderr)
        with open(os.path.join(folder, "cap.txt")) as f:
            fields = [line.split() for line in f]
        texts = np.array([row[1:] for row in fields])
        back = texts.astype(np.float64).astype(np.float32)
        self.assertTrue(np.array_equal(back.view(np.uint32), singles.view(np.uint32)))
        # Time stamps come back as the same doubles i / 3.
        self.assertEqual([float(row[0]) for row in fields], [i / 3 for i in range(len(fields))])
        self.assertTrue(all("." in row[0] or "e" in row[0] for row in fields))


if __name__ == "__main__":
    main()
