#!/usr/bin/python3
"""optcomb-prep on NumPy .npz archives: the array chosen by --var."""

import os

import numpy as np

from companion_case import (FormCase, clean_from_arrays, main, rate_times, reals_of,
                            tone_samples)

S3 = tone_samples(40, 3)


class PrepNpzTest(FormCase):

    def test_forms(self):
        for name, save, tail in [
                ("the only array", lambda p: np.savez(p, iq=S3), ["--rate", "8000"]),
                ("chosen by --var, compressed",
                 lambda p: np.savez_compressed(p, iq=S3, t=np.arange(40.0)),
                 ["--var", "iq", "--rate", "8000"])]:
            with self.subTest(name):
                folder = self.folder()
                save(os.path.join(folder, "cap.npz"))
                self.check_form(folder, ["cap.npz", *tail],
                                clean_from_arrays(rate_times(40), reals_of(S3)),
                                (".npz array iq complex64 40 x 3",))

    def test_refusals(self):
        for name, save, tail, message in [
                ("two arrays without --var", lambda p: np.savez(p, iq=S3, t=np.arange(40.0)),
                 ["--rate", "1"], "cap.npz: 2 arrays of numbers; choose one with --var "
                                  "(iq (40 x 3 complex64), t (40 float64))"),
                ("--var that names none", lambda p: np.savez(p, iq=S3), ["--var", "x"],
                 "cap.npz: no array x (iq (40 x 3 complex64))"),
                ("channels first", lambda p: np.savez(p, iq=S3.T), ["--rate", "1"],
                 "cap.npz:iq: 3 x 40: 3 samples of 40 channels"),
                ("--channels", lambda p: np.savez(p, iq=S3), ["--channels", "3"],
                 "cap.npz: a NumPy .npz archive takes no --channels")]:
            with self.subTest(name):
                folder = self.folder()
                save(os.path.join(folder, "cap.npz"))
                self.check_refusal(folder, ["cap.npz", *tail], 2 if "--channels" in tail else 1,
                                   message)


if __name__ == "__main__":
    main()
