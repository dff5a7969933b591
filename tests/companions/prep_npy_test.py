#!/usr/bin/python3
"""optcomb-prep on NumPy .npy arrays: the layouts it reads (as text with
--text), the ones it refuses (unsigned samples without --offset, arrays of
channels first, time stamps without digits left), and the recording written
beside the array by default."""

import os

import numpy as np

from companion_case import (FormCase, Prep, clean_from_arrays, main, rate_times, reals_of,
                            tone_samples)

S3 = tone_samples(40, 3)
# Doubles that are no singles, so that rounding them shows.
S3_DOUBLE = S3.astype(np.complex128) * (1 + 3e-9) + 1e-12j
RTL = np.random.default_rng(5).integers(0, 256, (60, 2), dtype=np.uint8)


# name -> (array, arguments after the file, clean time stamps, clean reals, notes)
FORMS = {
    "complex64 N x 3": (S3, ["--rate", "8000"], rate_times(40), reals_of(S3),
                        (".npy complex64 40 x 3",)),
    "complex128 of one channel, 1-D, with --start": (
        S3_DOUBLE[:, 0], ["--rate", "8000", "--start", "0.25"], rate_times(40, 0.25),
        reals_of(S3_DOUBLE[:, :1].astype(np.complex64)), ("samples rounded to single precision",)),
    "real float32 N x 6 with --rate": (
        reals_of(S3), ["--rate", "8000"], rate_times(40), reals_of(S3), ()),
    "real float64 N x 7 with a time column": (
        np.column_stack([np.arange(40) * 1e-3 + 0.1, reals_of(S3_DOUBLE)]), [],
        list(np.arange(40) * 1e-3 + 0.1), reals_of(S3_DOUBLE.astype(np.complex64)),
        ("time stamps from the first column", "samples rounded to single precision")),
    # rtl_sdr's unsigned bytes: their zero at 127.5.
    "uint8 pairs with --offset 127.5": (
        RTL, ["--rate", "8000", "--offset", "127.5"], rate_times(60),
        RTL.astype(np.float64) - 127.5, ("uint8 samples minus 127.5",)),
    "channels first (3 x 40) with --channels-first": (
        np.ascontiguousarray(S3.T), ["--rate", "8000", "--channels-first"], rate_times(40),
        reals_of(S3), ("channels first: 3 x 40 read as 40 x 3",)),
    "column-major complex N x 3": (
        np.asfortranarray(S3), ["--rate", "8000"], rate_times(40), reals_of(S3),
        ("column-major",)),
}

REFUSALS = [
    # An 8-bit receiver's offset would be read as a signal.
    ("uint8 without --offset", RTL, ["--rate", "8000"], 1,
     "cap.npy: uint8 samples are unsigned: their zero lies at an offset (127.5 for an 8-bit "
     "receiver's), which would be read as a signal; give it with --offset"),
    ("uint16 without --offset", RTL.astype(np.uint16), ["--rate", "8000"], 1,
     "cap.npy: uint16 samples are unsigned"),
    ("channels first without --channels-first", np.ascontiguousarray(S3.T),
     ["--rate", "8000"], 1,
     "cap.npy: 3 x 40: 3 samples of 40 channels, no more samples than channels; an array "
     "of channels first (channels x samples, as multi-channel receivers return them) needs "
     "--channels-first"),
    ("4 x 300 complex", np.zeros((4, 300), np.complex64), ["--rate", "8000"], 1,
     "needs --channels-first"),
    ("real channels first", np.zeros((6, 300), np.float32), ["--rate", "8000"], 1,
     "cap.npy: 6 x 300: 6 samples of 150 channels"),
    ("a complex array of no channels", np.zeros((5, 0), np.complex64), ["--rate", "8000"], 1,
     "cap.npy: 5 x 0: no channels"),
    ("a complex array of no samples", np.zeros((0, 3), np.complex64), ["--rate", "8000"], 1,
     "cap.npy: no samples"),
    ("an empty 1-D complex array", np.zeros(0, np.complex64), ["--rate", "8000"], 1,
     "cap.npy: no samples"),
    ("--rate 1e-310", S3, ["--rate", "1e-310"], 1,
     "cap.npy: the time stamp of sample 1, 0.0 + 1/1e-310 s, is not a finite number"),
    ("--start so large that the time stamps do not grow", S3,
     ["--rate", "8000", "--start", "1e30"], 1,
     "cap.npy: the time stamp of sample 1, 1e+30 + 1/8000.0 s, is no later than the one "
     "before"),
    ("complex without --rate", np.zeros((4, 2), np.complex64), [], 1,
     "cap.npy: complex samples have no time stamps: give --rate"),
    # The values of the samples are read in a text copy only: a recording
    # leaves them to optcomb as they lie.
    ("a nan sample", np.array([[0, 1, 2], [1, 2, np.nan], [2, 1, 1]]), [], 1,
     "cap.npy: sample 1: channel 1 imaginary part not a finite number"),
    ("a nan complex sample", np.array([1 + 1j, complex(1, np.nan), 0j], np.complex64),
     ["--rate", "10", "--text"], 1,
     "cap.npy: sample 1: channel 1 imaginary part not a finite number"),
    ("complex128 beyond the singles", np.array([1 + 1j, 1e39 + 0j, 0j]),
     ["--rate", "10", "--text"], 1,
     "cap.npy: sample 1: channel 1 real part out of the single precision range"),
    ("three dimensions", np.zeros((2, 2, 2), np.complex64), ["--rate", "1"], 1,
     "cap.npy: a complex array must be N x M"),
    ("strings", np.array([["a", "b"]] * 4), ["--rate", "1"], 1,
     "cap.npy: samples of type <U1 are not numbers"),
    ("--channels for an array", S3, ["--rate", "8000", "--channels", "3"], 2,
     "cap.npy: a NumPy .npy array takes no --channels (it takes --rate, --start, --offset, "
     "--channels-first, --sigmf)"),
    ("--format for an array", S3, ["--rate", "8000", "--format", "cf32"], 2,
     "cap.npy: a NumPy .npy array takes no --format"),
]


