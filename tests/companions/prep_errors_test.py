#!/usr/bin/python3
"""optcomb-prep's refusals: the message and status, and nothing left behind
(neither a new file nor a change to an output that was there before)."""

import json
import os
import stat

import numpy as np

from companion_case import PREP, Prep, TempDirCase, main, run, text_rows, write

ROWS = text_rows(30, 3)


def table(rows, sep=","):
    return "".join(sep.join(row) + "\n" for row in rows)


def replaced(row, column, text):
    rows = [list(r) for r in ROWS]
    rows[row][column] = text
    return table(rows)


def shortened(row):
    rows = [list(r) for r in ROWS]
    del rows[row][-1]
    return table(rows)


def sigmf(datatype="ci16_le", rate=8000, channels=1, data=b"\0" * 16, extra=None):
    glob = {"core:datatype": datatype, "core:version": "1.0.0", "core:num_channels": channels}
    if rate is not None:
        glob["core:sample_rate"] = rate
    glob.update(extra or {})
    return {"cap.sigmf-meta": json.dumps({"global": glob, "captures": [], "annotations": []}),
            "cap.sigmf-data": data}


def npy(array):
    def build(folder):
        np.save(os.path.join(folder, "cap.npy"), array)
    return build


# name, files (name -> content, or a builder of the folder), arguments, status,
# what stderr holds
CASES = [
    ("a line short of a field", {"cap.csv": "0,1,2\n1,2\n"}, ["cap.csv"], 1,
     "cap.csv:2: 2 fields, expected 3"),
    ("a line short of a field far into the file", {"cap.csv": shortened(25)}, ["cap.csv"], 1,
     "cap.csv:26: 6 fields, expected 7"),
    ("a line with a field too many", {"cap.dat": table(ROWS[:3], " ") + "1 2 3 4 5 6 7 8\n"},
     ["cap.dat"], 1, "cap.dat:4: 8 fields, expected 7"),
    ("a word", {"cap.csv": replaced(2, 3, "abc")}, ["cap.csv"], 1,
     'cap.csv:3: not a number: "abc"'),
    ("nan far into the file", {"cap.csv": replaced(27, 1, "nan")}, ["cap.csv"], 1,
     'cap.csv:28: not a number: "nan"'),
    ("inf", {"cap.csv": replaced(0, 4, "-inf")}, ["cap.csv"], 1, 'cap.csv:1: not a number: "-inf"'),
    ("hexadecimal", {"cap.csv": replaced(5, 2, "0x1p3")}, ["cap.csv"], 1,
     'cap.csv:6: not a number: "0x1p3"'),
    ("exponent without digits", {"cap.csv": replaced(5, 2, "1e")}, ["cap.csv"], 1,
     'cap.csv:6: not a number: "1e"'),
    ("empty field", {"cap.csv": replaced(1, 2, "")}, ["cap.csv"], 1, 'cap.csv:2: not a number: ""'),
    ("time stamp beyond the doubles", {"cap.csv": replaced(3, 0, "1e400")}, ["cap.csv"], 1,
     'cap.csv:4: time stamp out of range: "1e400"'),
    ("sample beyond the singles", {"cap.csv": replaced(3, 6, "3.5e38")}, ["cap.csv"], 1,
     'cap.csv:4: sample out of the single precision range: "3.5e38"'),
    ("even fields without an index column", {"cap.csv": "0.5,1,2,3\n"}, ["cap.csv"], 1,
     "cap.csv:1: 4 fields: optcomb needs an odd number"),
    ("index column that skips a number",
     {"cap.csv": table([[str(i + (i > 20))] + row for i, row in enumerate(ROWS)])}, ["cap.csv"], 1,
     'cap.csv:22: index column: expected 21, found "22"'),
    ("an index column and a time stamp only", {"cap.csv": "0,0.5\n1,0.7\n"}, ["cap.csv"], 1,
     "cap.csv:1: 2 fields: optcomb needs a time stamp and the real and imaginary part"),
    ("a header and no samples", {"cap.csv": "t,re,im\n\n"}, ["cap.csv"], 1, "cap.csv: no samples"),
    ("no such input", {}, ["gone.csv"], 1, "gone.csv: cannot open"),
    ("the default output is the input", {"cap.txt": table(ROWS, " ")}, ["cap.txt"], 1,
     "cap.txt: would overwrite the input; name another output with -o"),
    ("-o names the input, in capitals", {"cap.csv": table(ROWS)}, ["cap.csv", "-o", "CAP.CSV"], 1,
     "cap.csv: would overwrite the input"),
    ("-o names the SigMF data", sigmf(), ["cap", "-o", "cap.sigmf-data"], 1,
     "cap.sigmf-data: would overwrite the input"),
    ("--rate for a text table with time stamps", {"cap.csv": table(ROWS)},
     ["cap.csv", "--rate", "8000"], 2,
     "cap.csv:2: the first column holds time stamps (it does not count 0, 1, 2, ...): the "
     "table has its own time stamps, so --rate does not apply"),
    ("SigMF unsigned datatype", sigmf("cu8"), ["cap.sigmf-meta"], 1,
     'cap.sigmf-meta: core:datatype "cu8" is not supported'),
    ("SigMF real datatype", sigmf("rf32_le"), ["cap"], 1,
     'cap.sigmf-meta: core:datatype "rf32_le" is not supported'),
    ("SigMF without a rate", sigmf(rate=None), ["cap.sigmf-data"], 1,
     "cap.sigmf-meta: no core:sample_rate: give the rate with --rate"),
    ("SigMF data not whole samples", sigmf(channels=3, data=b"\0" * 26), ["cap"], 1,
     "cap.sigmf-data: 26 bytes do not fit the metadata"),
    ("SigMF data shorter than its trailing bytes",
     sigmf(data=b"\0" * 8, extra={"core:trailing_bytes": 12}), ["cap"], 1,
     "cap.sigmf-data: 8 bytes do not fit the metadata"),
    ("SigMF without its data file", {"cap.sigmf-meta": sigmf()["cap.sigmf-meta"]}, ["cap"], 1,
     "cap.sigmf-data: cannot open"),
    ("npy complex without --rate", {"cap.npy": npy(np.zeros((4, 2), np.complex64))}, ["cap.npy"], 1,
     "cap.npy: complex samples have no time stamps: give --rate"),
    ("npy with a nan sample",
     {"cap.npy": npy(np.array([[0, 1, 2], [1, 2, np.nan]]))}, ["cap.npy"], 1,
     "cap.npy: sample 1: channel 1 imaginary part not a finite number"),
    ("npy complex128 beyond the singles",
     {"cap.npy": npy(np.array([1 + 1j, 1e39 + 0j]))}, ["cap.npy", "--rate", "10"], 1,
     "cap.npy: sample 1: channel 1 real part out of the single precision range"),
    ("npy of three dimensions", {"cap.npy": npy(np.zeros((2, 2, 2), np.complex64))},
     ["cap.npy", "--rate", "1"], 1, "cap.npy: a complex array must be N x M"),
]


