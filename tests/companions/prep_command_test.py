#!/usr/bin/python3
"""optcomb-prep's command line whatever the input's form: output names, the
outputs it refuses to replace, the one line and status of every ending
(signals, a closed or full standard error, a library that is missing)."""

import json
import os
import signal
import stat
import subprocess
import time

from companion_case import PREP, FormCase, Prep, main, run, text_rows, write

ROWS = text_rows(30, 3)
TABLE = "".join(",".join(row) + "\n" for row in ROWS)


class PrepOutputTest(FormCase):

    def test_output_names(self):
        # input files, arguments, the output written (relative to the
        # folder), what the summary line holds
        cases = [
            ({"Scope.CSV": "0,1,2\n"}, ["Scope.CSV"], "scope.txt", "wrote scope.txt:"),
            ({"a.csv": "0,1,2\n"}, ["a.csv", "-o", "Run One.TXT"], "run one.txt",
             "wrote run one.txt:"),
            ({"Cap.TXT": "0 1 2\n"}, ["Cap.TXT"], "cap.txt", "wrote cap.txt:"),
            ({"sub/a.csv": "0,1,2\n"}, ["sub/a.csv"], "sub/a.txt", "wrote sub/a.txt:"),
            ({"Sub/a.csv": "0,1,2\n"}, ["Sub/a.csv"], "Sub/a.txt",
             "optcomb lower-cases the folder's name too: run it in Sub"),
            ({"Rec.sigmf-meta": json.dumps({"global": {
                "core:datatype": "ci8", "core:sample_rate": 2}}), "Rec.sigmf-data": b"\1\2"},
             ["Rec"], "rec.txt", "wrote rec.txt: 1 channel, 1 sample"),
        ]
        for files, argv, output, summary in cases:
            with self.subTest(argv=argv):
                folder = self.folder()
                for name, content in files.items():
                    os.makedirs(os.path.join(folder, os.path.dirname(name)), exist_ok=True)
                    write(os.path.join(folder, name),
                          content.encode() if isinstance(content, str) else content)
                status, stderr = Prep.call(argv, folder)
                self.assertEqual(status, 0, stderr)
                self.assertIn(summary, stderr)
                self.assertTrue(os.path.isfile(os.path.join(folder, output)))

    def test_replaces_an_earlier_output_with_ordinary_permissions(self):
        folder = self.folder()
        write(os.path.join(folder, "a.csv"), b"0,1,2\n1,3,4\n")
        write(os.path.join(folder, "a.txt"), b"old\n")
        umask = os.umask(0o022)
        self.addCleanup(os.umask, umask)
        status, stderr = Prep.call(["a.csv"], folder)
        self.assertEqual(status, 0, stderr)
        with open(os.path.join(folder, "a.txt"), "rb") as f:
            self.assertEqual(f.read(), b"0 1 2\n1 3 4\n")
        mode = stat.S_IMODE(os.stat(os.path.join(folder, "a.txt")).st_mode)
        self.assertEqual(mode, 0o644)
        self.assertEqual(sorted(os.listdir(folder)), ["a.csv", "a.txt"])

    def test_outputs_refused(self):
        # Renaming over anything but a regular file would replace it: a device
        # (as root, -o /dev/null would replace the machine's own, so the test
        # makes a null device of its own), a FIFO, a symbolic link (to
        # standard output, say), a folder.
        cases = [
            ("a device", self.null_device, "null: is a character device; the output must be "
                                           "a regular file or a new name"),
            ("a FIFO", lambda f: (os.mkfifo(os.path.join(f, "out.txt")), "out.txt")[1],
             "out.txt: is a FIFO"),
            ("a link to standard output",
             lambda f: (os.symlink("/proc/self/fd/1", os.path.join(f, "out.txt")), "out.txt")[1],
             "out.txt: is a symbolic link"),
            ("a link to a file",
             lambda f: (write(os.path.join(f, "old.txt"), b"old\n"),
                        os.symlink("old.txt", os.path.join(f, "out.txt")), "out.txt")[2],
             "out.txt: is a symbolic link"),
            ("a folder", lambda f: (os.mkdir(os.path.join(f, "out.txt")), "out.txt")[1],
             "out.txt: is a folder"),
            ("a missing folder", lambda f: "none/out.txt", "none/out.txt: cannot write"),
            ("the input, in capitals", lambda f: "CAP.CSV", "cap.csv: would overwrite the input"),
        ]
        for name, target, message in cases:
            with self.subTest(name):
                folder = self.folder()
                write(os.path.join(folder, "cap.csv"), TABLE.encode())
                output = target(folder)
                before = sorted(os.listdir(folder))
                status, stderr = Prep.call(["cap.csv", "-o", output], folder)
                self.assertEqual(status, 1, stderr)
                self.assertIn(message, stderr)
                self.assertEqual(sorted(os.listdir(folder)), before)
                if name == "a device":
                    self.assertTrue(stat.S_ISCHR(os.lstat(os.path.join(folder, output)).st_mode))

    def null_device(self, folder):
        """A character device like /dev/null in FOLDER (root makes one)."""
        try:
            os.mknod(os.path.join(folder, "null"), stat.S_IFCHR | 0o666, os.makedev(1, 3))
        except PermissionError:
            self.skipTest("no device node can be made here")
        return "null"

    def test_inputs_refused(self):
        for name, files, argv, message in [
                ("no such input", {}, ["gone.csv"], "gone.csv: cannot open"),
                ("the default output is the input", {"cap.txt": b"0 1 2\n"}, ["cap.txt"],
                 "cap.txt: would overwrite the input; name another output with -o"),
                ("a folder", {"d/x": b""}, ["d"], "d: is a folder")]:
            with self.subTest(name):
                folder = self.folder()
                for file_name, content in files.items():
                    os.makedirs(os.path.join(folder, os.path.dirname(file_name)), exist_ok=True)
                    write(os.path.join(folder, file_name), content)
                self.check_refusal(folder, argv, 1, message)

    def test_missing_library(self):
        # A form that needs a package that is not installed is refused naming it.
        cli = Prep.module("cli")
        self.addCleanup(setattr, cli, "missing", cli.missing)
        cli.missing = lambda module: module == "scipy"
        folder = self.folder()
        write(os.path.join(folder, "cap.wav"), b"RIFF\0\0\0\0WAVEfmt ")
        self.check_refusal(folder, ["cap.wav"], 1, "cap.wav: reading a WAV file needs "
                                                   "python3-scipy (apt-get install python3-scipy)")


