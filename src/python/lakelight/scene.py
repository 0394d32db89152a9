"""A mode's values, by item name or by position, read and checked as the engine does.

``build`` takes a scene file (TOML, as ``lakelight-scene build`` reads it) or a mapping of
the same names to numbers and arrays; ``read`` takes the positional values of a parameter
file, as its text or as a sequence. Either gives a ``Scene``, whose values passed every
refusal of the engine; anything refused raises ``lakelight.InputError`` with the engine's
own one-line message.
"""

from __future__ import annotations

import json
import math
import os
import re
from collections.abc import Mapping
from typing import Any, Iterable, Optional, Union

import numpy as np

from . import _engine

InputError = _engine.InputError

# Counts that a scene may leave out because its list decides them.
_DERIVED_COUNTS = {"layerLightTable": "layerCount", "phaseTable": "angleCount"}

_BARE_KEY = re.compile(r"^[A-Za-z0-9_-]+$")


class Scene:
    """The checked values of one mode.

    ``scene.mode`` is the mode letter, ``scene["name"]`` an item's value (a float or an int
    for a scalar, a NumPy array for a 70-band block or a list, lists flat in the file's
    order), ``scene.to_dict()`` every item by name and ``scene.parameter_text()`` the
    positional parameter file holding the same numbers bit for bit. ``scene.replace(...)``
    gives a new scene with some values changed, checked again.
    """

    __slots__ = ("_values",)

    def __init__(self, values: "_engine.Values"):
        self._values = values

    @property
    def mode(self) -> str:
        return self._values.mode

    @property
    def param_file(self) -> str:
        """The engine's parameter file of this mode, "Bot_para.txt" for mode B."""
        return _layout(self.mode)["param_file"]

    def __getitem__(self, name: str) -> Any:
        return self._values.item(name)

    def keys(self) -> list:
        return [item["name"] for item in _layout(self.mode)["items"]]

    def to_dict(self) -> dict:
        """Every item by name, in the order of the parameter file."""
        return self._values.to_dict()

    def parameter_text(self) -> str:
        """The parameter file text of these values, as lakelight-scene build writes it."""
        return self._values.parameter_text()

    def replace(self, **values: Any) -> "Scene":
        """A new scene with the named values changed, checked as a whole again.

        A count that its list decides (layerCount, angleCount) follows the new list.
        """
        merged = self.to_dict()
        # A value given by an item's former name replaces the item (and problems name it so).
        for item in _layout(self.mode)["items"]:
            if any(former in values for former in item["former_names"]):
                merged.pop(item["name"], None)
        for listName, countName in _DERIVED_COUNTS.items():
            if listName in values and countName not in values:
                merged.pop(countName, None)
        merged.update(values)
        return build(merged, mode=self.mode)

    def __repr__(self) -> str:
        return f"<lakelight.Scene mode {self.mode}: {_layout(self.mode)['title']}>"


def build(source: Union[str, os.PathLike, Mapping], mode: Optional[str] = None,
          base: Union[str, os.PathLike, None] = None) -> Scene:
    """A scene from a scene file or from values by item name.

    source: the path of a scene file (TOML, as lakelight-scene reads it), or a mapping of
        item names to values: numbers, sequences or NumPy arrays (70 values for a spectral
        block, a list flat or by rows), or {"file": ..., "column": ...} for a CSV column.
        A mapping names its mode with the key "mode" or the argument ``mode``.
    mode: the mode letter for a mapping without a "mode" key.
    base: the folder that relative file names of a mapping start from (the current one
        when not given).

    Raises InputError with the problem's key (and line, for a file) when a name is
    unknown, a value missing or of the wrong kind or length, or the engine would refuse
    the values.
    """
    if isinstance(source, Mapping):
        text = _toml_text(source, mode)
        folder = os.fspath(base) if base is not None else os.getcwd()
        return Scene(_engine.build_text(text, os.path.join(folder, "scene"), "scene", False))
    if mode is not None:
        raise TypeError("mode is given by the scene file itself")
    return Scene(_engine.build_file(os.fspath(source)))


def water_spectra(source: Union[str, os.PathLike, Mapping], mode: Optional[str] = None,
                  base: Union[str, os.PathLike, None] = None) -> dict:
    """The compiled engine's spectra of the [water] table of a scene (see lakelight.water)."""
    if isinstance(source, Mapping):
        text = _toml_text(source, mode)
        folder = os.fspath(base) if base is not None else os.getcwd()
        return _engine.water_text(text, os.path.join(folder, "scene"), "scene")
    if mode is not None:
        raise TypeError("mode is given by the scene file itself")
    return _engine.water_file(os.fspath(source))


