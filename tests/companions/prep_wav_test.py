#!/usr/bin/python3
"""optcomb-prep on WAV files of I/Q pairs (left I, right Q), read by
scipy.io.wavfile: the sample types and the refusals."""

import os
import struct

import numpy as np
from scipy.io import wavfile

from companion_case import FormCase, clean_from_arrays, main, rate_times, reals_of, tone_samples

S2 = tone_samples(50, 2)
INT = np.round(reals_of(S2) * 2e5).astype("<i2")


def extensible(path, data, rate):
    """A WAVE_FORMAT_EXTENSIBLE file of int16 samples, as SDR programs of
    more than two channels write it."""
    channels = data.shape[1]
    block = 2 * channels
    fmt = struct.pack("<HHIIHHHHIH14s", 0xFFFE, channels, rate, rate * block, block, 16, 22, 16,
                      0, 1, b"\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71")
    body = data.astype("<i2").tobytes()
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(body)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(body)) + body)


class PrepWavTest(FormCase):

    def test_forms(self):
        cases = [
            ("int16, 2 WAV channels", lambda p: wavfile.write(p, 8000, INT[:, :2]), INT[:, :2],
             ("WAV of 2 channels int16 at 8000 Hz, read as I, Q of 1 channel",), []),
            ("float32, 4 WAV channels", lambda p: wavfile.write(p, 8000, reals_of(S2)),
             reals_of(S2), ("read as I, Q of 2 channels",), []),
            ("8-bit, its zero at 128", lambda p: wavfile.write(
                p, 8000, (INT[:, :2] // 256 + 128).astype(np.uint8)),
             (INT[:, :2] // 256 + 128) - 128.0, ("8-bit samples minus 128.0",), []),
            ("extensible, 4 channels, with --start", lambda p: extensible(p, INT, 8000), INT,
             ("read as I, Q of 2 channels",), ["--start", "2.5"]),
        ]
        for name, build, reals, notes, tail in cases:
            with self.subTest(name):
                folder = self.folder()
                build(os.path.join(folder, "cap.wav"))
                start = 2.5 if tail else 0.0
                self.check_form(folder, ["cap.wav", *tail],
                                clean_from_arrays(rate_times(50, start), reals), notes)

    def test_refusals(self):
        cases = [
            ("one WAV channel", lambda p: wavfile.write(p, 8000, INT[:, 0]), [], 1,
             "cap.wav: a WAV file of 1 channel: I/Q samples take two WAV channels each"),
            ("a cut header", lambda p: open(p, "wb").write(b"RIFF\x10\0\0\0WAVEfmt "), [], 1,
             "cap.wav: not a WAV file that can be read"),
            ("--rate for a WAV file", lambda p: wavfile.write(p, 8000, INT[:, :2]),
             ["--rate", "5"], 2, "cap.wav: a WAV file takes no --rate (it takes --start)"),
        ]
        for name, build, tail, status, message in cases:
            with self.subTest(name):
                folder = self.folder()
                build(os.path.join(folder, "cap.wav"))
                self.check_refusal(folder, ["cap.wav", *tail], status, message)


if __name__ == "__main__":
    main()
