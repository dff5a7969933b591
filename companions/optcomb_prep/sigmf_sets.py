"""SigMF collections (recordings of one capture, each holding some of its
channels) and archives (a tar file of recordings, maybe with a collection):
the recordings are written side by side as channels, or one of them chosen
with --var."""

import hashlib
import os
import posixpath
import tarfile

from .errors import Failure, echo, plural
from .sigmf import (COLLECTION, DATA, META, Recording, Source, load_json, open_recording,
                    read_file, write_recordings)

META_MAX = 1 << 26


def streams_of(document, name):
    """(base name, SHA-512 of its metadata or None) of a collection's streams."""
    collection = document.get("collection")
    if not isinstance(collection, dict):
        raise Failure(f'{name}: no "collection" object')
    streams = collection.get("core:streams")
    if not isinstance(streams, list) or not streams:
        raise Failure(f"{name}: core:streams must be a list of the recordings")
    found = []
    for number, stream in enumerate(streams, 1):
        if isinstance(stream, dict):
            base, digest = stream.get("name"), stream.get("hash")
        elif isinstance(stream, list) and len(stream) == 2:
            base, digest = stream
        else:
            base = digest = None
        if not isinstance(base, str) or not base or "\0" in base:
            raise Failure(f"{name}: stream {number} of core:streams names no recording")
        found.append((base, digest))
    return found


def check_meta_hash(data, digest, meta_name, name):
    if digest is None:
        return
    if not isinstance(digest, str) or hashlib.sha512(data).hexdigest() != digest.lower():
        raise Failure(f"{meta_name}: its SHA-512 differs from the hash in {name}: "
                      "the metadata is not the one the collection names")


def chosen(names, var, name, what):
    """The names to write: all, or the one --var names."""
    if var is None:
        return names
    for candidate in names:
        if var in (candidate, posixpath.basename(candidate)):
            return [candidate]
    raise Failure(f"{name}: no {what} {echo(var)} (it holds {', '.join(map(echo, names))})")


def side_by_side_notes(name, recordings, what):
    if len(recordings) == 1:
        return f"{what} {name}: recording {recordings[0].name}"
    spans, first = [], 1
    for r in recordings:
        last = first + r.channels - 1
        spans.append(f"{r.name} as channel{'s' if last > first else ''} "
                     f"{first}{'-' + str(last) if last > first else ''}")
        first = last + 1
    return f"{what} {name} of {plural(len(recordings), 'recording')}: " + ", ".join(spans)


def prepare_collection(paths, opts, out):
    path = paths[0]
    document = load_json(read_file(path), path, "a SigMF collection")
    folder = os.path.dirname(path)
    streams = streams_of(document, path)
    wanted = chosen([base for base, _ in streams], opts.var, path, "stream")
    recordings = []
    for base, digest in streams:
        if base not in wanted:
            continue
        full = os.path.join(folder, base)
        check_meta_hash(read_file(full + META), digest, full + META, path)
        recordings.append(open_recording(full, opts))
    counts, notes = write_recordings(recordings, opts, out)
    return counts + [side_by_side_notes(path, recordings, "SigMF collection")] + notes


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
