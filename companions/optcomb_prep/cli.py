"""The command line of optcomb-prep: which form the input has (formats),
where the output goes, and the one line that every ending prints."""

import argparse
import importlib.util
import math
import os
import signal
import warnings

from . import formats, output, sigmf_write
from .detect import detect
from .errors import PROG, Failure, NoRecording, Stopped, Usage, note, say
from .formats import FORMS, refused_options, taken
from .raw import TYPES
from .output import same_file
from .sigmf import DATA, META, recording_base

USAGE = (f"{PROG} IN [IN ...] [-o OUT] [--rate HZ] [--start SECONDS] [--offset VALUE] "
         "[--format TYPE] [--channels M] [--channels-first] [--var NAME] [--sigmf | --text]")
# Status of an ending that no rule foresaw (EX_SOFTWARE).
EXIT_INTERNAL = 70
STOPPING = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


class Parser(argparse.ArgumentParser):
    """argparse whose errors are one line (status 2) and whose help is written
    to standard output without a traceback where that is closed or full."""

    def error(self, message):
        raise Usage(f"{PROG}: {message}; usage: {USAGE}")

    def print_help(self, file=None):
        data = self.format_help().encode()
        try:
            while data:
                data = data[os.write(1, data):]
        except OSError as error:
            raise Failure(f"{PROG}: standard output: {error.strerror}")


def positive_number(text):
    value = float(text)
    if not math.isfinite(value) or value <= 0:
        raise ValueError(text)
    return value


def finite_number(text):
    value = float(text)
    if not math.isfinite(value):
        raise ValueError(text)
    return value


def channel_count(text):
    value = int(text)
    if value < 1:
        raise ValueError(text)
    return value


positive_number.__name__ = "positive number"
finite_number.__name__ = "number"
channel_count.__name__ = "channel count"


def parser():
    p = Parser(prog=PROG, usage=USAGE,
               description="Write a capture from another tool (text tables, oscilloscope "
                           "exports, NumPy, MATLAB, WAV, raw I/Q files, SigMF recordings, "
                           "archives and collections) as the plain text file optcomb reads; a "
                           "binary input whose bytes already are samples that optcomb reads "
                           "(a complex or re, im .npy, one raw file) gets a SigMF recording's "
                           ".sigmf-meta beside it instead.")
    p.add_argument("inputs", metavar="IN", nargs="+")
    p.add_argument("-o", "--output", metavar="OUT",
                   help="output file (default: IN with .txt, lower-cased)")
    p.add_argument("--rate", type=positive_number, metavar="HZ",
                   help="sample rate: the time stamps i/HZ of input without them")
    p.add_argument("--start", type=finite_number, metavar="SECONDS",
                   help="time stamp of sample 0 with --rate (default 0)")
    p.add_argument("--offset", type=finite_number, metavar="VALUE",
                   help="taken from every sample part (the zero of unsigned samples)")
    p.add_argument("--format", choices=sorted(TYPES), metavar="TYPE",
                   help="raw interleaved samples: " + ", ".join(TYPES))
    p.add_argument("--channels", type=channel_count, metavar="M",
                   help="channels of each raw file (default 1)")
    p.add_argument("--channels-first", action="store_true",
                   help="an array of channels x samples")
    p.add_argument("--var", metavar="NAME",
                   help="the array of a .npz or .mat, the recording of a SigMF archive "
                        "or collection")
    which = p.add_mutually_exclusive_group()
    which.add_argument("--sigmf", action="store_true",
                       help="a .sigmf-meta beside a binary input or a refusal (by default, "
                            "a text copy where its layout allows no recording)")
    which.add_argument("--text", action="store_true",
                       help="a text copy of a binary input instead of a .sigmf-meta beside it")
    return p


def default_output(path, base):
    """IN's folder, IN's file name lower-cased with its suffix replaced by .txt."""
    name = os.path.basename(base if base is not None else path)
    if base is None:
        stem, _ = os.path.splitext(name)
        name = stem if stem else name
    return os.path.join(os.path.dirname(path), name.lower() + ".txt")


def lower_name(path):
    """optcomb lower-cases the name it is given, so the output's file name is
    written lower-cased."""
    folder, name = os.path.split(path)
    return os.path.join(folder, name.lower())


def a(title):
    return ("an " if title[0] in "aeiou" else "a ") + title


def missing(module):
    """Whether a module that a form needs is not installed."""
    return importlib.util.find_spec(module) is None


