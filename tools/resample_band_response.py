#!/usr/bin/env python3
"""Resamples satellite spectral response functions to the engine's 70 bands.

    tools/resample_band_response.py FOLDER > data/satellite_band_response_380_725_5nm.csv
    tools/resample_band_response.py FOLDER --cpp | clang-format --assume-filename=x.cpp \
        > src/water/satellite_band_tables.cpp
    tools/resample_band_response.py FOLDER --check SPECTRUM.csv COLUMN

FOLDER holds the agencies' response tables as text, one file per instrument, named as
below (data/README.md says where they were read and how). Each file lists its bands in
order, each after a header line (";; BAND 1" or "# S2A_MSI Band 1") with one
"wavelength response" pair a line, the wavelength in nm.

The weight of band k of the engine (centre 380 + 5 k nm) for one instrument band is the
mean of the response over [centre - 2.5, centre + 2.5] nm: the straight line through the
response's samples integrated exactly, the response taken as 0 outside its samples. A band
is kept when at least 99.5 % of its response's integral lies within 377.5 ... 727.5 nm.

--check prints, for every kept band, the band mean of a spectrum (a column of one of the
CSV files of data/) computed on the response's own samples (the spectrum interpolated
linearly between its band centres) beside the mean over the 5 nm weights, for the tests.
"""

import csv
import sys

# (file, instrument as the columns name it, [(band in the file, band's name)]).
INSTRUMENTS = [
    ("S2A_MSI_V4.txt", "S2A_MSI", [(str(i), f"B{i}") for i in range(1, 6)]),
    ("S2B_MSI_V4.txt", "S2B_MSI", [(str(i), f"B{i}") for i in range(1, 6)]),
    ("S2C_MSI_V4.txt", "S2C_MSI", [(str(i), f"B{i}") for i in range(1, 6)]),
    ("L8_OLI.txt", "L8_OLI", [(str(i), f"B{i}") for i in (1, 2, 3, 4, 8)]),
    ("L9_OLI.txt", "L9_OLI", [(str(i), f"B{i}") for i in (1, 2, 3, 4, 8)]),
    ("S3A_OLCI.txt", "S3A_OLCI", [(f"Oa{i:02d}", f"Oa{i:02d}") for i in range(1, 13)]),
    ("S3B_OLCI.txt", "S3B_OLCI", [(f"Oa{i:02d}", f"Oa{i:02d}") for i in range(1, 13)]),
]
CENTRES = [380 + 5 * k for k in range(70)]
KEEP_SHARE = 0.995


def read_bands(path):
    bands, name = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            text = line.strip()
            if not text:
                continue
            if text.startswith(";;") or text.startswith("#"):
                words = text.lstrip(";# ").split()
                if len(words) >= 2 and words[-2].upper() == "BAND":
                    name = words[-1]
                    bands[name] = []
                continue
            parts = text.split()
            if name is not None:
                bands[name].append((float(parts[0]), float(parts[1])))
    return bands


def segment_integral(samples, low, high):
    """The exact integral over [low, high] of the straight line through the samples."""
    total = 0.0
    for (x0, y0), (x1, y1) in zip(samples, samples[1:]):
        a, b = max(x0, low), min(x1, high)
        if b <= a:
            continue
        ya = y0 + (y1 - y0) * (a - x0) / (x1 - x0)
        yb = y0 + (y1 - y0) * (b - x0) / (x1 - x0)
        total += (ya + yb) / 2 * (b - a)
    return total


def weights_of(samples):
    return [segment_integral(samples, c - 2.5, c + 2.5) / 5 for c in CENTRES]


def kept_bands(folder):
    kept = []
    for file, instrument, bands in INSTRUMENTS:
        table = read_bands(f"{folder}/{file}")
        for file_band, name in bands:
            samples = table[file_band]
            whole = segment_integral(samples, samples[0][0], samples[-1][0])
            inside = segment_integral(samples, 377.5, 727.5)
            if inside >= KEEP_SHARE * whole:
                kept.append((instrument, name, samples, weights_of(samples)))
    return kept


def write_csv(kept):
    out = csv.writer(sys.stdout, lineterminator="\n")
    out.writerow(["wavelength_nm"] + [f"{i}_{n}" for i, n, _, _ in kept])
    for k, centre in enumerate(CENTRES):
        out.writerow([centre] + [f"{w[k]:.6g}" for _, _, _, w in kept])


def centroid(samples):
    num = sum((x0 * y0 + x1 * y1) / 2 * (x1 - x0) for (x0, y0), (x1, y1) in zip(samples, samples[1:]))
    den = sum((y0 + y1) / 2 * (x1 - x0) for (x0, y0), (x1, y1) in zip(samples, samples[1:]))
    return num / den


def write_cpp(kept):
    print("// The weights of the satellite bands on the engine's 70 bands, copied value for value")
    print("// from data/satellite_band_response_380_725_5nm.csv by tools/resample_band_response.py")
    print("// --cpp (a test compares them with the file). Each band lists the weights from its")
    print("// first band with a weight to its last; a few are below 0 as the response tables")
    print("// hold them (their noise).")
    print('#include "water/water.h"')
    print()
    print("namespace {")
    print()
    for instrument, name, _, w in kept:
        first = next(k for k in range(70) if float(f"{w[k]:.6g}") != 0)
        last = max(k for k in range(70) if float(f"{w[k]:.6g}") != 0)
        values = ", ".join(f"{w[k]:.6g}" for k in range(first, last + 1))
        print(f"const double {instrument}_{name}[] = {{{values}}};")
    print()
    print("}  // namespace")
    print()
    print("const std::vector<SatelliteBand>& Satellite_Bands() {")
    print("    static const std::vector<SatelliteBand> bands = {")
    for instrument, name, samples, w in kept:
        first = next(k for k in range(70) if float(f"{w[k]:.6g}") != 0)
        print(f'        {{"{instrument}", "{name}", {centroid(samples):.1f}, {first + 1}, '
              f"{instrument}_{name}}},")
    print("    };")
    print("    return bands;")
    print("}")


def check(kept, spectrum_file, column):
    with open(spectrum_file, encoding="utf-8") as f:
        rows = [r for r in csv.DictReader(line for line in f if not line.startswith("#"))]
    spectrum = [float(r[column]) for r in rows]

    def at(x):
        position = min(max((x - 380) / 5, 0), 69)
        k = min(int(position), 68)
        return spectrum[k] + (spectrum[k + 1] - spectrum[k]) * (position - k)

    for instrument, name, samples, w in kept:
        num = sum((at(x0) * y0 + at(x1) * y1) / 2 * (x1 - x0)
                  for (x0, y0), (x1, y1) in zip(samples, samples[1:]))
        den = sum((y0 + y1) / 2 * (x1 - x0) for (x0, y0), (x1, y1) in zip(samples, samples[1:]))
        binned = sum(wk * s for wk, s in zip(w, spectrum)) / sum(w)
        print(f"{instrument}_{name} {num / den:.6f} {binned:.6f}")


def main():
    kept = kept_bands(sys.argv[1])
    if "--cpp" in sys.argv:
        write_cpp(kept)
    elif "--check" in sys.argv:
        at = sys.argv.index("--check")
        check(kept, sys.argv[at + 1], sys.argv[at + 2])
    else:
        write_csv(kept)


if __name__ == "__main__":
    main()
