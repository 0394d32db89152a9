#!/usr/bin/python3
"""The explorer's renders timed as a person sees them: lakelight-explore started on a scene,
a series of changes sent one after the other, and for each the seconds from the state sent to
its preview and to its full picture being there (the page shows them then), with the preview's
Forel-Ule class and hue angle of Rrs against the full picture's.

    bench/explore_timing.py [scene.toml ...]     (default: the three bundled lakes)

Prints the machine (cores, CPU) and its load before and after."""

import json
import os
import re
import signal
import subprocess
import sys
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXPLORE = os.path.join(ROOT, "build/release/bin/lakelight-explore")
SCENES = [os.path.join(ROOT, "examples", name, "scene.toml")
          for name in ("clear-lake", "green-lake", "brown-lake")]
CHANGES = ["chlorophyll=5", "chlorophyll=50", "cdom=1", "minerals=5", "depth=1.5",
           "sunElevation=60", "eyeHeight=6", "eyeBearing=90", "cameraTilt=15", "fov=40"]


def machine():
    cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                if line.startswith("model name")), "?")
    return f"{os.cpu_count()} cores, {cpu}, load {open('/proc/loadavg').read().split()[:3]}"


def time_scene(scene):
    server = subprocess.Popen([EXPLORE, scene, "--port", "0"], stdout=subprocess.PIPE, text=True)
    url = re.search(r"http://127\.0\.0\.1:\d+/", server.stdout.readline()).group(0)

    def get(path):
        with urllib.request.urlopen(url + path) as answer:
            return answer.read()

    def wait(render):
        start, preview = time.monotonic(), None
        while True:
            status = json.loads(get(f"renders/{render}"))
            if status["previewReady"] and preview is None:
                preview = time.monotonic() - start
            if status["stage"] in ("done", "refused", "failed", "superseded"):
                return preview, time.monotonic() - start, status
            time.sleep(0.01)

    wait(1)
    print(f"\n{os.path.relpath(scene, ROOT)}")
    for change in CHANGES:
        request = urllib.request.Request(url + "render", data=change.encode(), headers={
            "X-Lakelight-Explore": "1", "Content-Type": "application/x-www-form-urlencoded"})
        render = json.loads(urllib.request.urlopen(request).read())["id"]
        preview, full, status = wait(render)
        if status["stage"] != "done":
            print(f"  {change:16s} {status['stage']}: {status['problems']}")
            continue
        quick = json.loads(get(f"renders/{render}/preview.json"))["remoteSensingReflectance"]
        whole = json.loads(get(f"renders/{render}/view.json"))["remoteSensingReflectance"]
        print(f"  {change:16s} preview {preview:5.2f} s, full {full:5.2f} s;"
              f" FU {quick['forelUle']:2d} / {whole['forelUle']:2d},"
              f" hue {quick['hueAngle']:6.2f} / {whole['hueAngle']:6.2f} degrees")
    server.send_signal(signal.SIGINT)
    server.wait()


if __name__ == "__main__":
    print(machine())
    for scene in sys.argv[1:] or SCENES:
        time_scene(scene)
    print("\n" + machine())
