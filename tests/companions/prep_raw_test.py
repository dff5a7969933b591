#!/usr/bin/python3
"""optcomb-prep on raw interleaved I/Q files (as SDR programs write them):
the types (as text with --text), several files as channels, the names that
say the type, and the recording written beside a file by default."""

import os

import numpy as np

from companion_case import (FormCase, Prep, clean_from_arrays, main, rate_times, reals_of,
                            tone_samples, write)

S2 = tone_samples(50, 2)
INT2 = np.round(reals_of(S2) * 2e5).astype("<i2")
RTL = np.random.default_rng(7).integers(0, 256, (50, 2), dtype=np.uint8)


class PrepRawTest(FormCase):

    def test_forms(self):
        # name, files (name -> bytes), arguments, clean reals, notes
        cases = [
            ("cf32 of 2 channels", {"cap.iq": reals_of(S2).astype("<f4").tobytes()},
             ["cap.iq", "--format", "cf32", "--channels", "2", "--rate", "8000"], reals_of(S2),
             ("raw interleaved samples", "--format cf32")),
            ("cf64, rounded", {"cap.iq": reals_of(S2.astype(np.complex128) * (1 + 3e-9)).tobytes()},
             ["cap.iq", "--format", "cf64", "--channels", "2", "--rate", "8000"],
             reals_of((S2.astype(np.complex128) * (1 + 3e-9)).astype(np.complex64)),
             ("samples rounded to single precision",)),
            ("ci16 by the name .cs16", {"cap.cs16": INT2[:, :2].tobytes()},
             ["cap.cs16", "--rate", "8000"], INT2[:, :2], ("ci16 from the name .cs16",)),
            ("ci8", {"cap.raw": (INT2 // 256).astype("i1").tobytes()},
             ["cap.raw", "--format", "ci8", "--channels", "2", "--rate", "8000"], INT2 // 256, ()),
            # rtl_sdr's bytes: the zero at 127.5 taken off, and said.
            ("cu8 by the name .cu8", {"cap.cu8": RTL.tobytes()}, ["cap.cu8", "--rate", "8000"],
             RTL - 127.5, ("cu8 from the name .cu8", "cu8 samples minus 127.5")),
            ("cu8 with another --offset", {"cap.bin": RTL.tobytes()},
             ["cap.bin", "--format", "cu8", "--offset", "128", "--rate", "8000"], RTL - 128.0,
             ("cu8 samples minus 128.0",)),
            ("one file an antenna", {"cap-0.cfile": reals_of(S2[:, :1]).astype("<f4").tobytes(),
                                     "cap-1.cfile": reals_of(S2[:, 1:]).astype("<f4").tobytes()},
             ["cap-0.cfile", "cap-1.cfile", "--rate", "8000", "-o", "cap.txt"], reals_of(S2),
             ("2 files of 1 channel side by side",)),
        ]
        for name, files, argv, reals, notes in cases:
            with self.subTest(name):
                folder = self.folder()
                for file_name, data in files.items():
                    write(os.path.join(folder, file_name), data)
                self.check_form(folder, [*argv, "--text"],
                                clean_from_arrays(rate_times(len(reals)), reals), notes)

    def test_refusals(self):
        data = reals_of(S2).astype("<f4").tobytes()
        cases = [
            ("no rate", {"cap.cfile": data}, ["cap.cfile"], 1,
             "cap.cfile: raw samples have no rate: give --rate"),
            ("no whole samples", {"cap.cfile": data[:-4]}, ["cap.cfile", "--rate", "1"], 1,
             "cap.cfile: 796 bytes are no whole number of samples of 1 channel of cf32 (8 bytes "
             "each)"),
            ("no samples", {"cap.cfile": b""}, ["cap.cfile", "--rate", "1"], 1,
             "cap.cfile: 0 bytes are no whole number of samples"),
            ("files of other lengths", {"a.cfile": data, "b.cfile": data[:-8]},
             ["a.cfile", "b.cfile", "--rate", "1"], 1,
             "b.cfile: 99 samples, but 100 in a.cfile"),
            ("a .npy given --format: its header is no samples", {}, ["cap.npy", "--format", "cf32",
                                                                     "--rate", "1"], 2,
             "cap.npy: a NumPy .npy array takes no --format"),
            ("several files of another form", {"a.csv": b"0,1,2\n", "b.csv": b"0,1,2\n"},
             ["a.csv", "b.csv"], 2, "b.csv: several inputs are read as the channels of raw files "
                                    "only (--format); a.csv is a text table"),
            ("a Git LFS pointer", {"cap.cfile": b"version https://git-lfs.github.com/v1\n"
                                                b"oid sha256:" + b"1" * 64 + b"\nsize 8\n"},
             ["cap.cfile", "--rate", "1"], 1, "cap.cfile: a Git LFS pointer to 8 bytes"),
            ("--var for raw samples", {"cap.cfile": data}, ["cap.cfile", "--var", "x", "--rate",
                                                            "1"], 2,
             "cap.cfile: a raw interleaved file takes no --var"),
            ("--rate 1e-310", {"cap.cfile": data}, ["cap.cfile", "--rate", "1e-310"], 1,
             "cap.cfile: the time stamp of sample 1, 0.0 + 1/1e-310 s, is not a finite number"),
        ]
        # Each for the recording (the default) and for the text copy.
        for name, files, argv, status, message in cases:
            for mode in ([], ["--text"]):
                with self.subTest(name, mode=mode):
                    folder = self.folder()
                    for file_name, content in files.items():
                        write(os.path.join(folder, file_name), content)
                    if argv[0] == "cap.npy":
                        np.save(os.path.join(folder, "cap.npy"), S2)
                    self.check_refusal(folder, [*argv, *mode], status, message)

    def test_recording_beside_the_file(self):
        # The default and --sigmf: the file's bytes as they lie, read back as
        # the same text.
        for flag in ([], ["--sigmf"]):
            with self.subTest(flag=flag):
                folder = self.folder()
                write(os.path.join(folder, "Cap.cs16"), INT2.tobytes())
                args = ["--channels", "2", "--rate", "8000"]
                stderr = self.check_prepared(folder, ["Cap.cs16", *args, *flag],
                                             output="cap.sigmf-meta")
                self.assertIn("a recording of its ci16_le samples as they lie (0 header bytes), "
                              "no copy", stderr)
                self.check_prepared(folder, ["Cap.cs16", *args, "-o", "direct.txt"],
                                    output="direct.txt")
                self.check_prepared(folder, ["cap.sigmf-meta", "-o", "back.txt"],
                                    output="back.txt")
                with open(os.path.join(folder, "direct.txt"), "rb") as a, \
                        open(os.path.join(folder, "back.txt"), "rb") as b:
                    self.assertEqual(a.read(), b.read())
        for argv, message in [
                (["Cap.cs16", "Cap.cs16", "--rate", "1", "--sigmf", "-o", "x.sigmf-meta"],
                 "one recording describes one data file"),
                (["Cap.cs16", "--format", "cu8", "--rate", "1", "--sigmf"],
                 "cu8 samples less an offset have no SigMF type"),
                (["Cap.cs16", "--rate", "1", "--sigmf", "--text"], "not allowed with argument")]:
            with self.subTest(argv=argv):
                status, stderr = Prep.call(argv, folder)
                self.assertIn(status, (1, 2))
                self.assertIn(message, stderr)

    def test_a_text_copy_where_no_recording_fits(self):
        # By default: the text that --text writes, and the reason said.
        halves = {"a.cs16": INT2[:, :2].tobytes(), "b.cs16": INT2[:, 2:].tobytes()}
        for name, files, argv, output, note in [
                ("several files", halves, ["a.cs16", "b.cs16", "--rate", "8000"], "a.txt",
                 "written as text: one recording describes one data file"),
                ("cu8", {"cap.cu8": RTL.tobytes()}, ["cap.cu8", "--rate", "8000"], "cap.txt",
                 "written as text: cu8 samples less an offset have no SigMF type"),
                ("--start", {"cap.cs16": INT2.tobytes()},
                 ["cap.cs16", "--rate", "8000", "--start", "2"], "cap.txt",
                 "written as text: --start has no place in a recording")]:
            with self.subTest(name):
                folder = self.folder()
                for file_name, content in files.items():
                    write(os.path.join(folder, file_name), content)
                self.check_prepared(folder, argv, notes=(note,), output=output)
                with open(os.path.join(folder, output), "rb") as f:
                    by_default = f.read()
                self.check_prepared(folder, [*argv, "--text"], output=output)
                with open(os.path.join(folder, output), "rb") as f:
                    self.assertEqual(f.read(), by_default)
                self.assertEqual(sorted(os.listdir(folder)), sorted([*files, output]))


if __name__ == "__main__":
    main()
