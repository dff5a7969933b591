"""What the tests of optcomb-prep and optcomb-plot share: where the programs
are, running them, small sample fixtures and their clean text form.

ctest passes the paths in the environment: OPTCOMB (the built optcomb),
OPTCOMB_COMPANIONS (the companions folder) and OPTCOMB_EXAMPLES.  Run by hand,
the tests fall back to the source tree and build/release/optcomb."""

import contextlib
import importlib
import importlib.machinery
import io
import os
import subprocess
import sys
import tempfile
import types
import unittest

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OPTCOMB = os.environ.get("OPTCOMB") or os.path.join(ROOT, "build", "release", "optcomb")
COMPANIONS = os.environ.get("OPTCOMB_COMPANIONS") or os.path.join(ROOT, "companions")
EXAMPLES = os.environ.get("OPTCOMB_EXAMPLES") or os.path.join(ROOT, "examples")
PREP = os.path.join(COMPANIONS, "optcomb-prep")
PLOT = os.path.join(COMPANIONS, "optcomb-plot")

RATE = 8000.0


def load_program(path, name):
    """A companion program (a script without .py) loaded as a module."""
    module = types.ModuleType(name)
    module.__file__ = path
    importlib.machinery.SourceFileLoader(name, path).exec_module(module)
    return module


def run(command, cwd, env=None, drop=()):
    """A finished process with stdout and stderr as bytes; ENV is added to
    this process's environment, the variables named in DROP are taken out."""
    full_env = {k: v for k, v in os.environ.items() if k not in drop}
    full_env.update(env or {})
    return subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, env=full_env)


def run_optcomb(cwd, *args):
    return run([OPTCOMB, *args], cwd)


class Prep:
    """optcomb-prep called in this process (no interpreter start per case):
    call(argv, cwd) -> (status, stderr text).  Its modules are those of the
    optcomb_prep package beside the program: Prep.module("text_table")."""

    loaded = False

    @classmethod
    def load(cls):
        if not cls.loaded:
            sys.path.insert(0, COMPANIONS)
            cls.loaded = True

    @staticmethod
    def module(name):
        Prep.load()
        return importlib.import_module("optcomb_prep." + name)

    @classmethod
    def call(cls, argv, cwd):
        cli = cls.module("cli")
        here = os.getcwd()
        stderr = io.StringIO()
        os.chdir(cwd)
        try:
            with contextlib.redirect_stderr(stderr):
                status = cli.call(list(argv))
        finally:
            os.chdir(here)
        return status, stderr.getvalue()


class TempDirCase(unittest.TestCase):
    """A test case with fresh folders under one temporary folder."""

    def setUp(self):
        holder = tempfile.TemporaryDirectory(prefix="optcomb-companions-")
        self.addCleanup(holder.cleanup)
        self.root = holder.name
        self.folders = 0

    def folder(self):
        self.folders += 1
        path = os.path.join(self.root, f"f{self.folders}")
        os.mkdir(path)
        return path


# ------------------------------------------------------------------ fixtures

def tone_samples(count, channels, seed=7):
    """count x channels complex singles: a tone at -1500 Hz of a different
    level and phase in each channel, with noise partly common to all."""
    rng = np.random.default_rng(seed)
    t = np.arange(count) / RATE
    common = (rng.standard_normal(count) + 1j * rng.standard_normal(count)) * 0.006
    columns = []
    for k in range(channels):
        own = (rng.standard_normal(count) + 1j * rng.standard_normal(count)) * 0.004 * (k + 1)
        columns.append(0.012 / (k + 1) * np.exp(1j * (0.3 + k - 2 * np.pi * 1500 * t))
                       + 0.7 * common + own)
    return np.column_stack(columns).astype(np.complex64)


def text_rows(count=40, channels=3, seed=7):
    """Rows of field texts of a capture as a scope would write them: "%.16g"
    time stamps and "%.7g" samples."""
    samples = tone_samples(count, channels, seed)
    rows = []
    for i in range(count):
        fields = ["%.16g" % (i / RATE)]
        for value in samples[i]:
            fields += ["%.7g" % value.real, "%.7g" % value.imag]
        rows.append(fields)
    return rows


def clean_text(rows):
    """optcomb's own form of rows of field texts."""
    return "".join(" ".join(row) + "\n" for row in rows)


def exact_text(value):
    """A text that optcomb reads as exactly this single (or small integer)."""
    if isinstance(value, (int, np.integer)):
        return str(int(value))
    return repr(float(np.float32(value)))


def clean_from_arrays(times, reals):
    """The clean file of time stamps (doubles) and N x 2M reals (singles or
    small integers), written independently of optcomb-prep."""
    lines = []
    for t, row in zip(times, reals):
        lines.append(" ".join([repr(float(t))] + [exact_text(v) for v in row.tolist()]))
    return "".join(line + "\n" for line in lines)


def write(path, content):
    mode = "wb" if isinstance(content, bytes) else "w"
    with open(path, mode, **({} if mode == "wb" else {"newline": ""})) as f:
        f.write(content)


def png_size(path):
    """(width, height) from a PNG's header."""
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(f"{path} is no PNG")
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def main():
    # unittest with the test class named on the command line (as ctest does).
    unittest.main(module="__main__", argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)
