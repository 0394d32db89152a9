"""lakelight in Python: the engine's modes run in process, NumPy arrays in and out.

    import lakelight
    scene = lakelight.scene.build("examples/sky-table/scene.toml")
    sky = lakelight.run(scene)                 # (90, 360, 3) array, linear sRGB
    sky = lakelight.run("T", scene.to_dict())  # the same from values by name
    v = lakelight.view("examples/lake-view/scene.toml")  # the observer's picture, v.picture
    v.save("out")                              # the files of lakelight-view -o out
    srgb = lakelight.picture(v.picture, exposure=2000.0, path="view.png")  # uint8 sRGB

``run`` takes a mode's values by item name (the names of the scene files and of
docs/file-formats.md), as the positional values of its parameter file, or as a Scene; it
returns the numbers of the mode's result file as arrays, bit for bit the doubles that the
engine writes. Values the engine would refuse raise InputError with the engine's own
one-line message. A run releases the interpreter's lock, so other threads (and other
runs) go on meanwhile.
"""

import inspect as _inspect
import os as _os
import textwrap as _textwrap
from collections.abc import Mapping as _Mapping
from typing import Any as _Any, Optional as _Optional, Union as _Union

from . import _engine, results, scene
from .results import Lookup, MieTable, Projection, SplineGrid, Water
from .scene import Scene
from .view import View, view

__all__ = ["run", "view", "View", "picture", "water", "describe", "Water", "InputError", "Scene",
           "scene", "results", "MieTable", "SplineGrid", "Projection", "Lookup", "MODES"]

InputError = _engine.InputError
InputError.__doc__ = ("A value the engine refuses: str(error) is the engine's one-line "
                      "message, naming the file (or scene key), the value's position and "
                      "line where they apply, and what was expected.")

MODES = "".join(_engine.mode_letters())


def run(mode: _Any, values: _Any = None, *, threads: _Optional[int] = None):
    """Runs one mode in process and returns its result as arrays."""
    the_scene = _as_scene(mode, values)
    if threads is not None and threads < 1:
        raise ValueError("threads must be at least 1")
    return results.wrap(the_scene.mode, _engine.run(the_scene._values, threads or 0))


def _as_scene(mode: _Any, values: _Any) -> Scene:
    if isinstance(mode, Scene):
        if values is not None:
            raise TypeError("run(scene) takes no further values")
        return mode
    if not isinstance(mode, str):
        raise TypeError("mode must be a mode letter or a Scene")
    if isinstance(values, Scene):
        if values.mode != mode:
            raise InputError(f"the scene is of mode {values.mode}, not {mode}")
        return values
    if values is None:
        raise TypeError(f"run({mode!r}, values): the values are missing")
    if isinstance(values, _Mapping):
        return scene.build(values, mode=mode)
    return scene.read(mode, values)


def water(source: _Any, mode: _Optional[str] = None, base: _Any = None) -> Water:
    """The constituents' spectra of a scene's [water] table, as lakelight-scene water
    prints them: a Water of 70-band arrays per metre.

    source: a scene file with a [water] table of constituents (a scene of an image mode or
        a view scene, as lakelight.view takes it), or a mapping as lakelight.scene.build
        takes it, with the key "water" holding that table (a mapping of its keys and
        subtables).
    mode, base: as for lakelight.scene.build.

    Raises InputError for anything the scene builder refuses, and for a scene without
    [water].
    """
    return results.wrap_water(scene.water_spectra(source, mode=mode, base=base))


def picture(linear: _Any, exposure: _Union[float, str, None] = "auto",
            path: _Union[str, _os.PathLike, None] = None):
    """The sRGB picture of linear RGB values, as lakelight-view draws view.png.

    linear: an array (rows, columns, 3) of linear sRGB values (View.picture, a mode's
        image, the plan), finite numbers.
    exposure: the luminance 0.2126 R + 0.7152 G + 0.0722 B that maps to white (as
        [picture] exposure and lakelight-view --exposure take it), or "auto": the 99.5th
        percentile of the luminance, as lakelight-png's automatic exposure.
    path: when given, the picture is written there as an 8-bit PNG; for a View's picture
        and its summary["picture"]["exposure"] the bytes of its view.png.

    Returns the picture as a (rows, columns, 3) uint8 array. Raises InputError for an
    array of another shape, a value that is not finite or an exposure not above 0.
    """
    if isinstance(exposure, str) and exposure != "auto":
        raise InputError(f"picture: exposure: expected a number above 0 or \"auto\", found "
                         f"{exposure!r}")
    white = None if exposure == "auto" or exposure is None else float(exposure)
    return _engine.srgb(linear, white, "" if path is None else _os.fspath(path))


def describe(mode: str) -> str:
    """Mode ``mode``'s items in file order, each with its kind, unit and meaning, and what
    ``run`` returns for it."""
    layout = scene._layout(mode)
    lines = [f"Mode {mode}: {layout['title']} ({layout['param_file']} -> "
             f"{layout['result_file']})."]
    lines += _textwrap.wrap(f"returns {results.RETURNS[mode]}", 88, initial_indent="  ",
                           subsequent_indent="    ")
    for file in layout.get("result_files", []):
        when = f", {file['when']}" if file["when"] else ""
        lines.append(f"  result file {file['name']}{when}, one value a line:")
        for part in file["parts"]:
            lines += _textwrap.wrap(f"{part['count']} x {part['format']}: {part['meaning']}", 88,
                                   initial_indent="    ", subsequent_indent="      ")
    lines.append("  values:")
    for item in layout["items"]:
        kind = item["kind"] if item["kind"] == "real" else "integer"
        if item["block"]:
            what = "70 reals, bands 380-725 nm"
        elif item["list"]:
            what = f"{item['count']} {kind}s"
        else:
            what = kind
        unit = "" if item["unit"] in ("", "-") else f", {item['unit']}"
        lines.append(f"    {item['name']} ({what}{unit}): {item['meaning']}")
    return "\n".join(lines)


def _run_doc() -> str:
    head = """Runs one mode in process and returns its result as arrays.

    run(mode, values, threads=None) or run(scene, threads=None)

    mode: one of the twelve mode letters B D E F M N U H T S P Q.
    values: the mode's values, by item name (a mapping of names to numbers, arrays, or
        {"file": ..., "column": ...} for a CSV column, as lakelight.scene.build takes),
        as the positional values of its parameter file (its text, or a sequence of
        numbers in file order, as lakelight.scene.read takes), or a Scene of that mode.
    threads: the threads the mode may use (all cores when not given); the result is the
        same bit for bit whatever the number.

    Raises InputError, with the engine's one-line message, for any value the engine
    refuses; the interpreter's lock is released while the mode runs.

    Each mode's result, then its values (name, kind, unit: meaning); lengths are in the
    one length unit of the scene, angles in radians, wavelengths in nanometres:

"""
    return _inspect.cleandoc(head) + "\n\n" + "\n\n".join(describe(m) for m in MODES)


run.__doc__ = _run_doc()
