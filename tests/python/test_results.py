"""Every mode's arrays are the numbers of the engine's result file, line for line with the
engine's "%8.10le" text, for the bundled examples and for scenes of the modes that no
example shows."""

import numpy as np
import pytest

import lakelight
from lakelight import _engine
from conftest import EXAMPLES, copy_example, result_lines, run_engine

# Bundled example folder, mode, the mode's result file.
EXAMPLE_RUNS = [
    ("bottom-lake", "B", "Bot_destmatrix.txt"),
    ("bottom-section", "D", "Bot_destmatrix.txt"),
    ("water-scattering-lake", "E", "ES_destmatrix.txt"),
    ("particles-section", "N", "Mie_destmatrix.txt"),
    ("particles-mie", "U", "MieScat_destmatrix.txt"),
    ("particles-mie", "H", "SetMieScat_destmatrix.txt"),
    ("mie-sphere", "H", "SetMieScat_destmatrix.txt"),
    ("sky-table", "T", "Dest_Making_Table_SolarColor.txt"),
    ("spline", "S", "SplineDest.txt"),
    ("spline", "P", "SplinePreDest.txt"),
]


def reals(values):
    return _engine.format_reals(np.asarray(values))


def ints(values):
    return [str(int(v)) for v in np.asarray(values).ravel()]


def planes(image):
    # (rows, columns, 3) -> red plane, green plane, blue plane, each row by row.
    return [line for c in range(3) for line in reals(image[..., c])]


def lines_of(mode, result):
    """The result file's lines that `result` stands for, in the engine's order."""
    if mode in "BDEFMNU":
        return [str(result.shape[0] * result.shape[1])] + planes(result)
    if mode == "T":
        return [str(result.shape[0]), str(result.shape[1])] + planes(result)
    if mode == "H":
        return ([str(result.angle_slots)] + reals(result.phase_table) + ["70"] +
                reals(result.efficiency) + reals([result.fit_a, result.fit_b]))
    if mode == "S":
        assert result.converged
        return ([str(result.grid.size)] + reals(result.grid) + reals([result.handed_through]))
    total = result.hit.size
    d = [line for c in range(3) for line in reals(result.channels[..., c]) + reals([0.0])]
    if mode == "P":
        return ([str(total)] + d + ints(result.hit) + ["0"] + ints(result.region) + ["1"] +
                reals(result.rim_column) +
                reals([result.row_min, result.row_max, result.column_min, result.column_max]))
    return ([str(total)] + d + ints(result.hit) + ["0"] + ints(result.band) + ["0"] +
            reals([result.luminance]))


def param_file(mode):
    return {layout["mode"]: layout["param_file"] for layout in _engine.layouts()}[mode]


@pytest.mark.parametrize("example, mode, result_file", EXAMPLE_RUNS)
def test_example_arrays_are_the_engine_result(example, mode, result_file, tmp_path):
    folder = copy_example(example, tmp_path)
    status, err = run_engine(folder, mode)
    assert (status, err) == (1, "")
    text = (folder / param_file(mode)).read_text()
    result = lakelight.run(mode, text)
    assert lines_of(mode, result) == result_lines(folder, result_file)
    if mode == "S":
        assert result_lines(folder, "SplineResult.txt") == ["1"]


@pytest.mark.parametrize("example", ["bottom-lake", "bottom-section", "particles-mie",
                                     "sky-table", "spline"])
def test_scene_file_gives_the_values_of_the_parameter_file(example):
    # The example's parameter file is built from its scene.toml: by name and by position
    # the module must hold the same numbers bit for bit.
    by_name = lakelight.scene.build(EXAMPLES / example / "scene.toml")
    text = (EXAMPLES / example / param_file(by_name.mode)).read_text()
    by_position = lakelight.scene.read(by_name.mode, text)
    assert by_name.parameter_text() == by_position.parameter_text()
    # And a scene's values by name build the same scene again.
    again = lakelight.scene.build(by_name.to_dict(), mode=by_name.mode)
    assert again.parameter_text() == by_name.parameter_text()


def derived_scene(example, mode, **values):
    """The scene of `example` laid out for `mode`: items of the same name keep their
    values, `values` set the others, and items the mode does not use are 0."""
    source = lakelight.scene.build(EXAMPLES / example / "scene.toml").to_dict()
    layout = next(l for l in _engine.layouts() if l["mode"] == mode)
    chosen = {}
    for item in layout["items"]:
        name = item["name"]
        if name in values:
            chosen[name] = values[name]
        elif name in source:
            chosen[name] = source[name]
        else:
            assert not item["used"], name
            chosen[name] = 0
    return lakelight.scene.build(chosen, mode=mode)


def lookup_scene():
    # A camera over a rotated 3 x 3-cell source grid in an 8 x 10 image.
    h = [1, 0, 0, 0, 0.1, 1, 0, 0.01, 1]
    g = [0.9, 0.1, -4, -0.05, 1.1, -5, 0.004, -0.003, 1]
    values = {f"h{r}{c}": h[3 * (r - 1) + c - 1] for r in (1, 2, 3) for c in (1, 2, 3)}
    values.update({f"g{r}{c}": g[3 * (r - 1) + c - 1] for r in (1, 2, 3) for c in (1, 2, 3)})
    k = np.arange(16)
    values.update(rows=8, columns=10, referenceRows=8, referenceColumns=10, rotation=0.2,
                  cellsX=1, cellsY=1, cellDensity=3.0, bandLow=-4.0, bandHigh=3.0,
                  extentX=8.0, extentY=9.0, normaliser=2.0, matrixSize=3,
                  channel1=0.01 * (k % 97), channel2=(k % 5) - 1.5, channel3=1.0 / (k + 1))
    return lakelight.scene.build(values, mode="Q")


@pytest.mark.parametrize("mode, make, result_file", [
    ("F", lambda: derived_scene("particles-section", "F", depolarisation=0.039, samplesX=30, samplesY=30),
     "ES_destmatrix.txt"),
    ("M", lambda: derived_scene("water-scattering-lake", "M", phaseSelect=1.0, samplesX=40, samplesY=40),
     "Mie_destmatrix.txt"),
    ("Q", lookup_scene, "SplinePreDest.txt"),
])
def test_scene_arrays_are_the_engine_result(mode, make, result_file, tmp_path):
    scene = make()
    (tmp_path / scene.param_file).write_text(scene.parameter_text())
    status, err = run_engine(tmp_path, mode)
    assert (status, err) == (1, "")
    assert lines_of(mode, lakelight.run(scene)) == result_lines(tmp_path, result_file)