class PrepProgramTest(FormCase):
    """Run as the installed executable: its status and its one line on
    stderr, however it ends."""

    def test_the_program_itself(self):
        folder = self.folder()
        write(os.path.join(folder, "a.csv"), b"t,re,im\n0,1,2\n")
        done = run([PREP, "a.csv"], folder)
        self.assertEqual((done.returncode, done.stdout), (0, b""))
        self.assertEqual(done.stderr, b"optcomb-prep: wrote a.txt: 1 channel, 1 sample; "
                                      b"header line dropped\n")
        failed = run([PREP, "a.csv", "-o", "a.csv"], folder)
        self.assertEqual(failed.returncode, 1)
        usage = run([PREP], folder)
        self.assertEqual(usage.returncode, 2)
        self.assertIn(b"usage: optcomb-prep", usage.stderr)
        self.assertEqual(usage.stderr.count(b"\n"), 1)

    def test_closed_or_full_standard_streams(self):
        folder = self.folder()
        write(os.path.join(folder, "a.csv"), TABLE.encode())
        with open("/dev/full", "wb") as full:
            for name, argv, kwargs, status in [
                    ("stderr closed, written", ["a.csv"], {"stderr": subprocess.DEVNULL,
                                                           "preexec_fn": lambda: os.close(2)}, 0),
                    ("stderr closed, refused", ["none.csv"],
                     {"preexec_fn": lambda: os.close(2)}, 1),
                    ("stderr full, refused", ["none.csv"], {"stderr": full}, 1),
                    ("help to a full stdout", ["--help"], {"stdout": full}, 1),
                    ("help to a closed stdout", ["--help"],
                     {"preexec_fn": lambda: os.close(1)}, 1)]:
                with self.subTest(name):
                    kwargs.setdefault("stderr", subprocess.PIPE)
                    done = subprocess.run([PREP, *argv], cwd=folder, stdin=subprocess.DEVNULL,
                                          **kwargs)
                    self.assertEqual(done.returncode, status)
                    if done.stderr:
                        self.assertEqual(done.stderr.count(b"\n"), 1, done.stderr)
                        self.assertNotIn(b"Traceback", done.stderr)
        self.assertEqual(sorted(os.listdir(folder)), ["a.csv", "a.txt"])

    def test_signals_leave_nothing_behind(self):
        # The input a FIFO that holds the first lines and then waits: the
        # output's temporary file is there when the signal comes.
        for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal.Signals(signum).name):
                folder = self.folder()
                fifo = os.path.join(folder, "cap.csv")
                os.mkfifo(fifo)
                child = subprocess.Popen([PREP, "cap.csv", "-o", "out.txt"], cwd=folder,
                                         stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
                deadline = time.monotonic() + 10
                writer = None
                while writer is None:
                    # Opened once optcomb-prep reads it (not to wait for ever
                    # where it ended first).
                    self.assertIsNone(child.poll(), "optcomb-prep ended before it read")
                    self.assertLess(time.monotonic(), deadline, "the input is not read")
                    try:
                        fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
                    except OSError:
                        time.sleep(0.01)
                        continue
                    os.set_blocking(fd, True)
                    writer = os.fdopen(fd, "wb")
                writer.write((TABLE * 3000).encode())
                writer.flush()
                while not [n for n in os.listdir(folder) if n.endswith(".part")]:
                    self.assertIsNone(child.poll())
                    self.assertLess(time.monotonic(), deadline, "no temporary output")
                    time.sleep(0.01)
                child.send_signal(signum)
                stderr = child.stderr.read()
                child.stderr.close()
                child.wait()
                writer.close()
                self.assertEqual(child.returncode, -signum)
                self.assertEqual(stderr, b"optcomb-prep: stopped by %s; nothing written\n"
                                 % signal.Signals(signum).name.encode())
                self.assertEqual(sorted(os.listdir(folder)), ["cap.csv"])


if __name__ == "__main__":
    main()
