#!/usr/bin/python3
"""optcomb-prep on SigMF recordings: the data types and layouts it reads, and
the recordings it refuses (with the metadata's own words)."""

import hashlib
import json
import os

import numpy as np

from companion_case import (RATE, FormCase, clean_from_arrays, main, rate_times, reals_of,
                            tone_samples, write)

S3 = tone_samples(40, 3)
S1 = tone_samples(40, 1, seed=3)
S3_DOUBLE = S3.astype(np.complex128) * (1 + 3e-9) + 1e-12j
INT3 = np.round(reals_of(S3) * 2e5).astype(np.int16)
INT1 = np.round(reals_of(S1) * 2e5).astype(np.int16)
LFS = (b"version https://git-lfs.github.com/v1\n"
       b"oid sha256:4d7a214614ab2935c943f9e0ff69d22eadbb8f32b1258daaa5e2ca24d17e2393\n"
       b"size 12345\n")


def recording(folder, datatype, data, channels=1, extra=None, header=b"", trailing=b"",
              meta=None):
    """cap.sigmf-meta and cap.sigmf-data; EXTRA goes into the global object,
    or the first capture for its keys."""
    if meta is None:
        meta = {"global": {"core:datatype": datatype, "core:sample_rate": RATE,
                           "core:version": "1.0.0", "core:num_channels": channels},
                "captures": [{"core:sample_start": 0}], "annotations": []}
        for key, value in (extra or {}).items():
            (meta["captures"][0] if key in ("core:datetime", "core:header_bytes")
             else meta["global"])[key] = value
    write(os.path.join(folder, "cap.sigmf-meta"),
          meta if isinstance(meta, bytes) else
          meta.encode() if isinstance(meta, str) else json.dumps(meta).encode())
    raw = data if isinstance(data, bytes) else data.tobytes()
    write(os.path.join(folder, "cap.sigmf-data"), header + raw + trailing)


