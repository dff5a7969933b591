#!/usr/bin/python3
"""The time stamps start + (offset + i)/rate of input without its own: the
check of a recording's metadata, which does not compute them all, must
refuse what writing them refuses, naming the same sample, or nothing."""

import math
import random
import unittest

from companion_case import Prep, main

# rate, start, offset, count
CASES = [
    ("steps beyond the doubles", 1e-310, 0.0, 0, 100),
    ("stamps beyond the doubles from sample 180 on", 1e-306, 0.0, 0, 1000),
    ("sample 0 beyond the doubles", 1e-308, 0.0, 10, 5),
    ("a start that leaves no digits", 8000.0, 1e30, 0, 100),
    ("a start where the steps stop at 2^53", 1.0, 2.0 ** 53 - 100, 0, 300),
    ("an offset where the steps stop at 2^53", 1.0, 0.0, 2 ** 53 - 50, 200),
    ("an offset that leaves no digits", 8000.0, 0.0, 10 ** 29, 10),
    ("steps of three ulps, all later", 1 / (3 * math.ulp(1e10)), 1e10, 0, 40000),
    ("a negative start that leaves no digits", 3.0, -1e17, 0, 40000),
    ("stamps from below 0 to above", 3.0, -1000.0, 0, 40000),
    ("subnormal steps", 1.7e308, 0.0, 0, 1000),
    ("one sample", 1e-310, 0.0, 0, 1),
    ("a common capture", 8000.0, 0.25, 0, 100000),
]


class RateTimesCheckTest(unittest.TestCase):

    def setUp(self):
        self.samples = Prep.module("samples")
        self.errors = Prep.module("errors")

    def refusal(self, run):
        try:
            run()
        except self.errors.Failure as failure:
            return str(failure)
        return None

    def written(self, rate, start, offset, count):
        """The refusal of writing the stamps block by block, or None."""
        times = self.samples.RateTimes(rate, start, offset, where="cap.x")
        block = self.samples.ROWS_PER_BLOCK

        def write_all():
            for first in range(0, count, block):
                times(first, min(block, count - first))
        return self.refusal(write_all)

    def checked(self, rate, start, offset, count):
        times = self.samples.RateTimes(rate, start, offset, where="cap.x")
        return self.refusal(lambda: times.check(count))

    def test_as_writing_them(self):
        for name, *case in CASES:
            with self.subTest(name):
                self.assertEqual(self.checked(*case), self.written(*case))

    def test_the_refusals_named(self):
        expected = {
            "steps beyond the doubles": "sample 1, 0.0 + 1/1e-310 s, is not a finite number",
            "stamps beyond the doubles from sample 180 on":
                "sample 180, 0.0 + 180/1e-306 s, is not a finite number",
            "sample 0 beyond the doubles": "sample 0, 0.0 + 10/1e-308 s, is not a finite number",
            "a start that leaves no digits":
                "sample 1, 1e+30 + 1/8000.0 s, is no later than the one before",
        }
        for name, *case in CASES:
            with self.subTest(name):
                got = self.checked(*case)
                if name in expected:
                    self.assertIn(expected[name], got)
                elif "stop" in name or "leaves" in name:
                    self.assertIn("is no later than the one before", got)
                else:
                    self.assertIsNone(got)

    def test_near_the_last_digits(self):
        # Steps of a quarter to 16 ulps of the start, where the bound does not
        # hold and some stamps come out equal, against writing them.
        rng = random.Random(23)
        for _ in range(300):
            start = rng.choice([1, -1]) * 10 ** rng.uniform(-3, 20)
            rate = 1 / (math.ulp(start) * 2 ** rng.uniform(-2, 4))
            offset = rng.choice([0, rng.randrange(1000)])
            count = rng.randint(1, 3000)
            with self.subTest(rate=rate, start=start, offset=offset, count=count):
                self.assertEqual(self.checked(rate, start, offset, count),
                                 self.written(rate, start, offset, count))

    def test_long_recordings(self):
        # Too long to write, checked at once: 2^40 samples at 2.4 MHz grow;
        # 10^9 at 1e-300 Hz leave the doubles at sample 179769314.
        self.assertIsNone(self.checked(2.4e6, 0.0, 0, 2 ** 40))
        self.assertIn("sample 179769314, 0.0 + 179769314/1e-300 s, is not a finite number",
                      self.checked(1e-300, 0.0, 0, 10 ** 9))


if __name__ == "__main__":
    main()
