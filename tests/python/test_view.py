"""lakelight.view: the arrays and the summary of the observer's view are those that
lakelight-view writes for the same scene, whatever the number of threads, and a refused
scene raises the lines that lakelight-view prints."""

import json
import os
import pathlib
import subprocess
import tomllib

import numpy as np
import pytest

import lakelight
from lakelight import _engine
from conftest import SOURCE_DIR

VIEW = os.environ.get("LAKELIGHT_VIEW", str(SOURCE_DIR / "build/release/bin/lakelight-view"))
DATA = SOURCE_DIR / "data"


def small_scene(water=None):
    """A pond 6 m across seen from its bank in a picture of 96 x 72 pixels, as tables."""
    def column(file, name):
        return {"file": str(DATA / file), "column": name}
    cmf = "cie1931_2deg_cmf_380_725_5nm.csv"
    scene = {
        "water": {"shape": "lake", "radius": 3.0, "depth": 1.0, "index": 1.334,
                  "absorption": column("pure_water_absorption_pope_fry_1997_380_725_5nm.csv",
                                       "absorption_per_m"),
                  "scattering": column("pure_water_scattering_zhang_2009_fresh_20C_380_725_5nm.csv",
                                       "scattering_per_m")},
        "bottom": {"reflectance": 0.3},
        "particles": {"coef650": 0.2},
        "sun": {"elevation": 40.0, "azimuth": 30.0,
                "spectrum": column("solar_ground_astm_g173_direct_circumsolar_380_725_5nm.csv",
                                   "irradiance_W_m2_nm")},
        "eye": {"position": [-6.0, 0.0, 2.0]},
        "camera": {"lookAt": [0.0, 0.0], "fov": 60.0, "width": 96, "height": 72},
        "colour": {"xBar": column(cmf, "xbar"), "yBar": column(cmf, "ybar"),
                   "zBar": column(cmf, "zbar")},
        "sampling": {"pixelsPerUnit": 4.0, "depthStep": 0.25},
    }
    if water is not None:
        scene["water"] = water
        del scene["particles"]
    return scene


def toml_text(scene):
    from lakelight.scene import _toml_text
    return _toml_text(scene, None)


def image_result(path):
    # An image mode's result file: the count line, then the red, green and blue planes.
    lines = pathlib.Path(path).read_text().splitlines()
    return lines[1:]


def planes_text(image):
    return [line for c in range(3) for line in _engine.format_reals(image[..., c])]


WATERS = {
    "spectra": None,
    "constituents": {"shape": "lake", "radius": 3.0, "depth": 1.0,
                     "phytoplankton": {"chlorophyll": 5.0}, "cdom": {"absorption440": 0.3}},
}


@pytest.mark.parametrize("scattering", ["multiple", "single"])
@pytest.mark.parametrize("water", WATERS.values(), ids=WATERS.keys())
def test_the_arrays_are_what_lakelight_view_writes(water, scattering, tmp_path):
    scene = small_scene(water)
    scene["radiance"] = {"scattering": scattering}
    scene_file = tmp_path / "scene.toml"
    scene_file.write_text(toml_text(scene))
    done = subprocess.run([VIEW, str(scene_file), "-o", str(tmp_path / "out"), "--keep"],
                          capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    v = lakelight.view(scene_file)
    assert v.picture.shape == (72, 96, 3)
    assert v.mask.shape == (72, 96) and v.mask.any()
    assert list(v.contributions) == ["bottom", "water", "particles", "sky-reflection"]
    # A contribution that its mode renders (the bottom, with single scattering) is the result
    # file of its mode, line for line; the light of all orders keeps no mode's files.
    kept_modes = sorted(p.name for p in (tmp_path / "out" / "keep").iterdir())
    if scattering == "single":
        assert kept_modes == ["B", "T"]
        kept = image_result(tmp_path / "out" / "keep" / "B" / "Bot_destmatrix.txt")
        assert planes_text(v.contributions["bottom"]) == kept
    else:
        assert kept_modes == ["T"]
    written = json.loads((tmp_path / "out" / "view.json").read_text())
    for summary in (written, v.summary):
        del summary["stageSeconds"]
    assert v.summary == written
    # The same scene as tables gives the same arrays.
    from_tables = lakelight.view(tomllib.loads(scene_file.read_text()), base=tmp_path)
    assert np.array_equal(from_tables.picture, v.picture)
    assert np.array_equal(from_tables.plan, v.plan)


def test_the_thread_count_changes_no_bit():
    one = lakelight.view(small_scene(), threads=1)
    many = lakelight.view(small_scene(), threads=4)
    assert one.picture.tobytes() == many.picture.tobytes()
    for name in one.contributions:
        assert one.contributions[name].tobytes() == many.contributions[name].tobytes()


def test_a_refused_scene_raises_the_lines_lakelight_view_prints(tmp_path):
    scene = small_scene()
    scene["camera"]["fov"] = 200.0
    scene["water"]["radius"] = -3.0
    scene_file = tmp_path / "scene.toml"
    scene_file.write_text(toml_text(scene))
    done = subprocess.run([VIEW, str(scene_file), "-o", str(tmp_path / "out")],
                          capture_output=True, text=True, timeout=600)
    assert done.returncode == 1
    with pytest.raises(lakelight.InputError) as error:
        lakelight.view(scene_file)
    assert str(error.value) + "\n" == done.stderr
    assert len(done.stderr.splitlines()) == 2
    assert not (tmp_path / "out").exists()
