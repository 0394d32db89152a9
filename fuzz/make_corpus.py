#!/usr/bin/env python3
"""Seeds the corpus folders of the fuzz targets: <corpus>/<target>/seed-*.

From the bundled examples (their parameter files, shrunk through lakelight-scene so that a
run takes milliseconds, and as they are), their scene files, and the small files of
tests/fixtures. Seeds of the targets that read a mode's files start with the mode letter.
Usage: fuzz/make_corpus.py build/fuzz/corpus
"""
import os
import re
import subprocess
import sys
import tempfile

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The scene tool of the release build when there is one (make check builds it), else the
# fuzz preset's own.
scene_tool = next((path for path in (os.path.join(root, "build", preset, "bin", "lakelight-scene")
                                     for preset in ("release", "fuzz"))
                   if os.path.exists(path)), "lakelight-scene")

# The modes that read each parameter file.
modes_of_file = {
    "Bot_para.txt": "BD", "ES_para.txt": "EF", "Mie_para.txt": "MN",
    "MieScat_para.txt": "U", "SetMieScat_para.txt": "H",
    "Set_Making_Table_SolarColor.txt": "T", "SplineSource.txt": "S", "SplinePre.txt": "PQ",
}

# Values that make a run small: the grids, tables and series of the examples cut down.
caps = {
    "samplesX": 5, "samplesY": 5, "samplesZ": 3, "rows": 4, "columns": 5, "pixelsPerUnit": 1, "lakeRadius": 2, "sweepLimit": 40,
    "angleCount": 4, "radius": 0.2,
}