# name -> (datatype, data, channels, arguments, clean times, clean reals, recording keywords, notes)
FORMS = {
    "cf32_le, 1 channel": ("cf32_le", reals_of(S1), 1, ["cap.sigmf-meta"], rate_times(40),
                           reals_of(S1), {}, ()),
    "cf32_le, 3 channels": ("cf32_le", reals_of(S3), 3, ["cap.sigmf-meta"], rate_times(40),
                            reals_of(S3), {}, ()),
    "ci16_le, 1 channel, named by its data file": (
        "ci16_le", INT1, 1, ["cap.sigmf-data"], rate_times(40), INT1, {},
        ("ci16_le samples as raw integers",)),
    "ci16_le, 3 channels, with core:datetime": (
        "ci16_le", INT3, 3, ["cap.sigmf-meta"], rate_times(40), INT3,
        {"extra": {"core:datetime": "2026-12-24T10:00:00Z"}},
        ("core:datetime 2026-12-24T10:00:00Z not in the time stamps",)),
    "ci8 with header and trailing bytes and core:offset": (
        "ci8", (INT3 // 256).astype(np.int8), 3, ["cap", "--start", "0.5"],
        rate_times(40, 0.5, 1000), INT3 // 256,
        {"extra": {"core:header_bytes": 7, "core:trailing_bytes": 5, "core:offset": 1000},
         "header": b"HEADER!", "trailing": b"TRAIL"}, ()),
    "cf64_be, 2 channels": (
        "cf64_be", reals_of(S3_DOUBLE[:, :2]).astype(">f8"), 2, ["cap.sigmf-meta"],
        rate_times(40), reals_of(S3_DOUBLE[:, :2].astype(np.complex64)), {},
        ("rounded to single precision",)),
    "ci32_le, 1 channel": (
        "ci32_le", (INT1.astype(np.int32) * 40001).astype("<i4"), 1, ["cap.sigmf-meta"],
        rate_times(40), (INT1.astype(np.int32) * 40001).astype(np.float32), {}, ()),
    "cu8 with --offset 127.5": (
        "cu8", (INT1 // 512 + 128).astype(np.uint8), 1, ["cap", "--offset", "127.5"],
        rate_times(40), (INT1 // 512 + 128) - 127.5, {}, ("cu8 samples minus 127.5",)),
    "core:sha512 of the data": (
        "ci16_le", INT1, 1, ["cap"], rate_times(40), INT1,
        {"extra": {"core:sha512": hashlib.sha512(INT1.tobytes()).hexdigest()}}, ()),
}


def meta_with(**glob):
    meta = {"global": {"core:datatype": "ci16_le", "core:sample_rate": RATE,
                       "core:version": "1.0.0"}, "captures": [], "annotations": []}
    meta["global"].update(glob)
    return meta


# name, data (bytes), metadata (dict or text), arguments, status, what stderr holds
REFUSALS = [
    ("unsigned datatype without --offset", b"\0" * 16, meta_with(**{"core:datatype": "cu8"}),
     ["cap.sigmf-meta"], 1, 'cap.sigmf-meta: core:datatype "cu8" is not supported without '
     "--offset"),
    ("real datatype", b"\0" * 16, meta_with(**{"core:datatype": "rf32_le"}), ["cap"], 1,
     'cap.sigmf-meta: core:datatype "rf32_le" is not supported'),
    ("no rate", b"\0" * 16, {"global": {"core:datatype": "ci16_le"}}, ["cap.sigmf-data"], 1,
     "cap.sigmf-meta: no core:sample_rate: give the rate with --rate"),
    ("data not whole samples", b"\0" * 26, meta_with(**{"core:num_channels": 3}), ["cap"], 1,
     "cap.sigmf-data: 26 bytes do not fit the metadata"),
    ("data shorter than its trailing bytes", b"\0" * 8,
     meta_with(**{"core:trailing_bytes": 12}), ["cap"], 1,
     "cap.sigmf-data: 8 bytes do not fit the metadata"),
    # A pointer of a whole number of samples (66 of ci8) is not read as them.
    ("a Git LFS pointer for the data", LFS[:-1] + b"\n" * 10, meta_with(**{"core:datatype": "ci8"}),
     ["cap"], 1, "cap.sigmf-data: a Git LFS pointer to 12345 bytes, not the samples: fetch them "
     "with git lfs pull"),
    ("core:sha512 that differs", b"\1\2" * 8,
     meta_with(**{"core:sha512": hashlib.sha512(b"other").hexdigest()}), ["cap"], 1,
     "cap.sigmf-data: its SHA-512 differs from core:sha512 in cap.sigmf-meta"),
    ("core:sha512 of no text", b"\1\2" * 8, meta_with(**{"core:sha512": 5}), ["cap"], 1,
     "cap.sigmf-meta: core:sha512 must be a text of 128 hexadecimal digits"),
    ("core:sample_rate 1e-310", b"\1\2" * 8, meta_with(**{"core:sample_rate": 1e-310}), ["cap"],
     1, "cap.sigmf-data: the time stamp of sample 1, 0.0 + 1/1e-310 s, is not a finite number "
        "(core:sample_rate gives too few digits for the time stamps)"),
    ("core:offset 10^29", b"\1\2" * 8, meta_with(**{"core:offset": 10 ** 29}), ["cap"], 1,
     "cap.sigmf-data: the time stamp of sample 1, 0.0 + 100000000000000000000000000001/8000.0 s,"
     " is no later than the one before"),
    ("core:dataset that is a number", b"\1\2" * 8, meta_with(**{"core:dataset": 5}), ["cap"], 1,
     "cap.sigmf-meta: core:dataset must name the data file, not 5"),
    ("core:num_channels true", b"\1\2" * 8, meta_with(**{"core:num_channels": True}), ["cap"], 1,
     "cap.sigmf-meta: core:num_channels must be a whole number of at least 1, not True"),
    ("core:header_bytes of a text", b"\1\2" * 8,
     {"global": meta_with()["global"], "captures": [{"core:header_bytes": "7"}]}, ["cap"], 1,
     "cap.sigmf-meta: core:header_bytes must be a whole number, not '7'"),
    ("JSON nested 100000 deep", b"\1\2" * 8, "[" * 100000, ["cap"], 1,
     "cap.sigmf-meta: JSON nested too deeply to be SigMF metadata"),
    ("JSON that is a list", b"\1\2" * 8, "[1, 2]", ["cap"], 1,
     "cap.sigmf-meta: JSON list, not SigMF metadata"),
    ("not JSON", b"\1\2" * 8, "{global", ["cap"], 1, "cap.sigmf-meta: not JSON"),
    ("metadata of no UTF-8", b"\1\2" * 8, b'{"global": "\xff"}', ["cap"], 1,
     "cap.sigmf-meta: not UTF-8 text (byte 12): not SigMF metadata"),
    ("a metadata-only recording", b"", meta_with(**{"core:metadata_only": True}), ["cap"], 1,
     "cap.sigmf-meta: a metadata-only recording holds no samples"),
    ("-o names the data", b"\0" * 16, meta_with(), ["cap", "-o", "cap.sigmf-data"], 1,
     "cap.sigmf-data: would overwrite the input"),
    ("--channels for a recording", b"\0" * 16, meta_with(), ["cap", "--channels", "2"], 2,
     "cap: a SigMF recording takes no --channels"),
]


class PrepSigmfTest(FormCase):

    def test_forms(self):
        for name, (datatype, data, channels, argv, times, reals, keywords, notes) in FORMS.items():
            with self.subTest(name):
                folder = self.folder()
                recording(folder, datatype, data, channels, **keywords)
                self.check_form(folder, argv, clean_from_arrays(times, reals), notes)

    def test_refusals(self):
        for name, data, meta, argv, status, message in REFUSALS:
            with self.subTest(name):
                folder = self.folder()
                recording(folder, None, data, meta=meta)
                self.check_refusal(folder, argv, status, message)

    def test_without_its_data_file(self):
        folder = self.folder()
        write(os.path.join(folder, "cap.sigmf-meta"), json.dumps(meta_with()).encode())
        self.check_refusal(folder, ["cap"], 1, "cap.sigmf-data: cannot open")


if __name__ == "__main__":
    main()
