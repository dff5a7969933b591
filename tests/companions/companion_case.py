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
import re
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
# OPTCOMB_PREP_PROGRAM: another optcomb-prep to run these tests on.
PREP = os.environ.get("OPTCOMB_PREP_PROGRAM") or os.path.join(COMPANIONS, "optcomb-prep")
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
                          stdin=subprocess.DEVNULL, env=full_env, timeout=60)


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
        if os.environ.get("OPTCOMB_PREP_PROGRAM"):
            # Another optcomb-prep, run as a program.
            done = run([PREP, *argv], cwd)
            return done.returncode, done.stderr.decode("utf-8", "replace")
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


def contents(folder):
    """Every file of a folder (and its subfolders) and its bytes."""
    found = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


class FormCase(TempDirCase):
    """Tests of the forms optcomb-prep reads: optcomb must report on the
    written file byte for byte what it reports on a clean file of the same
    numbers, and write the same result file.  Both runs use the name cap.txt,
    each in a folder of its own, so that the reports' name lines agree."""

    def assert_same_run(self, prepared, clean_text_):
        clean = self.folder()
        write(os.path.join(clean, "cap.txt"), clean_text_)
        runs = [run_optcomb(folder, "cap.txt", "fc=1500") for folder in (prepared, clean)]
        self.assertEqual(runs[1].returncode, 0, runs[1].stderr)
        self.assertEqual(runs[0].returncode, runs[1].returncode)
        self.assertEqual(runs[0].stdout, runs[1].stdout)
        results = []
        for folder in (prepared, clean):
            with open(os.path.join(folder, "cap_out.txt"), "rb") as f:
                results.append(f.read())
        self.assertEqual(results[0], results[1])

    def check_prepared(self, folder, argv, notes=(), output="cap.txt"):
        """Runs optcomb-prep; its summary line must hold NOTES, its output be
        in optcomb's own form, and nothing be left beside it."""
        status, stderr = Prep.call(argv, folder)
        self.assertEqual(status, 0, stderr)
        self.assertIn(f"optcomb-prep: wrote {output}: ", stderr)
        self.assertEqual(stderr.count("\n"), 1, stderr)
        for part in notes:
            self.assertIn(part, stderr)
        with open(os.path.join(folder, output), "rb") as f:
            written = f.read()
        if output.endswith(".txt"):
            # optcomb's own form: single blanks between fields, LF line ends.
            self.assertIsNotNone(re.fullmatch(rb"(?:[^ \s]+(?: [^ \s]+)*\n)+", written))
        self.assertEqual([n for n in os.listdir(folder) if n.endswith(".part")], [])
        return stderr

    def check_form(self, folder, argv, clean, notes=()):
        stderr = self.check_prepared(folder, argv, notes)
        self.assert_same_run(folder, clean)
        return stderr

    def check_refusal(self, folder, argv, status, message):
        """A refusal: the status, one line on stderr holding MESSAGE, and the
        folder as it was (an earlier cap.txt included)."""
        if not os.path.exists(os.path.join(folder, "cap.txt")):
            write(os.path.join(folder, "cap.txt"), b"0 1 2\n")
        before = contents(folder)
        got_status, stderr = Prep.call(argv, folder)
        self.assertEqual(got_status, status, stderr)
        self.assertIn(message, stderr)
        self.assertEqual(stderr.count("\n"), 1, stderr)
        self.assertNotIn("Traceback", stderr)
        self.assertEqual(contents(folder), before)
        return stderr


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


def reals_of(samples):
    """N x M complex -> N x 2M reals, re and im of each channel in turn."""
    reals = np.empty((samples.shape[0], 2 * samples.shape[1]), dtype=samples.real.dtype)
    reals[:, 0::2] = samples.real
    reals[:, 1::2] = samples.imag
    return reals


def rate_times(count, start=0.0, offset=0, rate=RATE):
    return [start + (offset + i) / rate for i in range(count)]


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
