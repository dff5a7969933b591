#!/usr/bin/env python3
"""Writes examples/capture.txt: three antenna channels receiving one tone at
-1500 Hz (so that fc=1500 brings it to 0 Hz) with noise that is partly common
to all channels, at different signal-to-noise ratios per channel."""
import cmath
import math
import random
import sys

def main(path="capture.txt", lines=4000, rate=8000.0, tone=-1500.0):
    rng = random.Random(20261222)
    amplitude = [0.012, 0.006, 0.003]
    phase = [0.3, -1.1, 2.0]
    own_noise = [0.004, 0.008, 0.010]
    common_noise = 0.006
    with open(path, "w", newline="\n") as out:
        for i in range(lines):
            t = i / rate
            turn = cmath.exp(1j * 2.0 * math.pi * tone * t)
            common = complex(rng.gauss(0, common_noise), rng.gauss(0, common_noise))
            fields = ["%.16g" % t]
            for a, ph, own in zip(amplitude, phase, own_noise):
                x = a * cmath.exp(1j * ph) * turn + common * 0.7
                x += complex(rng.gauss(0, own), rng.gauss(0, own))
                fields.append("%.7g" % x.real)
                fields.append("%.7g" % x.imag)
            out.write(" ".join(fields) + "\n")

if __name__ == "__main__":
    main(*sys.argv[1:2])
