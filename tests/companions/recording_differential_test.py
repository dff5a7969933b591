"""optcomb on a SigMF recording against optcomb on the text that optcomb-prep
makes of it: the same report byte for byte (but for the names in the first
and the "writing" line), over every datatype, 1, 2, 3 and 5 channels, with
and without a frequency shift, and a result whose samples and time stamps
are those of the text result.  Likewise the recording that optcomb-prep
writes beside a .npy or raw file against its text copy."""

import os
import sys
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from companion_case import Prep, run_optcomb, write  # noqa: E402
from sigmf_fixtures import collection_bytes, meta_bytes  # noqa: E402

DATATYPES = ["cf32_le", "cf32_be", "cf64_le", "cf64_be", "ci32_le", "ci32_be",
             "ci16_le", "ci16_be", "ci8"]
SAMPLES = 3000
RATE = 8000.0


def recording_parts(datatype, channels, seed):
    """N x 2M parts of the datatype: a tone at -1500 Hz per channel plus
    noise, integers scaled to their range."""
    rng = np.random.default_rng(seed)
    t = np.arange(SAMPLES) / RATE
    parts = np.empty((SAMPLES, 2 * channels))
    for j in range(channels):
        tone = (0.5 / (j + 1)) * np.exp(1j * (-2 * np.pi * 1500 * t + 0.7 * j))
        x = tone + (rng.normal(0, 0.2, SAMPLES) + 1j * rng.normal(0, 0.2, SAMPLES))
        parts[:, 2 * j], parts[:, 2 * j + 1] = x.real, x.imag
    kind, bits = datatype[1], int(datatype[2:].split("_")[0])
    order = ">" if datatype.endswith("_be") else "<"
    if kind == "f":
        return parts.astype(f"{order}f{bits // 8}")
    scale = {8: 100.0, 16: 20000.0, 32: 1.5e9}[bits]
    return np.round(parts * scale).astype(f"{order}i{bits // 8}")


def report_lines(report, name):
    """The report's lines with the input's and the result's names set aside."""
    lines = report.decode().split("\r\n")
    first = lines[0].split(" ")
    assert first[1] == name, (first, name)
    first[1] = "NAME"
    lines[0] = " ".join(first)
    return ["writing NAME" if line.startswith("writing ") else line for line in lines]


class AgainstText(unittest.TestCase):
    def folder(self):
        import tempfile
        holder = tempfile.TemporaryDirectory(prefix="optcomb_differential_")
        self.addCleanup(holder.cleanup)
        return holder.name

    def prep(self, folder, argv, output):
        status, stderr = Prep.call(argv, folder)
        self.assertEqual(status, 0, stderr)
        self.assertIn(f"wrote {output}: ", stderr)

    def assert_same_run(self, folder, recording, text_name, args, result_base):
        from_text = run_optcomb(folder, text_name, *args)
        direct = run_optcomb(folder, recording, *args)
        self.assertEqual(from_text.returncode, 0, from_text.stderr)
        self.assertEqual(direct.returncode, 0, direct.stderr)
        self.assertEqual(direct.stderr, b"")
        self.assertEqual(report_lines(direct.stdout, recording),
                         report_lines(from_text.stdout, text_name))
        # The result: cf32_le samples whose texts are those of the text result's
        # lines, at the same time stamps.
        with open(os.path.join(folder, text_name[:-len(".txt")] + "_out.txt")) as f:
            rows = [line.split() for line in f.read().splitlines() if line]
        samples = np.fromfile(os.path.join(folder, result_base + ".sigmf-data"), dtype="<f4")
        self.assertEqual(samples.size, 2 * len(rows))
        pairs = samples.reshape(-1, 2)
        for i in range(0, len(rows), 97):
            self.assertEqual(["%.7g" % float(v) for v in pairs[i]],
                             ["%.7g" % float(v) for v in map(np.float32, rows[i][1:])])


class RecordingAgainstTextTest(AgainstText):
    def compare(self, folder, recording, text_name, args, result_base):
        self.prep(folder, [recording], text_name)
        self.assert_same_run(folder, recording, text_name, args, result_base)

    def test_every_datatype_and_channel_count(self):
        for datatype in DATATYPES:
            for channels in (1, 2, 3, 5):
                for args in ((), ("fc=1500",)):
                    with self.subTest(datatype=datatype, channels=channels, args=args):
                        folder = self.folder()
                        parts = recording_parts(datatype, channels, channels * 31 + len(args))
                        write(os.path.join(folder, "rec.sigmf-data"), parts.tobytes())
                        write(os.path.join(folder, "rec.sigmf-meta"),
                              meta_bytes(datatype, channels, RATE, **{"core:offset": 16000}))
                        self.compare(folder, "rec.sigmf-meta", "rec.txt", args, "rec_out")

    def test_a_collection_of_two_recordings(self):
        folder = self.folder()
        first = recording_parts("ci16_le", 2, 5)
        second = recording_parts("cf32_be", 1, 6)
        write(os.path.join(folder, "a.sigmf-data"), first.tobytes())
        write(os.path.join(folder, "a.sigmf-meta"), meta_bytes("ci16_le", 2, RATE))
        write(os.path.join(folder, "b.sigmf-data"), second.tobytes())
        write(os.path.join(folder, "b.sigmf-meta"), meta_bytes("cf32_be", 1, RATE))
        write(os.path.join(folder, "pair.sigmf-collection"),
              collection_bytes([("a", None), ("b", None)]))
        self.compare(folder, "pair.sigmf-collection", "pair.txt", ("fc=1500",), "pair_out")


class PreparedRecordingAgainstTextTest(AgainstText):
    """optcomb-prep's default on a binary input whose bytes are samples of a
    SigMF type (a recording beside it), read by optcomb, against its text
    copy (--text)."""

    def test_npy_and_raw_inputs(self):
        pairs = recording_parts("cf32_le", 3, 1)
        # name, the input's name and bytes (or array), optcomb-prep's arguments
        cases = [
            ("complex64 .npy", "Cap.npy", pairs.view(np.complex64), ["--rate", "8000"]),
            ("complex128 .npy, one channel, 1-D", "cap.npy",
             recording_parts("cf64_le", 1, 2).view(np.complex128)[:, 0], ["--rate", "8000"]),
            ("float32 re, im pairs .npy", "cap.npy", pairs, ["--rate", "8000"]),
            ("int16 re, im pairs .npy", "cap.npy", recording_parts("ci16_le", 2, 3),
             ["--rate", "8000"]),
            ("raw cf32 of 2 channels", "Cap.cf32", recording_parts("cf32_le", 2, 4).tobytes(),
             ["--channels", "2", "--rate", "8000"]),
            ("raw ci16 by --format", "cap.iq", recording_parts("ci16_le", 3, 5).tobytes(),
             ["--format", "ci16", "--channels", "3", "--rate", "8000"]),
        ]
        for name, input_name, content, tail in cases:
            for args in ((), ("fc=1500",)):
                with self.subTest(name, args=args):
                    folder = self.folder()
                    if isinstance(content, bytes):
                        write(os.path.join(folder, input_name), content)
                    else:
                        np.save(os.path.join(folder, input_name), content)
                    self.prep(folder, [input_name, *tail], "cap.sigmf-meta")
                    self.prep(folder, [input_name, *tail, "--text"], "cap.txt")
                    self.assert_same_run(folder, "cap.sigmf-meta", "cap.txt", args, "cap_out")


if __name__ == "__main__":
    unittest.main()
