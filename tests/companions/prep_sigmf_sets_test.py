#!/usr/bin/python3
"""optcomb-prep on SigMF archives (a tar file of recordings) and collections
(recordings of one capture, a few channels each): the recordings side by side
as channels, or one chosen with --var."""

import hashlib
import io
import json
import os
import tarfile

import numpy as np

from companion_case import (RATE, FormCase, clean_from_arrays, main, rate_times, reals_of,
                            tone_samples, write)

S3 = tone_samples(40, 3)
INT3 = np.round(reals_of(S3) * 2e5).astype(np.int16)


def meta_bytes(datatype="ci16_le", channels=1, rate=RATE, **glob):
    meta = {"global": {"core:datatype": datatype, "core:sample_rate": rate,
                       "core:version": "1.2.0", "core:num_channels": channels, **glob},
            "captures": [{"core:sample_start": 0}], "annotations": []}
    return json.dumps(meta).encode()


def collection_bytes(streams, tuples=False):
    listed = [[name, digest] if tuples else {"name": name, "hash": digest}
              for name, digest in streams]
    return json.dumps({"collection": {"core:version": "1.2.0", "core:streams": listed}}).encode()


# Recording name -> (metadata, data): channel 1 alone, then channels 2 and 3.
RECORDINGS = {"ant-0": (meta_bytes(), INT3[:, :2].tobytes()),
              "ant-1": (meta_bytes(channels=2), INT3[:, 2:].tobytes())}


def sha(data):
    return hashlib.sha512(data).hexdigest()


def archive(path, recordings, collection=None, layout="{n}/{n}"):
    with tarfile.open(path, "w", format=tarfile.PAX_FORMAT) as tar:
        members = [(layout.format(n=name) + suffix, content)
                   for name, (meta, data) in recordings.items()
                   for suffix, content in ((".sigmf-meta", meta), (".sigmf-data", data))]
        if collection is not None:
            members.insert(0, ("cap.sigmf-collection", collection))
        for name, content in members:
            info = tarfile.TarInfo(name)
            info.size = len(content)
            tar.addfile(info, io.BytesIO(content))


def files(folder, recordings):
    for name, (meta, data) in recordings.items():
        write(os.path.join(folder, name + ".sigmf-meta"), meta)
        write(os.path.join(folder, name + ".sigmf-data"), data)


STREAMS = [(name, sha(meta)) for name, (meta, _) in RECORDINGS.items()]
ALL = clean_from_arrays(rate_times(40), INT3)
FIRST = clean_from_arrays(rate_times(40), INT3[:, :2])
SECOND = clean_from_arrays(rate_times(40), INT3[:, 2:])


