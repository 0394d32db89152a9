"""Reading the bundled spectra of data/ for the example generators."""
import csv
import pathlib

DATA = pathlib.Path(__file__).resolve().parent.parent / "data"
BANDS = [380 + 5 * i for i in range(70)]


def column(file_name, name):
    """The 70 values of column `name` of data/<file_name>, checked against the band grid."""
    with open(DATA / file_name, newline="") as f:
        rows = list(csv.DictReader(f))
    if [int(float(r["wavelength_nm"])) for r in rows] != BANDS:
        raise ValueError(f"{file_name}: rows are not 380 ... 725 nm in 5 nm steps")
    return [float(r[name]) if r[name] != "" else None for r in rows]


def cmf():
    """CIE 1931 2-degree colour-matching functions x-bar, y-bar, z-bar."""
    f = "cie1931_2deg_cmf_380_725_5nm.csv"
    return column(f, "xbar"), column(f, "ybar"), column(f, "zbar")


def fmt(value):
    """A real as the parameter files hold it: shortest text that reads back the same."""
    return repr(float(value))