def contents(folder):
    """Every file of a folder and its bytes."""
    found = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            found[name] = f.read()
    return found


class PrepErrorsTest(TempDirCase):

    def check_cases(self):
        for name, files, argv, status, message in CASES:
            with self.subTest(name):
                folder = self.folder()
                for file_name, content in files.items():
                    if callable(content):
                        content(folder)
                    else:
                        write(os.path.join(folder, file_name),
                              content.encode() if isinstance(content, str) else content)
                # An earlier output that a failure must leave as it was.
                if "cap.txt" not in files:
                    write(os.path.join(folder, "cap.txt"), b"0 1 2\n")
                before = contents(folder)
                got_status, stderr = Prep.call(argv, folder)
                self.assertEqual(got_status, status, stderr)
                self.assertIn(message, stderr)
                self.assertEqual(contents(folder), before)

    def test_refusals(self):
        self.check_cases()

    def test_refusals_in_small_blocks(self):
        text_table = Prep.module("text_table")
        self.addCleanup(setattr, text_table, "TEXT_BLOCK", text_table.TEXT_BLOCK)
        text_table.TEXT_BLOCK = 200
        self.check_cases()


class PrepOutputTest(TempDirCase):

    def test_output_names(self):
        # input files, arguments, the output written (relative to the
        # folder), what the summary line holds
        cases = [
            ({"Scope.CSV": "0,1,2\n"}, ["Scope.CSV"], "scope.txt", "wrote scope.txt:"),
            ({"a.csv": "0,1,2\n"}, ["a.csv", "-o", "Run One.TXT"], "run one.txt",
             "wrote run one.txt:"),
            ({"Cap.TXT": "0 1 2\n"}, ["Cap.TXT"], "cap.txt", "wrote cap.txt:"),
            ({"sub/a.csv": "0,1,2\n"}, ["sub/a.csv"], "sub/a.txt", "wrote sub/a.txt:"),
            ({"Sub/a.csv": "0,1,2\n"}, ["Sub/a.csv"], "Sub/a.txt",
             "optcomb lower-cases the folder's name too: run it in Sub"),
            ({"Rec.sigmf-meta": json.dumps({"global": {
                "core:datatype": "ci8", "core:sample_rate": 2}}), "Rec.sigmf-data": b"\1\2"},
             ["Rec"], "rec.txt", "wrote rec.txt: 1 channel, 1 sample"),
        ]
        for files, argv, output, summary in cases:
            with self.subTest(argv=argv):
                folder = self.folder()
                for name, content in files.items():
                    os.makedirs(os.path.join(folder, os.path.dirname(name)), exist_ok=True)
                    write(os.path.join(folder, name),
                          content.encode() if isinstance(content, str) else content)
                status, stderr = Prep.call(argv, folder)
                self.assertEqual(status, 0, stderr)
                self.assertIn(summary, stderr)
                self.assertTrue(os.path.isfile(os.path.join(folder, output)))

    def test_replaces_an_earlier_output_with_ordinary_permissions(self):
        folder = self.folder()
        write(os.path.join(folder, "a.csv"), b"0,1,2\n1,3,4\n")
        write(os.path.join(folder, "a.txt"), b"old\n")
        umask = os.umask(0o022)
        self.addCleanup(os.umask, umask)
        status, stderr = Prep.call(["a.csv"], folder)
        self.assertEqual(status, 0, stderr)
        with open(os.path.join(folder, "a.txt"), "rb") as f:
            self.assertEqual(f.read(), b"0 1 2\n1 3 4\n")
        mode = stat.S_IMODE(os.stat(os.path.join(folder, "a.txt")).st_mode)
        self.assertEqual(mode, 0o644)
        self.assertEqual(sorted(os.listdir(folder)), ["a.csv", "a.txt"])

    def test_the_program_itself(self):
        # Run as the installed executable: its status and its one line on stderr.
        folder = self.folder()
        write(os.path.join(folder, "a.csv"), b"t,re,im\n0,1,2\n")
        done = run([PREP, "a.csv"], folder)
        self.assertEqual((done.returncode, done.stdout), (0, b""))
        self.assertEqual(done.stderr, b"optcomb-prep: wrote a.txt: 1 channel, 1 sample; "
                                      b"header line dropped\n")
        failed = run([PREP, "a.csv", "-o", "a.csv"], folder)
        self.assertEqual(failed.returncode, 1)
        usage = run([PREP], folder)
        self.assertEqual(usage.returncode, 2)
        self.assertIn(b"usage: optcomb-prep", usage.stderr)


if __name__ == "__main__":
    main()
