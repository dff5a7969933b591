#!/usr/bin/python3
"""optcomb-plot: the report passed through, the picture of the bundled example,
the reduction of a long run, and optcomb's failures passed through."""

import os
import shutil
import signal
import subprocess
import time
import warnings

import numpy as np

from companion_case import (EXAMPLES, OPTCOMB, PLOT, TempDirCase, load_program, main, png_size,
                            run, run_optcomb, write)

PLOT_ENV = {"OPTCOMB": OPTCOMB, "MPLBACKEND": "Agg"}


def copy_example(folder):
    shutil.copy(os.path.join(EXAMPLES, "capture.txt"), folder)


class PlotPictureTest(TempDirCase):

    @classmethod
    def setUpClass(cls):
        cls.plot = load_program(PLOT, "optcomb_plot")

    def test_bundled_example(self):
        drawn, plain = self.folder(), self.folder()
        copy_example(drawn)
        copy_example(plain)
        done = run([PLOT, "capture.txt", "fc=1500"], drawn, PLOT_ENV)
        direct = run_optcomb(plain, "capture.txt", "fc=1500")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, direct.stdout)
        self.assertEqual(done.stderr, b"optcomb-plot: drew capture_plot.png\n")
        self.assertEqual(png_size(os.path.join(drawn, "capture_plot.png")), (1200, 800))

        report = self.plot.parse_report(done.stdout.decode())
        self.assertEqual((report["name"], report["channels"], report["samples"], report["fc"],
                          report["result"]), ("capture.txt", 3, 4000, 1500.0, "capture_out.txt"))
        # " 0.002599326-0.005454639j": the minus is the only separator.
        self.assertEqual(report["signals"][1], complex(0.002599326, -0.005454639))
        self.assertEqual(report["snrs"], [39.26857, 29.42931, 21.57731])
        self.assertEqual(report["weights"], [1, complex(-0.1759551, 0.1873177),
                                             complex(-0.1357483, -0.08671374)])
        self.assertEqual((report["combined"], report["combined_snr"]),
                         (complex(0.01242657, 0.004620158), 40.49683))

        reduction = self.plot.read_result(os.path.join(drawn, report["result"]),
                                          report["samples"], report["combined"])
        figure = self.plot.draw(report, reduction)
        self.assertEqual(len(figure.axes), 4)
        for axes in figure.axes:
            self.assertTrue(axes.get_title() and axes.get_xlabel() and axes.get_ylabel())
            self.assertIsNotNone(axes.get_legend())
        self.assertIn("capture.txt: 3 channels, 4,000 samples, fc = 1500 Hz",
                      figure._suptitle.get_text())

    def test_svg_picture_named_with_o(self):
        folder = self.folder()
        write(os.path.join(folder, "capture.txt"),
              b"".join(b"%d %d 1 %d -2\n" % (i, i % 3, i % 5) for i in range(20)))
        done = run([PLOT, "-o", "run.svg", "capture.txt"], folder, PLOT_ENV)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(done.stdout.startswith(b"reading capture.txt 2 channels 20 samples\r\n"))
        with open(os.path.join(folder, "run.svg"), "rb") as f:
            self.assertIn(b"<svg", f.read(4096))
        self.assertFalse(os.path.exists(os.path.join(folder, "capture_plot.png")))

    def test_long_run_is_reduced(self):
        # The thresholds lowered so that the example's 4000 samples are drawn
        # as a long run would be, read in blocks that end inside time bins.
        folder = self.folder()
        copy_example(folder)
        report = self.plot.parse_report(run_optcomb(folder, "capture.txt", "fc=1500").stdout.decode())
        saved = {name: getattr(self.plot, name) for name in
                 ("MAX_POINTS_IN_TIME", "MAX_POINTS_IN_PLANE", "TIME_BINS", "READ_BYTES")}
        self.addCleanup(lambda: [setattr(self.plot, n, v) for n, v in saved.items()])
        self.plot.MAX_POINTS_IN_TIME = self.plot.MAX_POINTS_IN_PLANE = 100
        self.plot.TIME_BINS = 64
        self.plot.READ_BYTES = 4096
        path = os.path.join(folder, report["result"])
        reduction = self.plot.read_result(path, report["samples"], report["combined"])

        rows = np.loadtxt(path)
        count = rows.shape[0]
        self.assertEqual(reduction.count, count)
        bins = np.arange(count) * 64 // count
        for k in range(64):
            inside = rows[bins == k]
            self.assertEqual(reduction.in_bin[k], inside.shape[0])
            self.assertEqual((reduction.t_first[k], reduction.t_last[k]),
                             (inside[0, 0], inside[-1, 0]))
            np.testing.assert_array_equal(reduction.low[:, k], inside[:, 1:].min(axis=0))
            np.testing.assert_array_equal(reduction.high[:, k], inside[:, 1:].max(axis=0))
            np.testing.assert_allclose(reduction.total[:, k], inside[:, 1:].sum(axis=0),
                                       rtol=1e-12)
        # The histogram's square grew block by block; it must hold every
        # sample in the cell that its final size puts it in.
        h, cells, centre = reduction.half_width, self.plot.HISTOGRAM_CELLS, report["combined"]
        self.assertGreater(h, np.max(np.abs(rows[:, 1] - centre.real)))
        self.assertGreater(h, np.max(np.abs(rows[:, 2] - centre.imag)))
        ix = ((rows[:, 1] - centre.real + h) * (cells / (2 * h))).astype(int)
        iy = ((rows[:, 2] - centre.imag + h) * (cells / (2 * h))).astype(int)
        expected = np.zeros((cells, cells), dtype=np.int64)
        np.add.at(expected, (ix, iy), 1)
        np.testing.assert_array_equal(reduction.histogram, expected)

        figure = self.plot.draw(report, reduction)
        self.assertEqual(len(figure.axes), 4)
        self.assertIn("min/max envelope of 4,000 samples in 64 time bins",
                      figure.axes[0].get_title())
        self.assertIn("2-D histogram of 4,000 samples", figure.axes[1].get_title())


