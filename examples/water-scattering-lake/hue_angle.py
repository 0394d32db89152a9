#!/usr/bin/env python3
"""The hue angle of a round pond's water over a range of chlorophyll concentrations.

For each concentration the pond of this folder's scene.toml gets the absorption of
phytoplankton after Bricaud et al. (1998), a_ph(lambda) = A(lambda) chl^E(lambda), on top
of that of pure water, and the scattering of the particles that go with them after Gordon
and Morel (1983), b_p(lambda) = 0.30 chl^0.62 (550 / lambda). Mode E renders the light the
water itself scatters towards the observer, mode M (the same pond laid out for it) the
light the particles scatter; their sum is the light of the water column. The mean colour
of the lit pond gives the hue angle: the direction of its CIE 1931 chromaticity (x, y)
seen from the white point (1/3, 1/3), counter-clockwise from the x axis, in degrees (over
200 for blue water, near 100 for green, lower towards yellow and brown).

    PYTHONPATH=build/release/python /usr/bin/python3 examples/water-scattering-lake/hue_angle.py

writes examples/water-scattering-lake/hue_angle.png (see --help for the range and the output).
"""

import argparse
import csv
import pathlib

import matplotlib

matplotlib.use("Agg")  # draws into files only: runs without a display
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import lakelight  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
SCENE = HERE / "scene.toml"
BRICAUD = ROOT / "data" / "phytoplankton_chl_absorption_bricaud_1998_380_725_5nm.csv"

# The engine's XYZ to linear sRGB matrix; its inverse takes a colour back to XYZ.
XYZ_TO_RGB = np.array([[3.241, -1.5374, -0.4986],
                       [-0.9692, 1.876, 0.0416],
                       [0.0556, -0.204, 1.057]])


def bricaud_coefficients():
    """A and E per band. The table covers 400 to 700 nm; its edge values stand for the
    bands beyond (380 to 395 nm and 705 to 725 nm)."""
    with open(BRICAUD, newline="") as f:
        rows = list(csv.DictReader(f))
    a = np.array([float(r["A_ph_per_m_at_chl_1_mg_m3"] or "nan") for r in rows])
    e = np.array([float(r["E_ph_dimensionless"] or "nan") for r in rows])
    bands = np.arange(len(rows))
    known = ~np.isnan(a)
    return np.interp(bands, bands[known], a[known]), np.interp(bands, bands[known], e[known])


def particle_scene(pond):
    """The pond laid out for mode M: items of the same name keep their values, phaseSelect
    1 scatters with the particles' phase function, the slots mode M does not use are 0."""
    values = pond.to_dict()
    chosen = {}
    for name in lakelight.scene.item_names("M"):
        chosen[name] = values.get(name, 1.0 if name == "phaseSelect" else 0.0)
    return lakelight.scene.build(chosen, mode="M")


def particle_coefficient_650(chlorophyll):
    """Mode M's particle coefficient at 650 nm, b_p(650) of Gordon and Morel (1983): the
    mode scales it as 650 / lambda."""
    return 0.30 * chlorophyll**0.62 * 550 / 650


def hue_angle(image):
    """The hue angle in degrees of the mean colour of the pixels that hold any light."""
    lit = image.sum(axis=2) > 0
    rgb = image[lit].mean(axis=0)
    xyz = np.linalg.solve(XYZ_TO_RGB, rgb)
    x, y = xyz[:2] / xyz.sum()
    return float(np.degrees(np.arctan2(y - 1 / 3, x - 1 / 3)) % 360)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--low", type=float, default=0.01, help="lowest chlorophyll, mg m-3")
    parser.add_argument("--high", type=float, default=100.0,
                        help="highest chlorophyll, mg m-3")
    parser.add_argument("--points", type=int, default=13, help="concentrations, log-spaced")
    parser.add_argument("--samples", type=int, default=40,
                        help="last sample index along each axis of the pond (samplesX = samplesY)")
    parser.add_argument("--output", type=pathlib.Path, default=HERE / "hue_angle.png")
    args = parser.parse_args()

    pond = lakelight.scene.build(SCENE)
    water = pond["waterAbsorption"]
    a, e = bricaud_coefficients()
    # A coarser grid than the example's: the hue is the mean over the pond.
    step = 2 * pond["lakeRadius"] / args.samples
    pond = pond.replace(samplesX=args.samples, samplesY=args.samples, stepX=step, stepY=step,
                        pixelsPerUnit=2.0, splatSigma=step)

    particles = particle_scene(pond)

    chlorophyll = np.geomspace(args.low, args.high, args.points)
    total, water_only = [], []
    for c in chlorophyll:
        changes = dict(waterAbsorption=water + a * c**e, particleCoef650=particle_coefficient_650(c))
        scattered_by_water = lakelight.run(pond.replace(**changes))
        scattered_by_particles = lakelight.run(particles.replace(**changes))
        total.append(hue_angle(scattered_by_water + scattered_by_particles))
        water_only.append(hue_angle(scattered_by_water))

    fig, ax = plt.subplots(figsize=(6, 4))
    ax.semilogx(chlorophyll, total, "o-", label="water and particles (E + M)")
    ax.semilogx(chlorophyll, water_only, "s--", label="water alone (E)")
    ax.set_xlabel("chlorophyll a (mg m$^{-3}$)")
    ax.set_ylabel("hue angle (degrees)")
    ax.set_title("Hue of the light the pond's water column scatters")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend()
    fig.tight_layout()
    fig.savefig(args.output, dpi=120)
    print("chlorophyll (mg m-3)  hue: water and particles, water alone (degrees)")
    for c, t, w in zip(chlorophyll, total, water_only):
        print(f"{c:20.4g}  {t:6.1f}  {w:6.1f}")
    print(f"wrote {args.output}")


if __name__ == "__main__":
    main()
