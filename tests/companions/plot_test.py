#!/usr/bin/python3
"""optcomb-plot: the report passed through, the picture of the bundled example,
the reduction of a long run, and optcomb's failures passed through."""

import os
import shutil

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
