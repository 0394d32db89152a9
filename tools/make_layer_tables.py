"""Writes the tables that the section examples' scene.toml files read.

- examples/bottom-section/layer_light_table.txt (mode D), examples/particles-section/
  layer_light_table.txt (mode N) and examples/particles-mie/layer_light_table.txt (mode U):
  the diffuse skylight that reaches each depth layer, global minus direct irradiance at the
  ground (ASTM G173) as a fraction of the direct beam, attenuated down to the middle of each
  layer with K_d = 1.2 times the water's attenuation. One row per band, one value per layer
  of 0.25 m; the three sections' bottoms deepen from 0.5 m to tan(0.15) * 20 m + 0.5 m =
  3.52 m, so a row holds 15 layers.
- examples/particles-mie/particle_scattering.csv: the particles' scattering coefficient
  b_p = n pi r^2 Q(lambda) per band, Q the fitted efficiency spectrum of the mode H result
  examples/particles-mie/SetMieScat_destmatrix.txt (r = 0.3 um), the number density n
  chosen so that b_p(550 nm) = 0.6 per metre.

The water's attenuation: pure water absorption and scattering and 0.05 per metre in every
band in all three; mode D's and mode N's water also CDOM of 0.3 per metre at 440 nm and
particles of 650 H / lambda, H = 0.1 per metre (D) and 0.5 per metre (N); mode U's b_p.
Run it after changing a scene or the particle; then build the scenes again.
"""
import csv
import math
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
DATA = ROOT / "data"
EXAMPLES = ROOT / "examples"


def column(file_name, name):
    """The 70 values of one column of a bundled spectrum, 380 ... 725 nm."""
    with open(DATA / file_name, newline="") as f:
        rows = list(csv.DictReader(f))
    assert [int(float(r["wavelength_nm"])) for r in rows] == [380 + 5 * i for i in range(70)]
    return [float(r[name]) for r in rows]


def mie_efficiency(path):
    """The fitted efficiency spectrum of a mode H result: after 2N, the 70 (2N - 1) phase
    values and the count 70."""
    values = path.read_text().split()
    two_n = int(values[0])
    start = 1 + 70 * (two_n - 1)
    assert int(values[start]) == 70
    return [float(v) for v in values[start + 1:start + 71]]


wavelengths = [380 + 5 * i for i in range(70)]
absorption = column("pure_water_absorption_pope_fry_1997_380_725_5nm.csv", "absorption_per_m")
scattering = column("pure_water_scattering_zhang_2009_fresh_20C_380_725_5nm.csv",
                    "scattering_per_m")
direct = column("solar_ground_astm_g173_direct_circumsolar_380_725_5nm.csv",
                "irradiance_W_m2_nm")
global_tilt = column("solar_ground_astm_g173_global_tilt_380_725_5nm.csv", "irradiance_W_m2_nm")
cdom = [0.3 * v for v in column("cdom_absorption_normalized_440nm_380_725_5nm.csv",
                                "absorption_relative_to_440nm_S0.0165_per_nm")]


def layer_count(samples_along, step_y, slope_offset=0.5, slope_angle=0.15, depth_step=0.25):
    """The row length W of a section whose bottom deepens from slope_offset at k = 0."""
    deepest = math.tan(slope_angle) * (samples_along * step_y) + slope_offset
    return int(deepest / depth_step + 0.001) + 1


def write_table(path, attenuation, layers, depth_step=0.25):
    lines = ["# diffuse skylight per band (rows, 380 ... 725 nm) and depth layer (columns)"]
    for i, wavelength in enumerate(wavelengths):
        diffuse = max(global_tilt[i] - direct[i], 0.0) / direct[i]
        kd = 1.2 * attenuation[i]
        row = [diffuse * math.exp(-kd * (r + 0.5) * depth_step) for r in range(layers)]
        lines.append(" ".join(repr(v) for v in row) + f"  # {wavelength} nm")
    path.write_text("\n".join(lines) + "\n")


def water(particles):
    """Pure water, CDOM, 0.05 per metre and particles of 650 H / lambda, H = particles."""
    return [absorption[i] + scattering[i] + cdom[i] + 0.05 + 650 * particles / w
            for i, w in enumerate(wavelengths)]


# Mode D: 201 samples 0.1 m apart along the section.
write_table(EXAMPLES / "bottom-section" / "layer_light_table.txt", water(0.1),
            layer_count(200, 0.1))

# Mode N: 101 columns 0.2 m apart.
write_table(EXAMPLES / "particles-section" / "layer_light_table.txt", water(0.5),
            layer_count(100, 0.2))

# Mode U: the particles' b_p from the efficiency of the mode H result, the section of mode N.
MIE = EXAMPLES / "particles-mie"
radius = 0.3e-6
efficiency = mie_efficiency(MIE / "SetMieScat_destmatrix.txt")
density = 0.6 / (math.pi * radius * radius * efficiency[wavelengths.index(550)])
bp = [density * math.pi * radius * radius * q for q in efficiency]
lines = ["wavelength_nm,bp_per_m"] + [f"{w},{b!r}" for w, b in zip(wavelengths, bp)]
(MIE / "particle_scattering.csv").write_text("\n".join(lines) + "\n")
write_table(MIE / "layer_light_table.txt",
            [absorption[i] + scattering[i] + 0.05 + bp[i] for i in range(70)],
            layer_count(100, 0.2))