def report_of(snrs, combined_snr, weights):
    """A report as parse_report gives it, for the drawing alone."""
    channels = len(snrs)
    return {"name": "cap.txt", "channels": channels, "samples": 200, "fc": 0.0,
            "signals": [0.01] * channels, "snrs": list(snrs), "weights": list(weights),
            "combined": complex(0.2, 0.1), "combined_snr": combined_snr, "result": "cap_out.txt"}


class PlotLayoutTest(TempDirCase):
    """Nothing of the picture collides with a legend or leaves the figure,
    whatever the SNRs and the channel count; no warning reaches stderr."""

    @classmethod
    def setUpClass(cls):
        cls.plot = load_program(PLOT, "optcomb_plot")

    def drawn(self, report):
        reduction = self.plot.Reduction(report["samples"], report["combined"])
        rng = np.random.default_rng(1)
        reduction.add(np.column_stack([np.arange(200) / 8000.0, rng.standard_normal((200, 2))]))
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            figure = self.plot.draw(report, reduction)
            figure.canvas.draw()
        self.assertEqual([str(w.message) for w in caught], [])
        return figure

    def check_clear(self, figure):
        renderer = figure.canvas.get_renderer()
        whole = figure.bbox
        for axes in figure.axes:
            legend = axes.get_legend()
            box = legend.get_window_extent(renderer)
            self.assertTrue(whole.x0 <= box.x0 and box.x1 <= whole.x1 and
                            whole.y0 <= box.y0 and box.y1 <= whole.y1,
                            f"the legend of {axes.get_title()!r} leaves the figure")
            for text in axes.texts:
                if not text.get_text():
                    continue
                self.assertFalse(box.overlaps(text.get_window_extent(renderer)),
                                 f"{text.get_text()!r} under the legend of {axes.get_title()!r}")
        return renderer

    def test_layouts(self):
        rng = np.random.default_rng(4)
        cases = [
            ("negative SNRs", report_of([1.05, 1.08, -9.15], 4.57,
                                        [0.45 + 0.9j, 1, 0.27 - 0.21j])),
            ("all SNRs below zero", report_of([-12.0, -20.5], -8.0, [1, -0.5 + 0.5j])),
            ("one channel", report_of([39.3], 39.3, [1])),
            ("60 channels", report_of(rng.normal(0, 6, 60), 20.0,
                                      0.5 * np.exp(1j * np.arange(60)))),
            ("300 channels", report_of(rng.normal(0, 6, 300), 30.0,
                                       0.5 * np.exp(1j * np.arange(300)))),
        ]
        for name, report in cases:
            with self.subTest(name):
                figure = self.drawn(report)
                self.check_clear(figure)
                count = report["channels"]
                self.assertIn(f"cap.txt: {count} channel{'s' if count > 1 else ''}, ",
                              figure._suptitle.get_text())
                # The SNR values stand clear of one another.
                renderer = figure.canvas.get_renderer()
                boxes = [t.get_window_extent(renderer) for t in figure.axes[2].texts]
                for i, a in enumerate(boxes):
                    for b in boxes[i + 1:]:
                        self.assertFalse(a.overlaps(b))
                # Every bar's value is within the panel.
                panel = figure.axes[2].get_window_extent(renderer)
                for box in boxes:
                    self.assertTrue(panel.y0 <= box.y0 and box.y1 <= panel.y1)


