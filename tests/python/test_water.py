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
    np.testing.assert_array_equal(scene["waterAbsorption"], water.total_absorption)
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
