"""Which form an input has: first by its first bytes (magic numbers), then by
its name, then as text (with the text forms told apart by their first lines)
or a binary file of no known form."""

import os
import re
import stat

from . import raw, sigmf
from .errors import Failure, echo
from .text_table import is_header, is_semicolon_comment, separator_of, split_line

HEAD = 1 << 16

COMPRESSED = ((b"\x1f\x8b", "gzip", "gunzip"), (b"BZh", "bzip2", "bunzip2"),
              (b"\xfd7zXZ\x00", "xz", "unxz"), (b"\x28\xb5\x2f\xfd", "zstd", "unzstd"),
              (b"7z\xbc\xaf\x27\x1c", "7-Zip", "7z x"))
HDF5 = b"\x89HDF\r\n\x1a\n"
BOMS = ((b"\xff\xfe\x00\x00", "utf-32", "UTF-32 (little-endian)"),
        (b"\x00\x00\xfe\xff", "utf-32", "UTF-32 (big-endian)"),
        (b"\xff\xfe", "utf-16", "UTF-16 (little-endian)"),
        (b"\xfe\xff", "utf-16", "UTF-16 (big-endian)"))
DATETIME = re.compile(r"\d{4}[-/]\d{2}[-/]\d{2}[T ]\d{2}:\d{2}(?::\d{2}(?:[.,]\d+)?)?"
                      r"(?:Z|[+-]\d{2}:?\d{2})?", re.ASCII)


class Probe:
    """An input opened for reading, with its first bytes."""

    def __init__(self, path):
        self.path = path
        try:
            self.file = open(path, "rb", buffering=0)
        except IsADirectoryError:
            raise Failure(f"{path}: is a folder")
        except OSError as error:
            raise Failure(f"{path}: cannot open: {error.strerror}")
        mode = os.fstat(self.file.fileno()).st_mode
        if stat.S_ISDIR(mode):
            self.file.close()
            raise Failure(f"{path}: is a folder")
        self.regular = stat.S_ISREG(mode)
        try:
            self.head = self.file.read(HEAD) or b""
        except OSError as error:
            self.file.close()
            raise Failure(f"{path}: cannot read: {error.strerror}")
        self.encoding = None
        self.encoding_name = "UTF-8"

    def close(self):
        self.file.close()


def utf16_without_bom(head):
    """'utf-16-le' or 'utf-16-be' where every other byte of the text is 0."""
    sample = head[:4096]
    if len(sample) < 8:
        return None
    even, odd = sample[0::2], sample[1::2]
    zeros_even = even.count(0) / len(even)
    zeros_odd = odd.count(0) / len(odd)
    if zeros_odd > 0.9 and zeros_even < 0.1:
        return "utf-16-le"
    if zeros_even > 0.9 and zeros_odd < 0.1:
        return "utf-16-be"
    return None


def looks_binary(head):
    if b"\0" in head:
        return True
    controls = sum(head.count(bytes([c])) for c in range(32) if c not in b"\t\n\r\f\v")
    return controls >= 4 and controls * 20 > len(head)


def first_lines(text, count=64):
    """The first lines that are neither blank nor comments."""
    found = []
    for line in text.split("\n")[:-1] if "\n" in text else [text]:
        stripped = line.strip()
        if not stripped or stripped[0] == "#" or (not found and is_semicolon_comment(stripped)):
            continue
        found.append(line.rstrip("\r"))
        if len(found) == count:
            break
    return found


def text_form(text):
    """'scope' for an oscilloscope export (a header with Start and Increment
    columns), 'datetime' for a table whose time stamps are dates and times,
    else 'text'."""
    lines = first_lines(text)
    if not lines:
        return "text"
    sep = separator_of(lines[0])
    fields = split_line(lines[0], sep)
    rows = lines
    if is_header(fields, sep):
        names = {f.strip().lower() for f in fields}
        if {"start", "increment"} <= names:
            return "scope"
        rows = lines[1:]
    for line in rows[:2]:
        cells = split_line(line, separator_of(line))
        if cells and (DATETIME.fullmatch(cells[0]) or
                      (len(cells) > 1 and DATETIME.fullmatch(cells[1]))):
            return "datetime"
    return "text"


def binary_refusal(path):
    return Failure(f"{path}: binary file of no form known by its first bytes; raw interleaved "
                   f"samples need --format {raw.NAMES} --rate HZ [--channels M]")


def detect(path, opts):
    """(form, Probe or None) of the input PATH."""
    if not os.path.lexists(path) and sigmf.recording_base(path) is not None:
        return "sigmf", None
    probe = Probe(path)
    try:
        form = form_of(probe, opts)
    except BaseException:
        probe.close()
        raise
    if form not in ("text", "scope", "datetime"):
        probe.close()
    return form, probe


def form_of(probe, opts):
    path, head = probe.path, probe.head
    name = path.lower()
    if head.startswith(sigmf.LFS_POINTER):
        size = re.search(rb"\nsize (\d+)", head)
        of = f" to {int(size.group(1))} bytes" if size else ""
        raise Failure(f"{path}: a Git LFS pointer{of}, not the file: fetch it with git lfs pull")
    if head.startswith(b"\x93NUMPY"):
        return "npy"
    if head.startswith((b"PK\x03\x04", b"PK\x05\x06")):
        import zipfile
        try:
            with zipfile.ZipFile(path) as archive:
                members = archive.namelist()
        except (zipfile.BadZipFile, OSError) as error:
            raise Failure(f"{path}: a damaged ZIP archive: {echo(str(error), 120)}")
        if members and all(m.endswith(".npy") for m in members):
            return "npz"
        raise Failure(f"{path}: a ZIP archive, not a NumPy .npz of arrays: unpack it first")
    if head[:4] in (b"RIFF", b"RIFX", b"RF64") and head[8:12] == b"WAVE":
        return "wav"
    if head.startswith(b"MATLAB 7.3 MAT-file") or head[512:520] == HDF5:
        return "mat73"
    if head.startswith(b"MATLAB 5.0 MAT-file"):
        return "mat5"
    if head.startswith(HDF5):
        raise Failure(f"{path}: an HDF5 file that is no MATLAB v7.3 file (optcomb-prep reads "
                      "HDF5 only as MATLAB writes it)")
    if head[257:262] == b"ustar":
        return "sigmf_archive"
    for magic, kind, tool in COMPRESSED:
        if head.startswith(magic):
            raise Failure(f"{path}: {kind}-compressed: decompress it first ({tool})")
    if name.endswith(sigmf.COLLECTION):
        return "sigmf_collection"
    if name.endswith(sigmf.ARCHIVE):
        return "sigmf_archive"
    if sigmf.recording_base(path) is not None:
        return "sigmf"
    if opts.format is not None or os.path.splitext(name)[1] in raw.SUFFIXES:
        return "raw"
    for bom, encoding, shown in BOMS:
        if head.startswith(bom):
            probe.encoding, probe.encoding_name = encoding, shown
            break
    else:
        guess = utf16_without_bom(head)
        if guess is not None:
            probe.encoding = guess
            probe.encoding_name = "UTF-16 (" + ("little" if guess.endswith("le") else "big") + \
                "-endian, without a byte order mark)"
    if probe.encoding is None:
        if looks_binary(head):
            raise binary_refusal(path)
        text = head.decode("utf-8", "surrogateescape")
    else:
        text = head.decode(probe.encoding, "ignore")
        if "\0" in text:
            raise binary_refusal(path)
    return text_form(text)