class PrepNpyTest(FormCase):

    def test_forms(self):
        for name, (array, tail, times, reals, notes) in FORMS.items():
            with self.subTest(name):
                folder = self.folder()
                np.save(os.path.join(folder, "cap.npy"), array)
                self.check_form(folder, ["cap.npy", *tail, "--text"],
                                clean_from_arrays(times, reals), notes)

    def test_refusals(self):
        # Each refusal holds for the recording (the default) and for the text
        # copy; those of the samples' values are the text copy's alone.
        for name, array, tail, status, message in REFUSALS:
            for mode in ([[]] if "--text" in tail else [[], ["--text"]]):
                with self.subTest(name, mode=mode):
                    folder = self.folder()
                    np.save(os.path.join(folder, "cap.npy"), array)
                    self.check_refusal(folder, ["cap.npy", *tail, *mode], status, message)

    def test_a_recording_leaves_the_values_to_optcomb(self):
        # Not read, so not refused: optcomb reads them as they lie.
        for name, array, _, _, _ in REFUSALS:
            if name in ("a nan complex sample", "complex128 beyond the singles"):
                with self.subTest(name):
                    folder = self.folder()
                    np.save(os.path.join(folder, "cap.npy"), array)
                    self.check_prepared(folder, ["cap.npy", "--rate", "10"],
                                        notes=("no copy",), output="cap.sigmf-meta")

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
        status, stderr = Prep.call(["cap.npy", "--rate", "3", "--text"], folder)
        self.assertEqual(status, 0, stderr)
        with open(os.path.join(folder, "cap.txt")) as f:
            fields = [line.split() for line in f]
        texts = np.array([row[1:] for row in fields])
        back = texts.astype(np.float64).astype(np.float32)
        self.assertTrue(np.array_equal(back.view(np.uint32), singles.view(np.uint32)))
        # Time stamps come back as the same doubles i / 3.
        self.assertEqual([float(row[0]) for row in fields], [i / 3 for i in range(len(fields))])
        self.assertTrue(all("." in row[0] or "e" in row[0] for row in fields))