class PrepSigmfSetsTest(FormCase):

    def test_forms(self):
        cases = [
            ("archive of one recording", lambda f: archive(
                os.path.join(f, "cap.sigmf"), {"rec": (meta_bytes(channels=3), INT3.tobytes())}),
             ["cap.sigmf"], ALL,
             ("SigMF archive cap.sigmf: recording cap.sigmf:rec/rec.sigmf-meta",)),
            ("archive of two recordings, one chosen by --var", lambda f: archive(
                os.path.join(f, "cap.sigmf"), RECORDINGS), ["cap.sigmf", "--var", "ant-1"], SECOND,
             ("recording cap.sigmf:ant-1/ant-1.sigmf-meta",)),
            ("archive with a collection: its recordings as channels", lambda f: archive(
                os.path.join(f, "cap.sigmf"), RECORDINGS, collection_bytes(STREAMS)),
             ["cap.sigmf"], ALL, ("SigMF archive with a collection cap.sigmf of 2 recordings",
                                  "as channel 1", "as channels 2-3")),
            ("archive named otherwise, recordings at its top", lambda f: archive(
                os.path.join(f, "cap.tar"), {"rec": (meta_bytes(channels=3), INT3.tobytes())},
                layout="{n}"), ["cap.tar"], ALL, ()),
            ("collection: its recordings as channels", lambda f: (
                files(f, RECORDINGS),
                write(os.path.join(f, "cap.sigmf-collection"), collection_bytes(STREAMS))),
             ["cap.sigmf-collection"], ALL, ("SigMF collection cap.sigmf-collection of 2 "
                                             "recordings: ant-0.sigmf-meta as channel 1",)),
            ("collection of tuples, one stream chosen by --var", lambda f: (
                files(f, RECORDINGS),
                write(os.path.join(f, "cap.sigmf-collection"), collection_bytes(STREAMS, True))),
             ["cap.sigmf-collection", "--var", "ant-0"], FIRST, ()),
        ]
        for name, build, argv, clean, notes in cases:
            with self.subTest(name):
                folder = self.folder()
                build(folder)
                self.check_form(folder, argv, clean, notes)

    def test_refusals(self):
        other = {"ant-0": RECORDINGS["ant-0"],
                 "ant-1": (meta_bytes(rate=2 * RATE), RECORDINGS["ant-1"][1][:40 * 4])}
        shorter = {"ant-0": RECORDINGS["ant-0"],
                   "ant-1": (RECORDINGS["ant-1"][0], RECORDINGS["ant-1"][1][:-8])}
        cases = [
            ("archive of two recordings without --var",
             lambda f: archive(os.path.join(f, "cap.sigmf"), RECORDINGS), ["cap.sigmf"],
             "cap.sigmf: 2 recordings and no collection: choose one with --var (ant-0/ant-0, "
             "ant-1/ant-1)"),
            ("--var that names none", lambda f: archive(os.path.join(f, "cap.sigmf"), RECORDINGS),
             ["cap.sigmf", "--var", "ant-2"], "cap.sigmf: no recording ant-2"),
            ("archive without a recording", lambda f: archive(os.path.join(f, "cap.sigmf"), {}),
             ["cap.sigmf"], "cap.sigmf: a tar archive without a SigMF recording"),
            ("a .sigmf that is no tar file",
             lambda f: write(os.path.join(f, "cap.sigmf"), b"x" * 600),
             ["cap.sigmf"], "cap.sigmf: not a tar archive"),
            ("a Git LFS pointer in the archive", lambda f: archive(
                os.path.join(f, "cap.sigmf"),
                {"rec": (meta_bytes(datatype="ci8"), b"version https://git-lfs.github.com/spec/v1\n"
                         b"oid sha256:" + b"0" * 64 + b"\nsize 99\n")}), ["cap.sigmf"],
             "cap.sigmf:rec/rec.sigmf-data: a Git LFS pointer to 99 bytes, not the samples"),
            ("collection whose hash differs", lambda f: (
                files(f, RECORDINGS), write(os.path.join(f, "cap.sigmf-collection"),
                                            collection_bytes([("ant-0", sha(b"x"))]))),
             ["cap.sigmf-collection"], "ant-0.sigmf-meta: its SHA-512 differs from the hash in "
                                       "cap.sigmf-collection"),
            ("collection of recordings at other rates", lambda f: (
                files(f, other), write(os.path.join(f, "cap.sigmf-collection"), collection_bytes(
                    [(n, sha(m)) for n, (m, _) in other.items()]))),
             ["cap.sigmf-collection"], "ant-1.sigmf-meta: sample rates 16000.0, but 8000.0 in "
                                       "ant-0.sigmf-meta: the recordings are no channels of one "
                                       "capture"),
            ("collection of recordings of other lengths", lambda f: (
                files(f, shorter), write(os.path.join(f, "cap.sigmf-collection"),
                                         collection_bytes(STREAMS))),
             ["cap.sigmf-collection"], "ant-1.sigmf-meta: samples 39, but 40 in ant-0.sigmf-meta"),
            ("collection of a missing recording", lambda f: write(
                os.path.join(f, "cap.sigmf-collection"), collection_bytes(STREAMS)),
             ["cap.sigmf-collection"], "ant-0.sigmf-meta: cannot open"),
            ("collection without streams", lambda f: write(
                os.path.join(f, "cap.sigmf-collection"), b'{"collection": {"core:streams": 5}}'),
             ["cap.sigmf-collection"], "cap.sigmf-collection: core:streams must be a list"),
        ]
        for name, build, argv, message in cases:
            with self.subTest(name):
                folder = self.folder()
                build(folder)
                self.check_refusal(folder, argv, 1, message)


if __name__ == "__main__":
    main()
