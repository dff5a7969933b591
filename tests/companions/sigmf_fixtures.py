"""Fixtures of the SigMF archive and collection tests: recordings of one
capture (channel 1, then channels 2 and 3), their collection, archives."""

import hashlib
import io
import json
import os
import tarfile

import numpy as np

from companion_case import (RATE, FormCase, clean_from_arrays, rate_times, reals_of, tone_samples,
                            write)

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


class SetCase(FormCase):
    """Cases of a SigMF set: each a name, a builder of the folder, the
    arguments, and the clean text and notes (a form) or the message (a
    refusal)."""

    def check_forms(self, cases):
        for name, build, argv, clean, notes in cases:
            with self.subTest(name):
                folder = self.folder()
                build(folder)
                self.check_form(folder, argv, clean, notes)

    def check_refusals(self, cases):
        for name, build, argv, message in cases:
            with self.subTest(name):
                folder = self.folder()
                build(folder)
                self.check_refusal(folder, argv, 1, message)