def read(mode: str, values: Union[str, bytes, Iterable]) -> Scene:
    """A scene from the positional values of mode ``mode``'s parameter file.

    values: the parameter file's text, or a sequence of its values in file order (numbers,
        nested sequences and arrays taken flat, or strings taken as tokens). Numbers are
        written as the tokens that read back as the same value ("3" for 3.0, so a whole
        real fits an integer position); a fractional number at an integer position is
        read as the engine reads "2.5" there: 2, and ".5" as the next value.

    Raises InputError with the engine's message ("Bot_para.txt: value 12 (stepY), line 1:
    expected a number, found ...") when the engine would refuse the file.
    """
    if isinstance(values, bytes):
        values = values.decode()
    if not isinstance(values, str):
        values = " ".join(_tokens(values)) + "\n"  # one line, as a file of one line
    return Scene(_engine.read_text(mode, values))


def item_names(mode: str) -> list:
    """The names of mode `mode`'s items in the order of its parameter file (those of the
    scene files and of docs/file-formats.md)."""
    return [item["name"] for item in _layout(mode)["items"]]


def _layout(mode: str) -> dict:
    for layout in _LAYOUTS:
        if layout["mode"] == mode:
            return layout
    raise InputError(f'unknown mode "{mode}" (one of {" ".join(_engine.mode_letters())})')


_LAYOUTS = _engine.layouts()


def _tokens(values: Any) -> Iterable[str]:
    if isinstance(values, str):
        yield values
        return
    if isinstance(values, np.ndarray):
        values = values.ravel().tolist()
    if isinstance(values, (list, tuple)) or (
            hasattr(values, "__iter__") and not isinstance(values, (bytes, Mapping))):
        for value in values:
            if isinstance(value, (str, np.ndarray, list, tuple)):
                yield from _tokens(value)
            else:
                yield _number_token(value)
        return
    yield _number_token(values)


def _number_token(value: Any) -> str:
    if isinstance(value, (bool, np.bool_)):
        return "1" if value else "0"
    if isinstance(value, (int, np.integer)):
        return str(int(value))
    real = float(value)
    if real == 0.0:
        return "-0" if math.copysign(1.0, real) < 0 else "0"
    if real.is_integer() and abs(real) < 2.0**53:
        return str(int(real))
    return repr(real)


def _toml_text(values: Mapping, mode: Optional[str]) -> str:
    lines = []
    if mode is not None:
        if "mode" in values and values["mode"] != mode:
            raise InputError(f'scene: mode: "{values["mode"]}" where mode {mode} was asked for')
        lines.append(f"mode = {json.dumps(mode)}")
    for key, value in values.items():
        if key == "mode" and mode is not None:
            continue
        try:
            text = _toml_value(value)
        except (TypeError, ValueError):
            raise InputError(f"scene: {key}: expected a number, an array or a file reference, "
                             f"found {type(value).__name__}") from None
        lines.append(f"{_toml_key(str(key))} = {text}")
    return "\n".join(lines) + "\n"


def _toml_key(key: str) -> str:
    return key if _BARE_KEY.match(key) else json.dumps(key)


def _toml_value(value: Any) -> str:
    if isinstance(value, (bool, np.bool_)):
        return "true" if value else "false"
    if isinstance(value, (int, np.integer)):
        return str(int(value))
    if isinstance(value, (float, np.floating)):
        return _toml_real(float(value))
    if isinstance(value, (str, os.PathLike)):
        return json.dumps(os.fspath(value))
    if isinstance(value, Mapping):
        return "{" + ", ".join(f"{_toml_key(str(k))} = {_toml_value(v)}"
                               for k, v in value.items()) + "}"
    if isinstance(value, np.ndarray):
        value = value.tolist()
    if isinstance(value, (list, tuple)):
        return "[" + ", ".join(_toml_value(v) for v in value) + "]"
    return _toml_real(float(value))


def _toml_real(real: float) -> str:
    if math.isnan(real):
        return "nan"
    if math.isinf(real):
        return "inf" if real > 0 else "-inf"
    return repr(real)  # the shortest text that reads back as the same double