class PrepNpyRecordingTest(FormCase):
    """A .sigmf-meta beside the array instead of a text copy (the default;
    --sigmf refuses a layout that has none).  Read back by optcomb-prep, the
    recording must give the text that the array gives."""

    def check_round_trip(self, array, tail=(), meta="cap.sigmf-meta"):
        folder = self.folder()
        np.save(os.path.join(folder, "Cap.npy"), array)
        args = ["--rate", "8000", *tail]
        stderr = self.check_prepared(folder, ["Cap.npy", *args, "--sigmf"], output=meta)
        self.assertIn("no copy", stderr)
        self.check_prepared(folder, ["Cap.npy", *args, "-o", "direct.txt"], output="direct.txt")
        self.check_prepared(folder, [meta, "-o", "back.txt"], output="back.txt")
        with open(os.path.join(folder, "direct.txt"), "rb") as a, \
                open(os.path.join(folder, "back.txt"), "rb") as b:
            self.assertEqual(a.read(), b.read())
        return folder

    def test_layouts_that_a_recording_describes(self):
        for name, array in [("complex64", S3), ("complex128 big-endian", S3_DOUBLE.astype(">c16")),
                            ("int16 pairs", (reals_of(S3) * 1e5).astype(np.int16)),
                            ("int8 pairs", (reals_of(S3) * 5e3).astype(np.int8)),
                            ("float32 pairs, one channel", reals_of(S3[:, :1])),
                            ("complex64 of one channel, 1-D", S3[:, 0])]:
            with self.subTest(name):
                self.check_round_trip(array)

    def test_the_metadata(self):
        import json
        folder = self.check_round_trip(S3)
        with open(os.path.join(folder, "cap.sigmf-meta")) as f:
            meta = json.load(f)
        header = np.load(os.path.join(folder, "Cap.npy"), mmap_mode="r").offset
        self.assertEqual(meta["global"]["core:dataset"], "Cap.npy")
        self.assertEqual(meta["global"]["core:datatype"], "cf32_le")
        self.assertEqual(meta["global"]["core:num_channels"], 3)
        self.assertEqual(meta["captures"][0]["core:header_bytes"], header)
        # The array itself is left as it was.
        self.assertEqual(np.load(os.path.join(folder, "Cap.npy")).tobytes(), S3.tobytes())

    def test_recordings_by_default(self):
        # A recording wherever the layout allows one; a text copy where it
        # does not (said on the summary line, the text that --text writes),
        # and with --text or -o naming a text file.
        timed = np.column_stack([np.arange(40.0), reals_of(S3)])
        for name, array, tail, output, note in [
                ("a recording", S3, ["--rate", "8000"], "cap.sigmf-meta", "no copy"),
                ("real pairs", reals_of(S3), ["--rate", "8000"], "cap.sigmf-meta", "no copy"),
                ("--text", S3, ["--rate", "8000", "--text"], "cap.txt", "3 channels"),
                ("-o a text file", S3, ["--rate", "8000", "-o", "x.txt"], "x.txt", "3 channels"),
                ("a time column", timed, [], "cap.txt",
                 "written as text: a time stamp column has no place in a recording"),
                ("--start", S3, ["--rate", "8000", "--start", "1"], "cap.txt",
                 "written as text: --start has no place in a recording"),
                ("column-major", np.asfortranarray(S3), ["--rate", "8000"], "cap.txt",
                 "written as text: a column-major array does not hold its samples interleaved"),
                ("channels first", np.ascontiguousarray(S3.T),
                 ["--rate", "8000", "--channels-first"], "cap.txt",
                 "written as text: an array of channels first does not hold its samples "
                 "interleaved"),
                ("unsigned", RTL, ["--rate", "8000", "--offset", "127.5"], "cap.txt",
                 "written as text: uint8 samples have no SigMF type"),
                # optcomb takes such a rate in text only.
                ("a rate above the inverse of the smallest normal double", S3,
                 ["--rate", "1e308"], "cap.txt",
                 "written as text: a rate of 1e+308 Hz steps the time stamps by less than "
                 "the smallest normal double")]:
            with self.subTest(name):
                folder = self.folder()
                np.save(os.path.join(folder, "cap.npy"), array)
                stderr = self.check_prepared(folder, ["cap.npy", *tail], output=output)
                self.assertIn(note, stderr)
                self.assertEqual(sorted(os.listdir(folder)), sorted(["cap.npy", output]))
                if "written as text" in note:
                    with open(os.path.join(folder, output), "rb") as f:
                        by_default = f.read()
                    self.check_prepared(folder, ["cap.npy", *tail, "--text"])
                    with open(os.path.join(folder, output), "rb") as f:
                        self.assertEqual(f.read(), by_default)

    def test_layouts_that_need_a_text_copy(self):
        cases = [
            ("a time column", np.column_stack([np.arange(40.0), reals_of(S3)]), [],
             "a time stamp column has no place in a recording"),
            ("column-major", np.asfortranarray(S3), ["--rate", "8000"],
             "a column-major array does not hold its samples interleaved"),
            ("channels first", np.ascontiguousarray(S3.T), ["--rate", "8000", "--channels-first"],
             "an array of channels first does not hold its samples interleaved"),
            ("unsigned", RTL, ["--rate", "8000", "--offset", "127.5"],
             "uint8 samples have no SigMF type"),
            ("--start", S3, ["--rate", "8000", "--start", "1"],
             "--start has no place in a recording's metadata"),
            ("a folder of its own", S3, ["--rate", "8000", "-o", "sub/cap.sigmf-meta"],
             "a recording's metadata must lie in the folder of its data"),
            ("a rate above the inverse of the smallest normal double", S3, ["--rate", "1e308"],
             "cap.npy: a rate of 1e+308 Hz steps the time stamps by less than the smallest "
             "normal double, which optcomb takes in a text copy only; drop --sigmf for a "
             "text copy"),
        ]
        for name, array, tail, message in cases:
            with self.subTest(name):
                folder = self.folder()
                os.mkdir(os.path.join(folder, "sub"))
                np.save(os.path.join(folder, "cap.npy"), array)
                status, stderr = Prep.call(["cap.npy", *tail, "--sigmf"], folder)
                self.assertIn(status, (1, 2), stderr)
                self.assertIn(message, stderr)
                self.assertEqual(sorted(os.listdir(folder)), ["cap.npy", "sub"])


if __name__ == "__main__":
    main()
