"""lakelight.water: the constituents' spectra of a scene's [water] table, the very ones the
scene builder fills the mode's items with."""

import tomllib

import numpy as np
import pytest

import lakelight
from conftest import EXAMPLES

GREEN_LAKE = EXAMPLES / "green-lake-particles" / "scene.toml"


def test_water_spectra_are_those_the_scene_takes():
    water = lakelight.water(GREEN_LAKE)
    scene = lakelight.scene.build(GREEN_LAKE)
    assert water.total_absorption.shape == (70,)
    # Mode M attenuates with the whole water: its absorption and water scattering with the
    # particles' 650 coef650 / lambda.
    law = scene["particleCoef650"] * 650 / water.wavelengths
    whole = water.total_absorption + water.water_scattering + water.total_particle_scattering
    np.testing.assert_allclose(scene["waterAbsorption"] + scene["waterScattering"] + law, whole,
                               rtol=1e-12)
    assert scene["particleCoef650"] == water.optics["particle_coef650"]
    np.testing.assert_array_equal(water.optics["absorption"], water.total_absorption)
    assert any(line.startswith("waterAbsorption = ") for line in water.filled)
    # The same table given as a mapping gives the same bits.
    with open(GREEN_LAKE, "rb") as f:
        values = tomllib.load(f)
    again = lakelight.water(values, base=GREEN_LAKE.parent)
    np.testing.assert_array_equal(again.total_absorption, water.total_absorption)
    np.testing.assert_array_equal(again.phytoplankton_absorption, water.phytoplankton_absorption)


def test_a_scene_without_water_is_refused():
    with pytest.raises(lakelight.InputError,
                       match=r"sky-table/scene.toml: water: the scene has no \[water\] table"):
        lakelight.water(EXAMPLES / "sky-table" / "scene.toml")


def test_a_view_scene_gives_the_water_it_renders():
    view_scene = EXAMPLES / "green-lake" / "scene.toml"
    water = lakelight.water(view_scene)
    assert water.filled == []
    with open(view_scene, "rb") as f:
        constituents = tomllib.load(f)["water"]
    phyto = constituents["phytoplankton"]["chlorophyll"]
    assert phyto > 0 and water.phytoplankton_absorption[12] > 0
    # The same constituents in a mode scene give the same spectra, bit for bit.
    mode_scene = {key: value for key, value in tomllib.load(open(GREEN_LAKE, "rb")).items()
                  if key != "water"}
    mode_scene["water"] = {key: value for key, value in constituents.items()
                           if key not in ("shape", "radius", "depth", "index", "depolarisation",
                                          "bottom")}
    again = lakelight.water(mode_scene, base=view_scene.parent)
    np.testing.assert_array_equal(again.total_absorption, water.total_absorption)
    np.testing.assert_array_equal(again.optics["particle_scattering"],
                                  water.optics["particle_scattering"])


@pytest.mark.parametrize("key, value, message", [
    ("temperature", 31.0, "scene: water.temperature: expected a temperature from 0 to 30 degrees "
                          "Celsius, the range of the pure water model (Zhang, Hu and He 2009; "
                          "Quan and Fry 1995), found 31"),
    ("salinity", 40.5, "scene: water.salinity: expected a salinity from 0 to 40 practical "
                       "salinity units, the range of the pure water model (Zhang, Hu and He "
                       "2009; Quan and Fry 1995), found 40.5"),
])
def test_water_beyond_the_pure_water_model_is_refused(key, value, message):
    with open(GREEN_LAKE, "rb") as f:
        values = tomllib.load(f)
    values["water"][key] = value
    for compute in (lakelight.water, lakelight.scene.build):
        with pytest.raises(lakelight.InputError) as raised:
            compute(values, base=GREEN_LAKE.parent)
        assert str(raised.value) == message
