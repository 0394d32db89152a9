"""Writes examples/sky-table/Set_Making_Table_SolarColor.txt from the bundled spectra.

The scene: the sky over an observer at the ground with the sun 35 degrees above the
horizon at azimuth 0, in clear air: an aerosol scattering coefficient of 0.015 per km at
550 nm through the model's 7994 m thick atmosphere, an aerosol optical depth of about 0.12, tabulated on 90 zenith rows by 360 azimuth columns (one degree steps).
"""
import math
import pathlib

import spectra

HERE = pathlib.Path(__file__).resolve().parent
OUT = HERE.parent / "examples" / "sky-table" / "Set_Making_Table_SolarColor.txt"

xbar, ybar, zbar = spectra.cmf()
solar = spectra.column("solar_toa_astm_e490_380_725_5nm.csv", "irradiance_W_m2_nm")
lines = []
for block in (xbar, ybar, zbar, solar):
    lines.append(" ".join(spectra.fmt(v) for v in block))
lines.append(spectra.fmt(1.5e-5))             # aerosol550, per metre
lines.append(spectra.fmt(math.radians(35)))   # sunElevation
lines.append(spectra.fmt(0.0))                # sunAzimuth
lines.append("90")                            # rows
lines.append("360")                           # columns
OUT.write_text("\n".join(lines) + "\n")
