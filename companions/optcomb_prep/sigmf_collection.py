"""SigMF collections: recordings of one capture, each holding some of its
channels, written side by side as channels (or one of them chosen with
--var).  A SigMF archive may hold one too."""

import hashlib
import os
import posixpath

from .errors import Failure, echo, plural
from .sigmf import META, load_json, open_recording, read_file, write_recordings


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
