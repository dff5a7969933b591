#!/usr/bin/python3
"""optcomb-prep on SigMF archives (a tar file of recordings, read in place): a
collection's recordings side by side as channels, or one recording chosen
with --var."""

import os

from companion_case import main, write
from sigmf_fixtures import (ALL, INT3, RECORDINGS, SECOND, STREAMS, SetCase, archive,
                            collection_bytes, meta_bytes)


class PrepSigmfArchiveTest(SetCase):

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
        ]
        self.check_forms(cases)

    def test_refusals(self):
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
                {"rec": (meta_bytes(datatype="ci8"), b"version https://git-lfs.github.com/v1\n"
                         b"oid sha256:" + b"0" * 64 + b"\nsize 99\n")}), ["cap.sigmf"],
             "cap.sigmf:rec/rec.sigmf-data: a Git LFS pointer to 99 bytes, not the samples"),
        ]
        self.check_refusals(cases)


if __name__ == "__main__":
    main()