class PlotEndingsTest(TempDirCase):
    """Every ending of optcomb-plot is one line and a status, with no picture
    cut or left behind."""

    def test_standard_output_closed_or_full(self):
        # optcomb goes on when it cannot write its report; so does the picture.
        for name, kwargs in [("closed", {"preexec_fn": lambda: os.close(1)}),
                             ("full", {"stdout": open("/dev/full", "wb")})]:
            with self.subTest(name):
                folder = self.folder()
                copy_example(folder)
                done = subprocess.run([PLOT, "capture.txt"], cwd=folder, stdin=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE, env={**os.environ, **PLOT_ENV},
                                      **kwargs)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stderr.count(b"\n"), 1, done.stderr)
                self.assertIn(b"optcomb-plot: drew capture_plot.png (the report could not be "
                              b"written to standard output", done.stderr)
                self.assertEqual(png_size(os.path.join(folder, "capture_plot.png")), (1200, 800))

    def test_pictures_refused_or_not_written(self):
        folder = self.folder()
        copy_example(folder)
        os.symlink("/proc/self/fd/1", os.path.join(folder, "out.png"))
        os.mkfifo(os.path.join(folder, "fifo.svg"))
        for target, message in [("out.png", b"out.png: cannot write: not a regular file"),
                                ("fifo.svg", b"fifo.svg: cannot write: not a regular file"),
                                ("none/p.svg", b"none/p.svg: cannot write")]:
            with self.subTest(target):
                before = sorted(os.listdir(folder))
                done = run([PLOT, "capture.txt", "-o", target], folder, PLOT_ENV)
                self.assertEqual(done.returncode, 73)
                self.assertIn(message, done.stderr)
                self.assertEqual(done.stderr.count(b"\n"), 1)
                self.assertEqual(sorted(n for n in os.listdir(folder) if n != "capture_out.txt"),
                                 sorted(n for n in before if n != "capture_out.txt"))

    def test_picture_on_a_full_file_system(self):
        # A file system of 64 KiB, nearly full: the SVG does not fit, and no
        # cut SVG is left.  Root mounts it; another user may not.
        folder = self.folder()
        copy_example(folder)
        full = os.path.join(folder, "full")
        os.mkdir(full)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", full],
                                 stderr=subprocess.DEVNULL).returncode == 0
        if not mounted:
            self.skipTest("no small file system can be mounted here")
        self.addCleanup(subprocess.run, ["umount", full])
        write(os.path.join(full, "fill"), b"\0" * 60000)
        for picture in ("full/p.svg", "full/p.png"):
            with self.subTest(picture):
                done = run([PLOT, "capture.txt", "-o", picture], folder, PLOT_ENV)
                self.assertEqual(done.returncode, 73, done.stderr)
                self.assertIn(b"cannot write: No space left on device", done.stderr)
                self.assertEqual(os.listdir(full), ["fill"])


