"""Writes examples/bottom-section/layer_light_table.txt, the layer light table of that scene.

The table adds the diffuse skylight that reaches each depth layer: global minus direct
irradiance at the ground (ASTM G173), as a fraction of the direct beam, attenuated down to
the middle of each layer with K_d = 1.2 times the water's attenuation (pure water absorption
and scattering, CDOM of 0.3 per metre at 440 nm, 0.05 per metre in every band and particles
of 0.1 per metre at 650 nm). One row per band, one value per layer of 0.25 m; the section's
bottom deepens from 0.5 m to tan(0.15) * 20 m + 0.5 m = 3.52 m, so a row holds 15 layers.
scene.toml reads the file; `lakelight-scene build` turns the scene into Bot_para.txt.
"""
import csv
import math
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
DATA = ROOT / "data"
OUT = ROOT / "examples" / "bottom-section" / "layer_light_table.txt"


def column(file_name, name):
    """The 70 values of one column of a bundled spectrum, 380 ... 725 nm."""
    with open(DATA / file_name, newline="") as f:
        rows = list(csv.DictReader(f))
    assert [int(float(r["wavelength_nm"])) for r in rows] == [380 + 5 * i for i in range(70)]
    return [float(r[name]) for r in rows]


absorption = column("pure_water_absorption_pope_fry_1997_380_725_5nm.csv", "absorption_per_m")
scattering = column("pure_water_scattering_zhang_2009_fresh_20C_380_725_5nm.csv",
                    "scattering_per_m")
direct = column("solar_ground_astm_g173_direct_circumsolar_380_725_5nm.csv",
                "irradiance_W_m2_nm")
global_tilt = column("solar_ground_astm_g173_global_tilt_380_725_5nm.csv", "irradiance_W_m2_nm")
cdom = [0.3 * v for v in column("cdom_absorption_normalized_440nm_380_725_5nm.csv",
                                "absorption_relative_to_440nm_S0.0165_per_nm")]

samples_along, step_y, slope_offset, slope_angle, depth_step = 200, 0.1, 0.5, 0.15, 0.25
particles = 0.1
deepest = math.tan(slope_angle) * (samples_along * step_y) + slope_offset
layers = int(deepest / depth_step + 0.001) + 1

lines = ["# diffuse skylight per band (rows, 380 ... 725 nm) and depth layer (columns)"]
for i in range(70):
    wavelength = 380 + 5 * i
    diffuse = max(global_tilt[i] - direct[i], 0.0) / direct[i]
    kd = 1.2 * (absorption[i] + scattering[i] + cdom[i] + 0.05 + 650 * particles / wavelength)
    row = [diffuse * math.exp(-kd * (r + 0.5) * depth_step) for r in range(layers)]
    lines.append(" ".join(repr(v) for v in row) + f"  # {wavelength} nm")
OUT.write_text("\n".join(lines) + "\n")
