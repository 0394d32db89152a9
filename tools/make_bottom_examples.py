"""Writes the parameter files of examples/bottom-lake (mode B) and examples/bottom-section
(mode D) from the bundled spectra.

Lengths are in metres, attenuation coefficients per metre, irradiance in W m-2 nm-1.

bottom-lake: a round pond 20 m across with a sandy paraboloid basin 3 m deep at the centre
and a bank 1.5 m high around it, under a sun 45 degrees high; the observer stands 8 m
above the water, 15 m beyond the shore.

bottom-section: a strip of shallow water 10 m wide and 20 m long whose sandy bottom
deepens from 0.5 m at the far end to 3.5 m towards the observer, who stands 10 m above
the water 20 m beyond the near end; the layer light table adds the diffuse skylight that
reaches each depth layer.
"""
import math
import pathlib

import spectra

HERE = pathlib.Path(__file__).resolve().parent
EXAMPLES = HERE.parent / "examples"


def band_values(values):
    """Empty cells of a spectrum read as 0."""
    return [0.0 if v is None else v for v in values]


xbar, ybar, zbar = (band_values(c) for c in spectra.cmf())
water_absorption = band_values(
    spectra.column("pure_water_absorption_pope_fry_1997_380_725_5nm.csv", "absorption_per_m"))
water_scattering = band_values(
    spectra.column("pure_water_scattering_zhang_2009_fresh_20C_380_725_5nm.csv",
                   "scattering_per_m"))
direct = band_values(
    spectra.column("solar_ground_astm_g173_direct_circumsolar_380_725_5nm.csv",
                   "irradiance_W_m2_nm"))
global_tilt = band_values(
    spectra.column("solar_ground_astm_g173_global_tilt_380_725_5nm.csv", "irradiance_W_m2_nm"))
cdom_relative = band_values(
    spectra.column("cdom_absorption_normalized_440nm_380_725_5nm.csv",
                   "absorption_relative_to_440nm_S0.0165_per_nm"))


def block(values):
    return " ".join(spectra.fmt(v) for v in values)


def write(folder, lines):
    path = EXAMPLES / folder / "Bot_para.txt"
    path.write_text("\n".join(lines) + "\n")


# Mode B.
lake_scene = [
    0.1,                  # gain
    1.5,                  # rimHeight
    0.15,                 # splatSigma
    0.6,                  # rimSlope (radians)
    5.0,                  # bandWidth (nm)
    10.0,                 # lakeRadius
    3.0,                  # maxDepth
    0.1,                  # stepX
    0.1,                  # stepY
    4.0,                  # pixelsPerUnit
    0.02,                 # depthMargin
    math.radians(30),     # sunAzimuth
    math.radians(45),     # sunElevation
    1.334,                # waterIndex
    -25.0,                # eyeX
    -5.0,                 # eyeY
    8.0,                  # eyeHeight
    0.05,                 # baseAttenuation
    1.0,                  # irradianceScale
    1.0,                  # spectrumScaleNum
    1.0,                  # spectrumScaleDen
    0.0,                  # not used
    0.3,                  # bottomAlbedo (sand)
    0.0,                  # not used
    0.0,                  # not used
]
write("bottom-lake",
      [spectra.fmt(v) for v in lake_scene]
      + ["1"]                                   # shadowSwitch: the bank casts its shadow
      + [block(xbar), block(ybar), block(zbar)]
      + ["200", "200"]                          # samplesX, samplesY
      + [block(water_absorption), block(water_scattering), block(direct)]
      + [spectra.fmt(0.1)])                     # particleCoef650

# Mode D.
cdom440 = 0.3
cdom = [cdom440 * v for v in cdom_relative]
section_scene = [
    0.1,                  # gain
    0.0,                  # not used
    0.1,                  # splatSigma
    0.0,                  # not used
    5.0,                  # bandWidth (nm)
    0.0,                  # not used
    3.0,                  # maxDepth (the flat bottom, not used: the bottom is inclined)
    0.1,                  # stepX
    0.1,                  # stepY
    1.0,                  # pixelsPerUnit (pixels per sample step)
    0.0,                  # not used
    math.radians(200),    # sunAzimuth
    math.radians(50),     # sunElevation
    1.334,                # waterIndex
    0.0,                  # eyeX
    30.0,                 # eyeY
    10.0,                 # eyeHeight
    0.05,                 # baseAttenuation
    1.0,                  # irradianceScale
    1.0,                  # spectrumScaleNum
    1.0,                  # spectrumScaleDen
    0.0,                  # not used
    0.3,                  # bottomAlbedo
    0.0,                  # slopeSelect: inclined
    0.5,                  # slopeOffset
    0.15,                 # slopeAngle
    0.0,                  # not used
    1.0,                  # bottomSwitch: on
    0.25,                 # depthStep
]
n1, n2 = 100, 200
step_y, slope_offset, slope_angle, depth_step = 0.1, 0.5, 0.15, 0.25
deepest = math.tan(slope_angle) * (n2 * step_y) + slope_offset
layers = int(deepest / depth_step + 0.001) + 1
particles = 0.1
# Diffuse skylight: global minus direct irradiance, as a fraction of the direct beam,
# attenuated down to the middle of each layer with K_d = 1.2 times the absorption and
# scattering of the water.
table = []
for i in range(70):
    wavelength = 380 + 5 * i
    diffuse = max(global_tilt[i] - direct[i], 0.0) / direct[i]
    kd = 1.2 * (water_absorption[i] + water_scattering[i] + cdom[i] + 0.05
                + 650 * particles / wavelength)
    for r in range(layers):
        table.append(diffuse * math.exp(-kd * (r + 0.5) * depth_step))
write("bottom-section",
      [spectra.fmt(v) for v in section_scene]
      + ["0"]                                   # not used
      + [block(xbar), block(ybar), block(zbar)]
      + [str(n1), str(n2)]                      # samplesAcross, samplesAlong
      + [block(water_absorption), block(water_scattering), block(direct)]
      + [spectra.fmt(particles)]                # particleCoef650
      + [block(cdom)]                           # atten3: CDOM, 0.3 per metre at 440 nm
      + [str(len(table))]                       # layerCount
      + [block(table[k:k + layers]) for k in range(0, len(table), layers)])
