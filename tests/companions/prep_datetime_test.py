#!/usr/bin/python3
"""optcomb-prep on tables whose time stamps are dates and times (read with
pandas): the time stamps written as seconds from the first."""

import os

import numpy as np

from companion_case import FormCase, clean_from_arrays, main, text_rows, write

ROWS = text_rows(30, 2)
SINGLES = np.array([[np.float32(float(f)) for f in row[1:]] for row in ROWS])
STAMPS = [f"2027-01-02T10:00:{i // 8:02d}.{i % 8 * 125:03d}" for i in range(30)]
SECONDS = [i / 8 for i in range(30)]


class PrepDatetimeTest(FormCase):

    def test_forms(self):
        header = "time,re1,im1,re2,im2\n"
        cases = [
            ("ISO dates with a header", header + "".join(
                f"{s}," + ",".join(r[1:]) + "\n" for s, r in zip(STAMPS, ROWS)), ()),
            ("dates and times with a blank, after an index column", "".join(
                f"{i},{s.replace('T', ' ')}," + ",".join(r[1:]) + "\n"
                for i, (s, r) in enumerate(zip(STAMPS, ROWS))), ("index column dropped",)),
        ]
        for name, content, notes in cases:
            with self.subTest(name):
                folder = self.folder()
                write(os.path.join(folder, "cap.csv"), content.encode())
                self.check_form(folder, ["cap.csv"], clean_from_arrays(SECONDS, SINGLES),
                                ("time stamps: seconds from the first, 2027-01-02T10:00:00",)
                                + notes)

    def test_refusals(self):
        for name, content, message in [
                ("an odd number of columns after the time stamps",
                 "".join(f"{s},1,2,3\n" for s in STAMPS), "cap.csv: 3 columns after the time "
                                                          "stamps"),
                ("a time stamp that is no date", "".join(f"{s},1,2\n" for s in STAMPS[:3]) +
                 "2027-13-45T99:00:00,1,2\n", "cap.csv: a time stamp is no date and time")]:
            with self.subTest(name):
                folder = self.folder()
                write(os.path.join(folder, "cap.csv"), content.encode())
                self.check_refusal(folder, ["cap.csv"], 1, message)


if __name__ == "__main__":
    main()
