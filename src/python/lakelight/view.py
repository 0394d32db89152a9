"""The observer's view from Python: ``lakelight.view(scene)`` runs what lakelight-view runs
(the sky of mode T, the bottom, water and particle contributions on one plan grid with all
orders of scattering or with single scattering, their sum, the projection of mode P or Q and
the completion of mode S) in process and returns the arrays and the summary instead of the
files.

    import lakelight
    v = lakelight.view("examples/lake-view/scene.toml")
    v.picture               # (600, 800, 3): the camera picture, linear sRGB (mode T's units)
    v.summary["remoteSensingReflectance"]["forelUle"]
    v.save("out")           # the files of lakelight-view -o out, byte for byte
"""

from __future__ import annotations

import json
import os
from collections.abc import Mapping
from dataclasses import dataclass, field
from typing import Any, Optional, Union

import numpy as np

from . import _engine
from .scene import _toml_text


@dataclass(frozen=True)
class View:
    """What the view of one scene computed.

    picture: (height, width, 3) array, the camera picture in linear sRGB, in the units of
        mode T's sky (view.png is this array exposed and encoded).
    plan: (rows, columns, 3) array, the contributions summed over the plan grid of the water
        surface (plan.png), rows along x and columns along y as the image modes lay them.
    contributions: name -> (rows, columns, 3) array of each contribution over the plan grid
        ("bottom", "water", "particles", "sky-reflection", as included).
    mask: (height, width) bool array, True where the picture shows the water.
    summary: the numbers of view.json: the sampling in effect, each contribution's mean
        colour, the water's colour in the picture, the light leaving it per band and its
        remote-sensing reflectance with chromaticity, hue angle and Forel-Ule class, the
        radiative transfer's settings and share of light scattered once, the picture's
        exposure, the water's clarity (Ed below the surface, Kd, the Secchi depth), Rrs on
        the satellites' bands, and each stage's time.
    """

    picture: np.ndarray
    plan: np.ndarray
    contributions: dict
    mask: np.ndarray
    summary: dict
    _files: Any = field(default=None, repr=False, compare=False)

    def save(self, folder: Union[str, os.PathLike], *, exr: bool = False,
             keep: bool = False) -> None:
        """Writes the view's files into `folder` (made when missing) exactly as
        ``lakelight-view scene -o folder`` writes them: view.png (at the view's exposure),
        plan.png, one PNG per contribution and view.json last; with exr=True view.exr and
        plan.exr (--exr), with keep=True every stage's files under keep/ (--keep), and,
        when the view was computed with spectra=True, spectra.nc and spectrum.png
        (--spectra). Only the stage times of view.json differ from a run of the tool.
        Raises OSError when a file cannot be written."""
        try:
            self._files.save(os.fspath(folder), exr, keep)
        except RuntimeError as error:
            raise OSError(str(error)) from None


def _last_axis(planes: np.ndarray) -> np.ndarray:
    # (3, rows, columns) in memory, seen as (rows, columns, 3) without a copy.
    return np.moveaxis(planes, 0, -1)


def view(source: Union[str, os.PathLike, Mapping], *, base: Union[str, os.PathLike, None] = None,
         threads: Optional[int] = None, exposure: Union[float, str, None] = None,
         spectra: bool = False) -> View:
    """The observer's view of a view scene (docs/view.md).

    source: the path of a view scene file (TOML, as lakelight-view reads it), or a mapping of
        its tables ({"water": {"shape": "lake", ...}, "sun": {...}, ...}), spectra as
        numbers, sequences or {"file": ..., "column": ...}.
    base: the folder that relative file names of a mapping start from (the current one
        when not given).
    threads: the number of threads (all the process may use when not given); the arrays
        are the same for any number.
    exposure: the luminance (mode T's units) that maps to white in view.png, as
        lakelight-view --exposure; "auto" or None keeps the scene's [picture] exposure.
    spectra: keep every plan pixel's spectrum, for the spectra.nc of View.save.

    Raises InputError with one line per problem, "file:line: key: what", as lakelight-view
    prints them, when the scene is refused; nothing is computed then.
    """
    if threads is not None and threads < 1:
        raise ValueError("threads must be at least 1")
    if exposure == "auto":
        exposure = None
    if exposure is not None and not (isinstance(exposure, (int, float)) and exposure > 0):
        raise ValueError("exposure: the luminance that maps to white, a number above 0, or "
                         "\"auto\"")
    given_exposure = None if exposure is None else float(exposure)
    if isinstance(source, Mapping):
        text = _toml_text(source, None)
        folder = os.fspath(base) if base is not None else os.getcwd()
        raw = _engine.view_text(text, os.path.join(folder, "scene"), "scene", threads or 0,
                                given_exposure, spectra)
    else:
        if base is not None:
            raise TypeError("base is the scene file's own folder")
        # Read by the engine's reader, as lakelight-view reads it: only a regular file, so
        # that a FIFO or a device is refused at once.
        raw = _engine.view_file(os.fspath(source), threads or 0, given_exposure, spectra)
    return View(picture=_last_axis(raw["picture"]), plan=_last_axis(raw["plan"]),
                contributions={name: _last_axis(a) for name, a in raw["contributions"].items()},
                mask=raw["mask"].astype(bool), summary=json.loads(raw["summary_json"]),
                _files=raw["files"])
