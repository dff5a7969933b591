#!/usr/bin/env python3
"""Writes examples/capture.txt: three antenna channels receiving one tone at
-1500 Hz (so that fc=1500 brings it to 0 Hz) with noise that is partly common
to all channels, at different signal-to-noise ratios per channel; and the
same samples as a SigMF recording, capture.sigmf-meta and capture.sigmf-data
(cf32_le, three channels interleaved, 8000 samples/s), which optcomb reads
into the same numbers."""
import cmath
import json
import math
import random
import struct
import sys

def main(path="capture.txt", lines=4000, rate=8000.0, tone=-1500.0):
    rng = random.Random(20261222)
    amplitude = [0.012, 0.006, 0.003]
    phase = [0.3, -1.1, 2.0]
    own_noise = [0.004, 0.008, 0.010]
    common_noise = 0.006
    samples = []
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
            # The singles that the text reads as, for the recording (a field
            # without a point or an exponent reads as an integer: "-0" as 0).
            samples.append(struct.pack("<6f", *(float(f) if any(c in f for c in ".eE")
                                                else float(int(f)) for f in fields[1:])))
    base = path[:-len(".txt")] if path.endswith(".txt") else path
    with open(base + ".sigmf-data", "wb") as data:
        data.write(b"".join(samples))
    meta = {"global": {"core:datatype": "cf32_le", "core:sample_rate": rate,
                       "core:num_channels": 3, "core:version": "1.2.0",
                       "core:description": "the bundled example of optcomb: a tone at -1500 Hz "
                                           "received by three antennas"},
            "captures": [{"core:sample_start": 0}], "annotations": []}
    with open(base + ".sigmf-meta", "w", newline="\n") as out:
        out.write(json.dumps(meta, indent=2) + "\n")

if __name__ == "__main__":
    main(*sys.argv[1:2])
