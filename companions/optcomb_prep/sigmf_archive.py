"""SigMF archives: a tar file of recordings (read in place), maybe with a
collection at its top."""

import posixpath
import tarfile

from .errors import Failure, echo, plural
from .sigmf import COLLECTION, DATA, META, Recording, Source, load_json, write_recordings
from .sigmf_collection import check_meta_hash, chosen, side_by_side_notes, streams_of

META_MAX = 1 << 26


class Archive:
    """The members of a SigMF archive (an uncompressed tar file)."""

    def __init__(self, path):
        self.path = path
        try:
            with tarfile.open(path, "r:") as tar:
                infos = tar.getmembers()
                self.files = {posixpath.normpath(i.name): i for i in infos if i.isreg()}
                self.metas = {}
                for key, info in self.files.items():
                    if key.endswith((META, COLLECTION)):
                        if info.size > META_MAX:
                            raise Failure(f"{path}:{key}: {info.size} bytes of metadata")
                        self.metas[key] = tar.extractfile(info).read()
        except (tarfile.TarError, EOFError) as error:
            raise Failure(f"{path}: not a tar archive (a SigMF archive is one): "
                          f"{echo(str(error), 120)}")
        self.recordings = sorted(k[:-len(META)] for k in self.metas if k.endswith(META))
        self.collections = sorted(k for k in self.metas if k.endswith(COLLECTION)
                                  and "/" not in k)
        if not self.recordings:
            raise Failure(f"{path}: a tar archive without a SigMF recording "
                          f"(no {META} file in it)")

    def source(self, key):
        info = self.files.get(posixpath.normpath(key))
        if info is None:
            raise Failure(f"{self.path}: no {key} in the archive")
        if info.issparse():
            raise Failure(f"{self.path}:{key}: a sparse member cannot be read in place")
        return Source(f"{self.path}:{key}", self.path, info.offset_data, info.size)

    def recording(self, base, opts):
        meta_key = base + META
        meta_name = f"{self.path}:{meta_key}"
        meta = load_json(self.metas[meta_key], meta_name, "SigMF metadata")

        def locate(dataset):
            return self.source(posixpath.join(posixpath.dirname(base), dataset)
                               if dataset else base + DATA)
        return Recording(meta, meta_name, locate, opts)

    def base_of(self, name):
        """The recording a collection's stream names: the same path, or the
        same base name."""
        for base in self.recordings:
            if name in (base, posixpath.basename(base)):
                return base
        raise Failure(f"{self.path}: the collection names {echo(name)}, which the archive "
                      "does not hold")


def prepare_archive(paths, opts, out):
    path = paths[0]
    archive = Archive(path)
    if archive.collections:
        key = archive.collections[0]
        name = f"{path}:{key}"
        streams = streams_of(load_json(archive.metas[key], name, "a SigMF collection"), name)
        bases = []
        for stream, digest in streams:
            base = archive.base_of(stream)
            check_meta_hash(archive.metas[base + META], digest, f"{path}:{base}{META}", name)
            bases.append(base)
        bases = chosen(bases, opts.var, path, "recording")
        what = "SigMF archive with a collection"
    else:
        if len(archive.recordings) > 1 and opts.var is None:
            raise Failure(f"{path}: {plural(len(archive.recordings), 'recording')} and no "
                          f"collection: choose one with --var "
                          f"({', '.join(map(echo, archive.recordings))})")
        bases = chosen(archive.recordings, opts.var, path, "recording")
        what = "SigMF archive"
    recordings = [archive.recording(base, opts) for base in bases]
    counts, notes = write_recordings(recordings, opts, out)
    return counts + [side_by_side_notes(path, recordings, what)] + notes
