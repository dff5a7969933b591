#!/usr/bin/python3
"""optcomb-prep on SigMF collections (recordings of one capture, a few channels
each): the recordings side by side as channels, or one stream chosen with
--var."""

import os

from companion_case import RATE, main, write
from sigmf_fixtures import (ALL, FIRST, RECORDINGS, STREAMS, SetCase, collection_bytes,
                            files, meta_bytes, sha)


class PrepSigmfCollectionTest(SetCase):

    def test_forms(self):
        cases = [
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
        self.check_forms(cases)

    def test_refusals(self):
        other = {"ant-0": RECORDINGS["ant-0"],
                 "ant-1": (meta_bytes(rate=2 * RATE), RECORDINGS["ant-1"][1][:40 * 4])}
        shorter = {"ant-0": RECORDINGS["ant-0"],
                   "ant-1": (RECORDINGS["ant-1"][0], RECORDINGS["ant-1"][1][:-8])}
        cases = [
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
        self.check_refusals(cases)


if __name__ == "__main__":
    main()
