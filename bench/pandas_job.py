#!/usr/bin/python3
"""What a user would write instead of optcomb: pandas to read, numpy for the
statistics, inverse and weights, numpy.savetxt (or a joined-string writer)
for the result.  For speed comparisons only; its numbers are not the tool's.
Usage: pandas_job.py FILE [savetxt|join]"""
import sys

import numpy as np
import pandas as pd


def main(path, writer="savetxt"):
    data = pd.read_csv(path, sep=r"\s+", header=None, engine="c").to_numpy()
    t = data[:, 0]
    x = data[:, 1::2] + 1j * data[:, 2::2]
    mean = x.mean(axis=0)
    dev = x - mean
    cov = dev.T @ dev.conj() / len(t)
    snr = 10 * np.log10(np.abs(mean) ** 2 / np.abs(np.diag(cov)) * len(t))
    w = np.conj(np.linalg.inv(cov) @ mean)
    w = w / w[np.argmax(snr)]
    y = x @ w
    out = path[:-4] + "_out.txt" if path.endswith(".txt") else path + "_out.txt"
    if writer == "join":
        with open(out, "w") as f:
            f.write("\n".join("%.16g %.7g %.7g" % row for row in zip(t, y.real, y.imag)))
    else:
        np.savetxt(out, np.column_stack([t, y.real, y.imag]), fmt=["%.16g", "%.7g", "%.7g"])


if __name__ == "__main__":
    main(*sys.argv[1:])