def check_form(form, opts):
    path = opts.inputs[0]
    refused = refused_options(form, opts)
    if refused:
        raise Usage(f"{path}: {a(form.title)} takes no {' '.join(refused)} "
                    f"(it takes {taken(form)})")
    if len(opts.inputs) > 1 and not form.several:
        raise Usage(f"{opts.inputs[1]}: several inputs are read as the channels of raw "
                    f"files only (--format); {path} is {a(form.title)}")
    if opts.sigmf and opts.start is not None:
        raise Usage(f"{path}: --start has no place in a recording's metadata (its time "
                    "stamps count from 0); drop --sigmf for a text copy")
    if form.needs is not None and missing(form.needs[0]):
        raise Failure(f"{path}: reading {a(form.title)} needs {form.needs[1]} "
                      f"(apt-get install {form.needs[1]})")


def recording_for(form, paths, opts):
    """The recording to describe instead of a text copy, or None (with the
    reason for the summary line) where a text copy is written: a recording
    wherever the form's layout allows one, a text copy otherwise and with
    --text; --sigmf refuses an input that has none."""
    if opts.text or form.describer is None:
        return None, None
    if not opts.sigmf:
        if opts.start is not None:
            return None, "written as text: --start has no place in a recording"
        if opts.output and not opts.output.endswith(sigmf_write.META):
            return None, None
    try:
        return sigmf_write.checked(formats.describe_recording(form, paths, opts)), None
    except NoRecording as refusal:
        if opts.sigmf:
            raise Failure(f"{refusal}; drop --sigmf for a text copy")
        return None, f"written as text: {refusal.reason}"


def main(argv):
    opts = parser().parse_args(argv)
    paths = opts.inputs
    path = paths[0]
    kind, probe = detect(path, opts)
    try:
        form = FORMS[kind]
        check_form(form, opts)
        opts.probe = probe
        base = recording_base(path) if kind == "sigmf" else None
        recording, why_text = recording_for(form, paths, opts)
        if recording is not None:
            output_path = lower_name(opts.output) if opts.output else sigmf_write.meta_name(path)
            sigmf_write.check_place(output_path, path)
        else:
            output_path = lower_name(opts.output) if opts.output else default_output(path, base)
        inputs = list(paths) if base is None else [base + META, base + DATA]
        for name in inputs:
            if os.path.abspath(name) == os.path.abspath(output_path) or \
                    same_file(name, output_path):
                raise Failure(f"{output_path}: would overwrite the input; "
                              "name another output with -o")
        if os.path.isdir(output_path):
            raise Failure(f"{output_path}: is a folder")
        out = output.OutputFile(output_path)
        try:
            if recording is not None:
                parts = sigmf_write.write(recording, out)
            else:
                parts = formats.prepare(form, paths, opts, out)
            out.commit()
        except BaseException:
            out.discard()
            raise
    finally:
        if probe is not None:
            probe.close()
    if why_text:
        parts.append(why_text)
    folder = os.path.dirname(output_path)
    if folder != folder.lower():
        parts.append(f"optcomb lower-cases the folder's name too: run it in {folder}")
    note(f"wrote {output_path}: " + "; ".join(parts))
    return 0


def stop(signum, frame):
    raise Stopped(signum)


def end_by_signal(signum):
    """Ends the program as the signal would have, so that a shell sees it."""
    signal.signal(signum, signal.SIG_DFL)
    os.kill(os.getpid(), signum)
    os._exit(128 + signum)


def call(argv):
    """main() with every ending one line and a status: failures, signals,
    and anything unforeseen, with nothing left behind."""
    try:
        return main(argv)
    except Failure as failure:
        say(str(failure))
        return failure.status
    except Stopped as stopped:
        output.discard_all()
        say(f"{PROG}: stopped by {signal.Signals(stopped.signum).name}; nothing written")
        end_by_signal(stopped.signum)
    except MemoryError:
        output.discard_all()
        say(f"{PROG}: out of memory")
        return 1
    except OSError as error:
        output.discard_all()
        say(f"{PROG}: {error.filename or 'input'}: {error.strerror}")
        return 1
    except Exception as error:   # a fault of this program: still one line
        output.discard_all()
        say(f"{PROG}: internal error ({type(error).__name__}: {error}); please report it")
        return EXIT_INTERNAL


def run(argv):
    """The program: SIGINT, SIGTERM and SIGHUP end it as failures do (one
    line, no output left), warnings of the libraries stay off stderr."""
    for signum in STOPPING:
        signal.signal(signum, stop)
    warnings.simplefilter("ignore")
    return call(argv)
