"""Writes examples/spline/scene.toml: a lake bottom survey seen by a camera (mode P).

The scene: a round lake of radius 10 m whose bottom colour was surveyed on a 0.5 m grid
(2 samples per metre) as red, green and blue reflectances: darker and bluer over the deep
centre, lighter towards the sandy rim, with a faint ripple pattern. A camera on the shore
sees the lake obliquely in a 60 x 80 image; the plane projective transform H puts the far
shore near the top rows, smaller, and the near shore at the bottom rows, larger, so that
the samples crowd together in the far part of the image and leave gaps in the near part.
G, the inverse transform, and the rotation are read by mode P but not used; they are
written as the inverse of H and 0 so that the file also suits a look at it from the image
side. `lakelight-scene build examples/spline/scene.toml -o examples/spline` then writes the
positional SplinePre.txt.
"""
import math
import pathlib

HERE = pathlib.Path(__file__).resolve().parent
OUT = HERE.parent / "examples" / "spline" / "scene.toml"


def fmt(value):
    """A real written so that it reads back as the same double."""
    return repr(float(value))

RADIUS = 10.0   # disc radius e, metres
DENSITY = 2.0   # samples per metre f
ROWS, COLUMNS = 60, 80

# H: U = (-1.3 y + 23.45) / w, V = (2.5 x + 1.2 y + 40) / w, w = 0.03 y + 1.
H = [[0.0, -1.3, 23.45],
     [2.5, 1.2, 40.0],
     [0.0, 0.03, 1.0]]


def inverse(m):
    """The inverse of a 3 x 3 matrix by cofactors."""
    (a, b, c), (d, e, f), (g, h, i) = m
    det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g)
    cof = [[e * i - f * h, c * h - b * i, b * f - c * e],
           [f * g - d * i, a * i - c * g, c * d - a * f],
           [d * h - e * g, b * g - a * h, a * e - b * d]]
    return [[v / det for v in row] for row in cof]


def bottom_colour(x, y):
    """Red, green and blue reflectance of the lake bottom at (x, y)."""
    rim = min(1.0, (x * x + y * y) / (RADIUS * RADIUS))
    ripple = 0.01 * math.cos(x / 1.5) * math.sin(y / 2.0)
    return (0.05 + 0.12 * rim + ripple,
            0.09 + 0.10 * rim + ripple,
            0.14 + 0.04 * rim + 0.5 * ripple)


k = int((RADIUS * 2 + 1) * DENSITY)  # the matrix size K of mode P
channels = [[], [], []]
for i in range(k + 1):
    rows = [[], [], []]
    for j in range(k + 1):
        x = i / DENSITY - (RADIUS + 1)
        y = j / DENSITY - (RADIUS + 1)
        for row, value in zip(rows, bottom_colour(x, y)):
            row.append(fmt(round(value, 6)))
    for channel, row in zip(channels, rows):
        channel.append(row)

lines = [
    "# Spline example (mode P): a lake bottom survey of a round lake of radius 10 m, sampled",
    "# every 0.5 m, seen obliquely by a 60 x 80 camera. Made by tools/make_spline_example.py;",
    "#   build/release/bin/lakelight-scene build examples/spline/scene.toml -o examples/spline",
    "# writes SplinePre.txt beside this file.",
    'mode = "P"',
    "",
    "# projection H (plane to image) and its inverse G, row by row",
]
for name, m in (("h", H), ("g", inverse(H))):
    for r in range(3):
        lines.append(" ".join(f"{name}{r + 1}{c + 1} = {fmt(m[r][c])}" for c in range(3))
                     .replace(" " + name, "\n" + name))
lines += [
    "",
    f"rows = {ROWS}",
    f"columns = {COLUMNS}",
    f"referenceRows = {ROWS}",
    f"referenceColumns = {COLUMNS}",
    f"discRadius = {fmt(RADIUS)}  # metres",
    f"density = {fmt(DENSITY)}  # samples per metre",
]
for n, channel in enumerate(channels, start=1):
    lines.append("")
    lines.append(f"# channel {n}: {('red', 'green', 'blue')[n - 1]} reflectance, "
                 f"{k + 1} rows of {k + 1} samples")
    lines.append(f"channel{n} = [")
    for row in channel:
        lines.append("  [" + ", ".join(row) + "],")
    lines.append("]")
OUT.write_text("\n".join(lines) + "\n")
