"""optcomb-prep: files from other tools written as the text file optcomb reads,
or described as a SigMF recording where their bytes already are its samples.

One module per form of input (text tables, oscilloscope exports, NumPy arrays,
MATLAB files, WAV, raw interleaved samples, SigMF recordings, archives and
collections); `formats` holds the table of forms, how each is detected and
which options it takes; `cli` is the command line."""
