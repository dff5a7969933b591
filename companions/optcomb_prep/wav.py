"""WAV files of I/Q pairs (as SDR programs record them): channel 1 (left) is
I and channel 2 (right) Q of the first complex channel, 3 and 4 of the
second, and so on; the rate comes from the header.  Read by scipy.io.wavfile
(int16, int32, float32, float64, 8-bit and WAVE_FORMAT_EXTENSIBLE)."""

import warnings

import numpy as np

from .errors import Failure, echo, plural
from .samples import RateTimes, exact_in_single, write_array

# 8-bit WAV samples are unsigned with their zero at 128.
U8_ZERO = 128.0


def prepare(paths, opts, out):
    path = paths[0]
    from scipy.io import wavfile
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            try:
                rate, data = wavfile.read(path, mmap=True)
            except ValueError:
                # 24-bit samples cannot be mapped; they are read whole.
                rate, data = wavfile.read(path, mmap=False)
    except Exception as error:      # scipy's reader raises many kinds of errors
        raise Failure(f"{path}: not a WAV file that can be read: {echo(str(error), 120)}")
    parts = data.shape[1] if data.ndim == 2 else 1
    if parts % 2:
        raise Failure(f"{path}: a WAV file of {plural(parts, 'channel')}: I/Q samples take "
                      "two WAV channels each (left I, right Q)")
    if data.shape[0] == 0:
        raise Failure(f"{path}: no samples")
    if rate <= 0:
        raise Failure(f"{path}: the header's sample rate is {rate}")
    channels = parts // 2
    offset = U8_ZERO if data.dtype == np.uint8 else None
    start = 0.0 if opts.start is None else opts.start
    times = RateTimes(float(rate), start, where=path, origin="the header's rate")
    write_array(data, times, out, lambda row: f"{path}: sample {row}", offset)
    notes = [f"WAV of {plural(parts, 'channel')} {data.dtype} at {rate} Hz, "
             f"read as I, Q of {plural(channels, 'channel')}"]
    if offset is not None:
        notes.append(f"8-bit samples minus {offset!r}")
    if not exact_in_single(data.dtype):
        notes.append("samples rounded to single precision")
    notes.append(times.describe())
    return [f"{plural(channels, 'channel')}, {plural(data.shape[0], 'sample')}"] + notes