class PlotSignalsTest(TempDirCase):

    def test_signals_passed_on_to_optcomb(self):
        # optcomb stands in for a run that takes a while; a signal to
        # optcomb-plot reaches it, and optcomb-plot ends by the same signal.
        folder = self.folder()
        slow = os.path.join(folder, "slow")
        write(slow, b"#!/bin/sh\ntrap 'kill $!; echo stopped >> got; exit 9' INT TERM HUP\n"
                    b"sleep 30 >/dev/null 2>&1 </dev/null &\necho started > started\nwait\n")
        os.chmod(slow, 0o755)
        for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal.Signals(signum).name):
                for name in ("started", "got"):
                    if os.path.exists(os.path.join(folder, name)):
                        os.unlink(os.path.join(folder, name))
                child = subprocess.Popen([PLOT, "x.txt"], cwd=folder, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                         env={**os.environ, "OPTCOMB": slow})
                deadline = time.monotonic() + 20
                while not os.path.exists(os.path.join(folder, "started")):
                    self.assertLess(time.monotonic(), deadline)
                    time.sleep(0.01)
                child.send_signal(signum)
                stderr = child.stderr.read()
                child.stderr.close()
                child.wait()
                self.assertEqual(child.returncode, -signum)
                self.assertEqual(stderr, b"optcomb-plot: stopped by %s; no picture drawn\n"
                                 % signal.Signals(signum).name.encode())
                with open(os.path.join(folder, "got")) as f:
                    self.assertEqual(f.read(), "stopped\n")


class PlotPassThroughTest(TempDirCase):

    def test_optcomb_failures_and_stops_pass_through(self):
        # arguments, files of the folder; optcomb-plot must end as optcomb does,
        # with the same output, and draw nothing.
        cases = [
            ("no arguments", [], {}),
            ("no such file", ["gone.txt"], {}),
            ("file too short", ["gap.txt"], {"gap.txt": b"0 1 2\n\n\n3 4 5\n6 7 8\n"}),
            ("first line of two fields", ["two.txt"], {"two.txt": b"0 1\n2 3\n"}),
            ("empty file", ["empty.txt", "fc=5"], {"empty.txt": b""}),
        ]
        for name, argv, files in cases:
            with self.subTest(name):
                drawn, plain = self.folder(), self.folder()
                for folder in (drawn, plain):
                    for file_name, content in files.items():
                        write(os.path.join(folder, file_name), content)
                done = run([PLOT] + argv, drawn, PLOT_ENV)
                direct = run_optcomb(plain, *argv)
                self.assertEqual((done.returncode, done.stdout, done.stderr),
                                 (direct.returncode, direct.stdout, direct.stderr))
                self.assertEqual(sorted(os.listdir(drawn)), sorted(os.listdir(plain)))

    def test_own_failures(self):
        folder = self.folder()
        copy_example(folder)
        cases = [
            (["capture.txt", "-o"], PLOT_ENV, 64, b"-o needs a picture name"),
            (["capture.txt", "-o", "x.jpg"], PLOT_ENV, 64, b"must be a .png or .svg file"),
            (["capture.txt"], {"OPTCOMB": os.path.join(folder, "none")}, 127, b"cannot run"),
        ]
        for argv, env, status, message in cases:
            with self.subTest(argv=argv, env=env):
                done = run([PLOT] + argv, folder, env)
                self.assertEqual(done.returncode, status)
                self.assertIn(message, done.stderr)
                self.assertEqual(done.stdout, b"")
        self.assertEqual(sorted(os.listdir(folder)), ["capture.txt"])

    def test_optcomb_found_beside_the_program_then_on_path(self):
        beside, on_path = self.folder(), self.folder()
        shutil.copy(PLOT, beside)
        os.symlink(OPTCOMB, os.path.join(beside, "optcomb"))
        os.symlink(OPTCOMB, os.path.join(on_path, "optcomb"))
        lone = self.folder()
        shutil.copy(PLOT, lone)
        for program, path in ((os.path.join(beside, "optcomb-plot"), "/usr/bin:/bin"),
                              (os.path.join(lone, "optcomb-plot"), on_path + ":/usr/bin:/bin")):
            with self.subTest(program=program):
                folder = self.folder()
                done = run([program], folder, {"PATH": path}, drop=("OPTCOMB",))
                # A run without arguments: optcomb's orderly stop, status 0.
                self.assertEqual((done.returncode, done.stdout), (0, b"filename missing\r\n"))


if __name__ == "__main__":
    main()
