"""Turns a mode P result into a mode S grid file: tools/spline_pre_to_source.py <folder>.

Reads SplinePre.txt (for the image size) and SplinePreDest.txt (the sparse image) in the
folder and writes SplineSource.txt there: the image rows and columns as the grid's, one
channel's values (channel 1 unless --channel says otherwise) with the hit flags as the
fixed-cell flags, both with their last, handed-through entry, then the tolerance and the
sweep limit. The values are copied as the result file wrote them.
"""
import argparse
import pathlib

parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
parser.add_argument("folder", type=pathlib.Path)
parser.add_argument("--channel", type=int, choices=(1, 2, 3), default=1)
parser.add_argument("--tolerance", default="1e-7")
parser.add_argument("--sweeps", default="20000")
args = parser.parse_args()

tokens = (args.folder / "SplinePre.txt").read_text().split()
rows, columns = int(tokens[18]), int(tokens[19])
cells = rows * columns
dest = (args.folder / "SplinePreDest.txt").read_text().splitlines()
if int(dest[0]) != cells:
    raise SystemExit(f"SplinePreDest.txt holds {dest[0]} pixels, SplinePre.txt {rows} x {columns}")
values = dest[1 + (args.channel - 1) * (cells + 1):][:cells + 1]
flags = dest[1 + 3 * (cells + 1):][:cells + 1]
out = [f"{rows} {columns}"] + values + flags + [args.tolerance, args.sweeps]
(args.folder / "SplineSource.txt").write_text("\n".join(out) + "\n")
