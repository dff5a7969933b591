"""The output file: written to a temporary file in the output's folder and
renamed to the output at the end, so that a failure or a signal leaves no
partial file; only a regular file or a new name is replaced."""

import os
import stat
import tempfile

from .errors import Failure

WRITE_BYTES = 1 << 20

# The temporary files being written, removed by discard() (also on signals).
_OPEN = set()


def kind_of(mode):
    for test, name in ((stat.S_ISDIR, "a folder"), (stat.S_ISLNK, "a symbolic link"),
                       (stat.S_ISCHR, "a character device"), (stat.S_ISBLK, "a block device"),
                       (stat.S_ISFIFO, "a FIFO"), (stat.S_ISSOCK, "a socket")):
        if test(mode):
            return name
    return "not a regular file"


def same_file(a, b):
    try:
        return os.path.samefile(a, b)
    except OSError:
        return False


def check_target(path):
    """Refuses an output that exists and is anything but a regular file (a
    device such as /dev/null, a FIFO, a symbolic link, a folder): renaming
    over it would replace it."""
    try:
        mode = os.lstat(path).st_mode
    except FileNotFoundError:
        return
    except OSError as error:
        raise Failure(f"{path}: cannot write: {error.strerror}")
    if not stat.S_ISREG(mode):
        raise Failure(f"{path}: is {kind_of(mode)}; the output must be a regular file "
                      "or a new name")


class OutputFile:
    """Bytes collected into large writes to the temporary file."""

    def __init__(self, path):
        check_target(path)
        self.path = path
        folder = os.path.dirname(path) or "."
        try:
            fd, self.temporary = tempfile.mkstemp(
                dir=folder, prefix="." + os.path.basename(path) + ".", suffix=".part")
        except OSError as error:
            raise Failure(f"{path}: cannot write: {error.strerror}")
        _OPEN.add(self.temporary)
        self.fd = fd
        self.pending = []
        self.size = 0

    def write(self, data):
        """Writes DATA (any bytes-like object, written or copied before this
        returns, so that a buffer may be used again)."""
        if len(data) >= WRITE_BYTES // 4:
            self.flush()
            self._write(data)
            return
        self.pending.append(bytes(data) if not isinstance(data, bytes) else data)
        self.size += len(data)
        if self.size >= WRITE_BYTES:
            self.flush()

    def lines(self, texts):
        """Lines of ASCII text, each given without its line end."""
        if texts:
            self.write(("\n".join(texts) + "\n").encode("ascii"))

    def flush(self):
        data = b"".join(self.pending)
        self.pending = []
        self.size = 0
        self._write(data)

    def _write(self, data):
        view = memoryview(data).cast("B")
        try:
            while view:
                view = view[os.write(self.fd, view):]
        except OSError as error:
            raise Failure(f"{self.path}: cannot write: {error.strerror}")

    def commit(self):
        self.flush()
        os.close(self.fd)
        self.fd = None
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(self.temporary, 0o666 & ~umask)
        check_target(self.path)
        os.replace(self.temporary, self.path)
        _OPEN.discard(self.temporary)

    def discard(self):
        if self.fd is not None:
            try:
                os.close(self.fd)
            except OSError:
                pass
            self.fd = None
        discard_all()


def discard_all():
    for path in list(_OPEN):
        try:
            os.unlink(path)
        except OSError:
            pass
        _OPEN.discard(path)