def shrunk(mode, path):
    """The parameter file with every capped value cut down, or None when that fails."""
    try:
        toml = subprocess.run([scene_tool, "explain", mode, path], capture_output=True,
                              text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return None

    def cap(match):
        key, value = match.group(1), match.group(2)
        try:
            number = float(value)
        except ValueError:
            return match.group(0)
        limit = caps[key]
        if abs(number) <= limit:
            return match.group(0)
        text = str(limit) if "." not in value and "e" not in value else repr(float(limit))
        return f"{key} = {text}"

    pattern = re.compile(r"^(" + "|".join(caps) + r") = ([^ #\n]+)", re.M)
    with tempfile.TemporaryDirectory() as folder:
        scene = os.path.join(folder, "scene.toml")
        with open(scene, "w") as out:
            out.write(pattern.sub(cap, toml))
        built = subprocess.run([scene_tool, "build", scene, "-o", folder], capture_output=True)
        files = [f for f in os.listdir(folder) if f != "scene.toml"]
        if built.returncode != 0 or len(files) != 1:
            return None
        with open(os.path.join(folder, files[0]), "rb") as f:
            return f.read()


def write(corpus, target, name, data):
    folder = os.path.join(corpus, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as out:
        out.write(data)


def image_result(pixels):
    return ("%d\n" % pixels + "".join("%.10e\n" % (0.01 * k) for k in range(3 * pixels))).encode()


# The view scene's spectra as view_scene_fuzz puts them in its folder.
view_files = {
    "pure_water_absorption_pope_fry_1997_380_725_5nm.csv": "absorption.csv",
    "pure_water_scattering_zhang_2009_fresh_20C_380_725_5nm.csv": "scattering.csv",
    "solar_ground_astm_g173_direct_circumsolar_380_725_5nm.csv": "sun.csv",
    "cie1931_2deg_cmf_380_725_5nm.csv": "cie.csv",
}


def view_seeds(scene):
    """The bundled view scene with its spectra named as in view_scene_fuzz's folder and a
    small picture, as a lake, a sloping section with a tabulated phase, and with flat
    spectra."""
    for data, local in view_files.items():
        scene = scene.replace("../../data/" + data, local)
    scene = re.sub(r"^width = \d+", "width = 80", scene, flags=re.M)
    scene = re.sub(r"^height = \d+", "height = 60", scene, flags=re.M)
    yield "lake", scene
    section = scene.replace('shape = "lake"\nradius = 25.0\ndepth = 3.0',
                            'shape = "section"\nwidth = 20.0\nlength = 30.0\n'
                            'slope = 5.0\nslopeOffset = 1.0')
    section = section.replace('phase = "fitted"', 'phase = { file = "phase.txt" }')
    yield "section", section
    flat = re.sub(r"\{ file = \"[a-z]+\.csv\", column = \"[A-Za-z_0-9]+\" \}", "0.5", scene)
    yield "flat", flat


def spectrum_seeds():
    """Spectrum files for view_spectrum_fuzz, each after the byte that picks the key naming it
    and the column it asks for (key = byte % 4: water.absorption, bottom.reflectance,
    sun.spectrum, colour.xBar; column = byte / 4 % 4: "v", "wavelength_nm", "xbar", "ybar"):
    bundled spectra, a column of reflectances with notes and quoted names, and files that are
    no CSV file of numbers."""
    data = os.path.join(root, "data")
    with open(os.path.join(data, "cie1931_2deg_cmf_380_725_5nm.csv"), "rb") as f:
        cie = f.read()
    yield "cie-xbar", bytes([3 + 4 * 2]) + cie
    yield "cie-ybar-sun", bytes([2 + 4 * 3]) + cie
    yield "cie-wavelengths", bytes([0 + 4 * 1]) + cie
    rows = "".join(f"{380 + 5 * k},{0.01 * (k % 50)}\n" for k in range(70))
    yield "reflectance", bytes([1]) + ("# a note\n\"wavelength_nm\", \"v\"\n" + rows).encode()
    yield "no-wavelengths", bytes([0]) + ("v\n" + "".join(f"{0.1 * k}\n" for k in range(70))).encode()
    yield "short", bytes([2]) + ("wavelength_nm,v\n" + rows[:200]).encode()
    yield "passwd", bytes([0]) + b"root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1::/:/bin/sh\n"
    yield "escapes", bytes([0]) + b"wavelength_nm,\x1b[31mv\n380,1\n"


# Sweep files over sweep_plan_fuzz's base.toml, and manifests as plan writes them.
sweep_seeds = {
    "product": 'base = "base.toml"\n[[axis]]\nkey = "sunElevation"\nvalues = [0.25, 0.5]\n'
               '[[axis]]\nkey = "aerosol550"\nfrom = 1e-5\nto = 3e-5\ncount = 3\n',
    "zip-log-set": 'base = "base.toml"\ncombine = "zip"\n[set]\ncolumns = 2\n[[axis]]\n'
                   'key = "aerosol550"\nfrom = 1e-6\nto = 1e-4\ncount = 3\nspacing = "log"\n'
                   'units = "1/m"\n[[axis]]\nkey = "rows"\nfrom = 2\nto = 6\ncount = 3\n',
    "dotted": 'base = "base.toml"\n[[axis]]\nkey = "xBar.scale"\nvalues = [1, 2]\n',
}
manifest_seeds = {
    "mode": "base = '/b/scene.toml'\ncombine = 'product'\nkind = 'mode'\nmode = 'T'\n"
            "parameterFile = 'Set_Making_Table_SolarColor.txt'\npointCount = 2\n"
            "resultFiles = [ 'Dest_Making_Table_SolarColor.txt' ]\nsweep = '/b/sweep.toml'\n\n"
            "[[axis]]\nkey = 'sunElevation'\nmeaning = 'elevation of the sun'\nunits = 'rad'\n"
            "values = [ 0.3, 0.6 ]\n\n[[point]]\nfolder = 'points/0000'\nindex = 0\n"
            "values = [ 0.3 ]\n\n[[point]]\nfolder = 'points/0001'\nindex = 1\n"
            "values = [ 0.6 ]\n",
    "view-zip": "base = '/b/view.toml'\ncombine = 'zip'\nkind = 'view'\npointCount = 2\n"
                "resultFiles = [ 'view.json', 'view.png' ]\nsweep = '/b/sweep.toml'\n\n"
                "[[axis]]\nkey = 'sun.elevation'\nmeaning = ''\nunits = 'degree'\n"
                "values = [ 30, 60 ]\n\n[[axis]]\nkey = 'camera.fov'\nmeaning = ''\n"
                "units = '1'\nvalues = [ 40.0, 50.0 ]\n\n[[point]]\nfolder = 'points/0000'\n"
                "index = 0\nvalues = [ 30, 40.0 ]\n\n[[point]]\nfolder = 'points/0001'\n"
                "index = 1\nvalues = [ 60, 50.0 ]\n",
}


# The explorer's seeds: a scene, "#state", a form body.
explore_scenes = {"small-lake": "tests/explore/fixtures/small-lake.toml",
                  "lake-view": "examples/lake-view/scene.toml"}
explore_states = {
    "none": "",
    "water": "chlorophyll=5&cdom=0.5&minerals=2&depth=1.5&bottom1=0.3&bottomReflectance=0.4",
    "sun": "sunElevation=60&sunAzimuth=-45",
    "observer": "eyeHeight=6&eyeBearing=90&cameraTurn=10&cameraTilt=20&fov=40",
    "refused": "chlorophyll=-1&fov=nan&bottom1=1.5",
}


def main():
    corpus = sys.argv[1]
    for name, seed in sweep_seeds.items():
        write(corpus, "sweep_plan_fuzz", name + ".toml", seed.encode())
    with open(os.path.join(root, "examples", "sky-sweep", "sweep.toml")) as f:
        sky = f.read().replace('"../sky-table/scene.toml"', '"base.toml"')
        write(corpus, "sweep_plan_fuzz", "sky-sweep.toml", sky.replace("count = 12", "count = 4").encode())
    for name, seed in manifest_seeds.items():
        write(corpus, "sweep_manifest_fuzz", name + ".toml", seed.encode())
    with open(os.path.join(root, "examples", "lake-view", "scene.toml")) as f:
        for name, seed in view_seeds(f.read()):
            write(corpus, "view_scene_fuzz", name + ".toml", seed.encode())
    for name, seed in spectrum_seeds():
        write(corpus, "view_spectrum_fuzz", name + ".csv", seed)
    # The explorer's scenes, each with a state of every kind of control.
    for name, path in explore_scenes.items():
        with open(os.path.join(root, path)) as f:
            scene = f.read()
        for state_name, state in explore_states.items():
            write(corpus, "explore_state_fuzz", f"{name}-{state_name}",
                  (scene + "\n#state\n" + state).encode())
    examples = os.path.join(root, "examples")
    for example in sorted(os.listdir(examples)):
        folder = os.path.join(examples, example)
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if name == "scene.toml":
                with open(path, "rb") as f:
                    write(corpus, "scene_build_fuzz", example + ".toml", f.read())
            for mode in modes_of_file.get(name, ""):
                with open(path, "rb") as f:
                    whole = f.read()
                for target in ("param_reader_fuzz", "mode_run_fuzz"):
                    write(corpus, target, f"{example}-{mode}", mode.encode() + whole)
                small = shrunk(mode, path)
                if small is not None:
                    for target in ("param_reader_fuzz", "mode_run_fuzz"):
                        write(corpus, target, f"{example}-{mode}-small", mode.encode() + small)
                if mode == "U":
                    write(corpus, "phase_paste_fuzz", example + "-scene", b"\x01" + whole)
    # The small files of the ordinary tests: engine/<letter>-*.txt are parameter files of
    # mode <letter>, picture/<letter>-*.txt result files drawn as 2 x 3 images.
    fixtures = os.path.join(root, "tests", "fixtures")
    for kind in ("engine", "picture"):
        folder = os.path.join(fixtures, kind)
        for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()
            if kind == "engine":
                for target in ("param_reader_fuzz", "mode_run_fuzz"):
                    write(corpus, target, name, name[0].encode() + data)
            else:
                write(corpus, "png_result_fuzz", name, name[0].encode() + b"\x02\x03" + data)
    for mode in "BDEFMNU":
        write(corpus, "png_result_fuzz", mode + "-image", mode.encode() + b"\x02\x03" + image_result(6))
    write(corpus, "png_result_fuzz", "T-table", b"T\x02\x03" + b"2\n3\n" + image_result(6)[2:])
    phase = "4\n" + "".join("%.10e\n" % (1 + 0.001 * k) for k in range(210))
    phase += "70\n" + "".join("%.10e\n" % 0.5 for _ in range(70)) + "1.0e+00\n-4.0e+00\n"
    write(corpus, "phase_paste_fuzz", "mie-result", b"\x00" + phase.encode())
    return 0


if __name__ == "__main__":
    sys.exit(main())
