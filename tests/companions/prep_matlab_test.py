#!/usr/bin/python3
"""optcomb-prep on MATLAB files: v5 (scipy.io.loadmat) and v7.3 (HDF5, read
with h5py), the variable chosen by --var."""

import os

import h5py
import numpy as np
from scipy.io import savemat

from companion_case import (FormCase, clean_from_arrays, main, rate_times, reals_of,
                            tone_samples, write)

S3 = tone_samples(40, 3)
HEADER_73 = (b"MATLAB 7.3 MAT-file, Platform: GLNXA64, Created on: Sat Jan  2 10:00:00 2027 "
             b"HDF5 schema 1.00 .")


def mat73(path, variables):
    """A MATLAB v7.3 file: HDF5 after a 512-byte header, the arrays stored as
    MATLAB lays them out (column-major, so transposed in HDF5), complex
    numbers as fields real and imag."""
    with h5py.File(path, "w", userblock_size=512) as f:
        for name, array in variables.items():
            if np.iscomplexobj(array):
                stored = np.empty(array.T.shape, dtype=[("real", "<f4"), ("imag", "<f4")])
                stored["real"], stored["imag"] = array.T.real, array.T.imag
            else:
                stored = array.T
            f[name] = stored
    with open(path, "r+b") as f:
        f.write(HEADER_73)


class PrepMatlabTest(FormCase):

    def test_forms(self):
        cases = [
            ("v5, the only array", lambda p: savemat(p, {"iq": S3}), ["--rate", "8000"],
             ("MATLAB v5 variable iq complex64 40 x 3",)),
            ("v5, chosen by --var", lambda p: savemat(p, {"iq": S3, "fs": np.array([[8000.0]])}),
             ["--var", "iq", "--rate", "8000"], ()),
            ("v5, channels first", lambda p: savemat(p, {"iq": S3.T}),
             ["--rate", "8000", "--channels-first"], ("channels first",)),
            ("v7.3, chosen by --var", lambda p: mat73(p, {"iq": S3, "fs": np.array([[8000.0]])}),
             ["--var", "iq", "--rate", "8000"], ("MATLAB v7.3 variable iq complex64 40 x 3",)),
        ]
        for name, build, tail, notes in cases:
            with self.subTest(name):
                folder = self.folder()
                build(os.path.join(folder, "cap.mat"))
                self.check_form(folder, ["cap.mat", *tail],
                                clean_from_arrays(rate_times(40), reals_of(S3)), notes)

    def test_refusals(self):
        cases = [
            ("v5 of two arrays without --var",
             lambda p: savemat(p, {"iq": S3, "fs": np.array([[8000.0]])}), ["--rate", "1"],
             "cap.mat: 2 variables of numbers; choose one with --var (iq (40 x 3 complex64), "
             "fs (1 x 1 float64))"),
            ("v5, --var that names none", lambda p: savemat(p, {"iq": S3}),
             ["--var", "x", "--rate", "1"], "cap.mat: no variable x"),
            ("v5, a row of samples", lambda p: savemat(p, {"iq": S3[:, 0]}), ["--rate", "1"],
             "cap.mat:iq: 1 x 40: 1 sample of 40 channels"),
            ("v7.3 of two arrays without --var",
             lambda p: mat73(p, {"iq": S3, "fs": np.array([[8000.0]])}), ["--rate", "1"],
             "cap.mat: 2 variables of numbers; choose one with --var"),
            ("v5 cut short", lambda p: write(p, b"MATLAB 5.0 MAT-file" + b" " * 109 + b"\0\1IM"),
             ["--rate", "1"], "cap.mat: cannot read as a MATLAB file"),
            ("HDF5 that is no MATLAB file",
             lambda p: h5py.File(p, "w").close(), ["--rate", "1"],
             "cap.mat: an HDF5 file that is no MATLAB v7.3 file"),
        ]
        for name, build, tail, message in cases:
            with self.subTest(name):
                folder = self.folder()
                build(os.path.join(folder, "cap.mat"))
                self.check_refusal(folder, ["cap.mat", *tail], 1, message)


if __name__ == "__main__":
    main()
