"""Refused values raise lakelight.InputError with the engine's one-line message."""

import os
import signal

import numpy as np
import pytest

import lakelight
from conftest import EXAMPLES, run_engine


def sky_tokens():
    return (EXAMPLES / "sky-table" / "Set_Making_Table_SolarColor.txt").read_text().split()


def with_token(tokens, position, token):
    changed = list(tokens)
    changed[position - 1] = token
    return changed


def bottom_tokens():
    return (EXAMPLES / "bottom-lake" / "Bot_para.txt").read_text().split()


# Mode, the parameter file's tokens, and the engine's message for them.
POSITIONAL_CASES = [
    ("T", with_token(sky_tokens(), 282, "high"),
     'Set_Making_Table_SolarColor.txt: value 282 (sunElevation), line 1: expected a number, '
     'found "high"'),
    ("T", sky_tokens()[:100],
     "Set_Making_Table_SolarColor.txt: value 101 (yBar, band 31), line 2: expected a number, "
     "found the end of the file"),
    ("T", with_token(sky_tokens(), 284, "-3"),
     "Set_Making_Table_SolarColor.txt: value 284 (rows), line 1: expected an integer of at "
     "least 0, found -3"),
    ("B", with_token(bottom_tokens(), 3, "0"), None),  # a splatSigma of 0: the mode's check
    # A NUL no longer cuts the message, and a backslash is shown doubled, so that "\x1b" in
    # the message is the escape of one byte.
    ("T", with_token(sky_tokens(), 282, "hi\x00there\\x1b\x1b"),
     'Set_Making_Table_SolarColor.txt: value 282 (sunElevation), line 1: expected a number, '
     'found "hi\\x00there\\\\x1b\\x1b"'),
]


@pytest.mark.parametrize("mode, tokens, message", POSITIONAL_CASES)
def test_positional_values_are_refused_as_the_engine_refuses_them(mode, tokens, message,
                                                                  tmp_path):
    scene_file = {"T": "Set_Making_Table_SolarColor.txt", "B": "Bot_para.txt"}[mode]
    # One line, as the module lays out a sequence.
    (tmp_path / scene_file).write_text(" ".join(tokens) + "\n")
    status, err = run_engine(tmp_path, mode)
    assert status == 0 and err.count("\n") == 1
    if message is not None:
        assert err == message + "\n"
    for values in (tokens, " ".join(tokens) + "\n"):
        with pytest.raises(lakelight.InputError) as raised:
            lakelight.run(mode, values)
        assert str(raised.value) == err.rstrip("\n")


def test_a_file_text_keeps_its_lines_in_the_message():
    text = (EXAMPLES / "sky-table" / "Set_Making_Table_SolarColor.txt").read_text()
    elevation = text.split()[281]
    with pytest.raises(lakelight.InputError, match=r"value 282 \(sunElevation\), line 30:"):
        lakelight.run("T", text.replace(elevation, "high", 1))


def test_whole_reals_fit_integer_positions_and_keep_every_bit():
    # A sequence of floats (as NumPy gives it) reads 90.0 at an integer position as 90,
    # and every real comes back as the same double.
    tokens = sky_tokens()
    numbers = np.array([float(t) for t in tokens])
    scene = lakelight.scene.read("T", numbers)
    assert scene["rows"] == 90 and scene["columns"] == 360
    assert scene.parameter_text() == lakelight.scene.read("T", " ".join(tokens)).parameter_text()
    assert scene["sunElevation"] == float(tokens[281])


@pytest.mark.parametrize("change, message", [
    ({"rows": 90.0},
     "scene: rows: expected an integer, found the real 90.0 (write 90: 90.0 at an integer "
     "position of the parameter file would shift every later value)"),
    ({"sunElevation": "high"}, "scene: sunElevation: expected a number, found a string"),
    ({"xBar": [1.0, 2.0]}, "scene: xBar: expected 70 values (one per band), found 2"),
    ({"sunHeight": 0.5}, 'scene: sunHeight: unknown name for mode T'),
    ({"aerosol550": None},
     "scene: aerosol550: expected a number, an array or a file reference, found NoneType"),
])
def test_values_by_name_are_refused_with_their_key(change, message):
    values = lakelight.scene.build(EXAMPLES / "sky-table" / "scene.toml").to_dict()
    values.update(change)
    with pytest.raises(lakelight.InputError) as raised:
        lakelight.run("T", values)
    assert str(raised.value) == message


def test_a_missing_value_and_the_mode_check_by_name():
    values = lakelight.scene.build(EXAMPLES / "bottom-lake" / "scene.toml").to_dict()
    del values["stepY"]
    with pytest.raises(lakelight.InputError, match=r"^scene: stepY: missing"):
        lakelight.run("B", values)
    values = lakelight.scene.build(EXAMPLES / "bottom-lake" / "scene.toml")
    with pytest.raises(lakelight.InputError, match=r"^scene: splatSigma: "):
        values.replace(splatSigma=0.0)


def test_former_item_names_are_read_and_refused_by_the_name_given():
    pond = lakelight.scene.build(EXAMPLES / "water-scattering-lake" / "scene.toml")
    changed = pond.replace(nx=7, bw=pond["bw"] * 2)
    assert changed["samplesX"] == 7
    np.testing.assert_array_equal(changed["waterScattering"], pond["waterScattering"] * 2)
    with pytest.raises(lakelight.InputError, match=r"^scene: nz: expected an integer"):
        pond.replace(nz=1.5)


def test_a_scene_file_names_itself_and_its_line(tmp_path):
    # Beside a copy of data/, so that the scene's relative CSV names still resolve.
    (tmp_path / "data").symlink_to(EXAMPLES.parent / "data")
    (tmp_path / "examples" / "sky-table").mkdir(parents=True)
    scene_file = tmp_path / "examples" / "sky-table" / "scene.toml"
    text = (EXAMPLES / "sky-table" / "scene.toml").read_text()
    scene_file.write_text(text.replace("rows = 90", "rows = 90.0"))
    line = 1 + text[:text.index("rows = 90")].count("\n")
    with pytest.raises(lakelight.InputError, match=rf"^{scene_file}:{line}: rows: expected an "
                                                   "integer"):
        lakelight.scene.build(scene_file)


def test_an_unknown_mode_is_refused():
    with pytest.raises(lakelight.InputError, match='unknown mode "X"'):
        lakelight.run("X", "1 2 3")
    assert issubclass(lakelight.InputError, ValueError)


@pytest.mark.parametrize("read", [
    lambda path: lakelight.view(path),
    lambda path: lakelight.scene.build(path),
    lambda path: lakelight.scene.water_spectra(path),
], ids=["view", "build", "water_spectra"])
def test_a_scene_that_is_no_regular_file_is_refused_at_once(read, tmp_path):
    # The engine's reader, not Python's open: a FIFO with no writer blocked the view, and
    # /dev/zero filled the memory.
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    (tmp_path / "folder").mkdir()
    signal.alarm(60)  # a read that blocks fails the test instead of hanging it
    try:
        for path, reason in [(fifo, "a FIFO, not a regular file"),
                             ("/dev/zero", "a character device, not a regular file"),
                             (tmp_path / "folder", "Is a directory"),
                             (tmp_path / "none.toml", "No such file or directory")]:
            with pytest.raises(lakelight.InputError) as raised:
                read(path)
            assert str(raised.value) == f"{path}: cannot read {path} ({reason})"
    finally:
        signal.alarm(0)
