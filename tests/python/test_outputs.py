"""What the module writes: View.save gives the bytes of lakelight-view -o folder, and
lakelight.picture draws view.png's picture; the package's namespace holds only its own
names."""

import re
import subprocess
import types

import numpy as np
import pytest

import lakelight
from test_view import VIEW, small_scene, toml_text


def without_stage_times(text):
    # The stages' times are the one part of view.json that differs from run to run.
    return re.sub(r'"stageSeconds": \{[^}]*\}', '"stageSeconds": {}', text)


def test_save_writes_the_bytes_of_lakelight_view(tmp_path):
    scene_file = tmp_path / "scene.toml"
    scene_file.write_text(toml_text(small_scene()))
    done = subprocess.run([VIEW, str(scene_file), "-o", str(tmp_path / "cli"), "--exr",
                           "--spectra"], capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    view = lakelight.view(scene_file, spectra=True)
    view.save(tmp_path / "py", exr=True)
    cli = sorted(p.name for p in (tmp_path / "cli").iterdir())
    assert sorted(p.name for p in (tmp_path / "py").iterdir()) == cli
    assert {"view.png", "view.json", "view.exr", "plan.exr", "spectra.nc",
            "spectrum.png"} <= set(cli)
    for name in cli:
        mine, theirs = (tmp_path / "py" / name).read_bytes(), (tmp_path / "cli" / name).read_bytes()
        if name == "view.json":
            assert without_stage_times(mine.decode()) == without_stage_times(theirs.decode())
        else:
            assert mine == theirs, name
    # A second save writes the same files again.
    view.save(tmp_path / "again", exr=True)
    assert (tmp_path / "again" / "view.png").read_bytes() == (tmp_path / "cli" / "view.png").read_bytes()


def test_save_without_spectra_and_with_a_given_exposure(tmp_path):
    scene_file = tmp_path / "scene.toml"
    scene_file.write_text(toml_text(small_scene()))
    subprocess.run([VIEW, str(scene_file), "-o", str(tmp_path / "cli"), "--exposure", "900"],
                   check=True, capture_output=True, timeout=600)
    view = lakelight.view(scene_file, exposure=900.0)
    assert view.summary["picture"] == {**view.summary["picture"], "exposure": 900,
                                       "exposureGiven": True}
    view.save(tmp_path / "py")
    assert not (tmp_path / "py" / "spectra.nc").exists()
    assert (tmp_path / "py" / "view.png").read_bytes() == (tmp_path / "cli" / "view.png").read_bytes()
    with pytest.raises(ValueError, match="exposure"):
        lakelight.view(scene_file, exposure=-1.0)


def test_picture_draws_view_png(tmp_path):
    view = lakelight.view(small_scene(), base=tmp_path)
    view.save(tmp_path / "out")
    exposure = view.summary["picture"]["exposure"]
    for given in (exposure, "auto"):
        srgb = lakelight.picture(view.picture, exposure=given, path=tmp_path / "mine.png")
        assert srgb.dtype == np.uint8 and srgb.shape == (72, 96, 3)
        assert (tmp_path / "mine.png").read_bytes() == (tmp_path / "out" / "view.png").read_bytes()
    # Without a path only the array; a brighter exposure clips more to white.
    bright = lakelight.picture(view.picture, exposure=exposure / 4)
    assert (bright == 255).sum() > (srgb == 255).sum()
    # A value of 1 at exposure 1 is white, 0.5 is sRGB 188 (0.5 encoded: 0.7354 * 255).
    grey = lakelight.picture(np.array([[[1.0, 0.5, 0.0]]]), exposure=1.0)
    assert grey.tolist() == [[[255, 188, 0]]]


@pytest.mark.parametrize("values, exposure, message", [
    (np.zeros((4, 4)), "auto", "rows, columns, 3"),
    (np.full((2, 2, 3), np.nan), "auto", "row 0, column 0 is not a finite number"),
    (np.ones((2, 2, 3)), 0.0, "above 0"),
    (np.ones((2, 2, 3)), "bright", "above 0"),
])
def test_picture_refuses_what_is_no_picture(values, exposure, message):
    with pytest.raises(lakelight.InputError, match=message):
        lakelight.picture(values, exposure=exposure)


def test_the_namespace_holds_only_the_modules_own_names():
    for name in dir(lakelight):
        if name.startswith("_"):
            continue
        value = getattr(lakelight, name)
        if isinstance(value, types.ModuleType):
            assert value.__name__.startswith("lakelight."), name
        elif callable(value):
            assert getattr(value, "__module__", "").startswith("lakelight"), name
        assert name in lakelight.__all__, name
    assert set(lakelight.__all__) <= set(dir(lakelight))
