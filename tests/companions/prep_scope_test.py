#!/usr/bin/python3
"""optcomb-prep on oscilloscope exports (a header with Start and Increment
columns, a units row below it, read with pandas): two scope channels as the
I and Q of each complex channel, the time base from Start and Increment."""

import os

import numpy as np

from companion_case import FormCase, clean_from_arrays, main, tone_samples, write

S2 = tone_samples(30, 2)


def volts(samples):
    """The scope's texts of each channel's I and Q, and the singles they
    read as."""
    parts = np.empty((samples.shape[0], 4))
    parts[:, 0::2], parts[:, 1::2] = samples.real, samples.imag
    texts = [["%.3e" % v for v in row] for row in parts]
    return texts, np.array([[np.float32(float(t)) for t in row] for row in texts])


TEXTS, SINGLES = volts(S2)
START, INCREMENT = -1e-3, 2e-6


def export(trailing=","):
    head = f"X,CH1,CH2,CH3,CH4,Start,Increment{trailing}\n" \
           f"Sequence,Volt,Volt,Volt,Volt,{START:e},{INCREMENT:e}\n"
    return head + "".join(f"{i}," + ",".join(row) + f"{trailing}\n" for i, row in enumerate(TEXTS))


class PrepScopeTest(FormCase):

    def test_forms(self):
        times = [START + i * INCREMENT for i in range(30)]
        for name, content in [("with trailing separators", export()),
                              ("without them", export(""))]:
            with self.subTest(name):
                folder = self.folder()
                write(os.path.join(folder, "cap.csv"), content.encode())
                self.check_form(folder, ["cap.csv"], clean_from_arrays(times, SINGLES),
                                ("oscilloscope export: CH1, CH2 as I, Q of channel 1, CH3, CH4 as "
                                 "I, Q of channel 2", "header line and units row dropped",
                                 "Start -0.001 + X x Increment 2e-06 s"))

    def test_refusals(self):
        odd = "X,CH1,CH2,CH3,Start,Increment\nSequence,Volt,Volt,Volt,0,1e-6\n0,1,2,3\n"
        no_base = "X,CH1,CH2,Start,Increment\nSequence,Volt,Volt,a,b\n0,1,2\n"
        for name, content, tail, status, message in [
                ("an odd number of scope channels", odd, [], 1,
                 "cap.csv: 3 scope channels: the channels pair up as I and Q"),
                ("no numbers under Start and Increment", no_base, [], 1,
                 "cap.csv: the units row holds no numbers under Start and Increment"),
                ("--rate", export(), ["--rate", "1"], 2,
                 "cap.csv: an oscilloscope export takes no --rate")]:
            with self.subTest(name):
                folder = self.folder()
                write(os.path.join(folder, "cap.csv"), content.encode())
                self.check_refusal(folder, ["cap.csv", *tail], status, message)


if __name__ == "__main__":
    main()
