"""The table of input forms: how each is detected, which options it takes,
what reads it and which Debian package that needs.  A refusal of an option
that a form does not take comes from here, before anything is read."""

import importlib
from collections import namedtuple

from .raw import SUFFIXES

# The options that depend on the form, as the command line spells them.
FLAGS = {"rate": "--rate", "start": "--start", "offset": "--offset",
         "channels_first": "--channels-first", "channels": "--channels", "format": "--format",
         "var": "--var", "sigmf": "--sigmf"}

# title, how it is detected, the options it takes, "module.function" of
# prepare(paths, opts, out), the module and Debian package it needs (or None),
# "module.function" of describe_recording(paths, opts), the recording written
# instead of a text copy where the layout allows one (or None),
# whether several inputs are read as channels.  The modules are loaded when
# their form is read.
Form = namedtuple("Form", "title detected options reader needs describer several")


def function(name):
    module, _, attribute = name.rpartition(".")
    return getattr(importlib.import_module("." + module, __package__), attribute)


def prepare(form, paths, opts, out):
    return function(form.reader)(paths, opts, out)


def describe_recording(form, paths, opts):
    return function(form.describer)(paths, opts)


ARRAY = {"rate", "start", "offset", "channels_first"}
SIGMF = {"rate", "start", "offset"}
SCIPY = ("scipy", "python3-scipy")
PANDAS = ("pandas", "python3-pandas")

FORMS = {
    "text": Form("text table", "text that is none of the forms below",
                 {"rate", "start"}, "text_table.prepare", None, None, False),
    "scope": Form("oscilloscope export", "text whose header has Start and Increment columns",
                  set(), "scope.prepare_scope", PANDAS, None, False),
    "datetime": Form("table of dates and times", "text whose first column holds dates "
                     "and times", set(), "dates.prepare_datetime", PANDAS, None, False),
    "npy": Form("NumPy .npy array", "\\x93NUMPY", ARRAY | {"sigmf"}, "npy.prepare", None,
                "npy.describe_recording", False),
    "npz": Form("NumPy .npz archive", "a ZIP archive of .npy files", ARRAY | {"var"},
                "npz.prepare_npz", None, None, False),
    "mat5": Form("MATLAB v5 file", "MATLAB 5.0 MAT-file", ARRAY | {"var"},
                 "matlab.prepare_mat5", SCIPY, None, False),
    "mat73": Form("MATLAB v7.3 file", "MATLAB 7.3 MAT-file, HDF5 at byte 512",
                  ARRAY | {"var"}, "matlab.prepare_mat73", ("h5py", "python3-h5py"), None,
                  False),
    "wav": Form("WAV file", "RIFF, RIFX or RF64 ... WAVE", {"start"}, "wav.prepare", SCIPY,
                None, False),
    "sigmf_archive": Form("SigMF archive", "a tar file (ustar at byte 257), or the name .sigmf",
                          SIGMF | {"var"}, "sigmf_archive.prepare_archive", None, None, False),
    "sigmf_collection": Form("SigMF collection", "the name .sigmf-collection",
                             SIGMF | {"var"}, "sigmf_collection.prepare_collection", None,
                             None, False),
    "sigmf": Form("SigMF recording", "the names .sigmf-meta, .sigmf-data or the base name",
                  SIGMF, "sigmf.prepare", None, None, False),
    "raw": Form("raw interleaved file", "--format, or the names " + " ".join(SUFFIXES),
                {"format", "channels", "rate", "start", "offset", "sigmf"}, "raw.prepare",
                None, "raw.describe_recording", True),
}


def given(opts):
    return [key for key in FLAGS if getattr(opts, key) not in (None, False)]


def refused_options(form, opts):
    """The flags given that FORM does not take."""
    return [FLAGS[key] for key in given(opts) if key not in form.options]


def taken(form):
    return ", ".join(FLAGS[key] for key in FLAGS if key in form.options) or "no options"
