#!/usr/bin/python3
"""The explorer's page timed in headless Chromium as a person sees it: lakelight-explore
started on a scene, the chlorophyll slider moved to a few places one after the other, and
for each the seconds from the slider's input event to the page showing the preview and then
the full picture (the page's own debounce, its polling and the images' loading included).

    bench/explore_page_timing.py [scene.toml ...]     (default: the three bundled lakes)

Chromium is driven through tests/explore/webdriver.py. Prints the machine and its load."""

import os
import re
import signal
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "explore"))
import webdriver  # noqa: E402

from explore_timing import EXPLORE, SCENES, machine  # noqa: E402

POSITIONS = [700, 500, 800, 300, 600]  # of the slider's 1000 steps

WATCH = """
window.marks = [];
new MutationObserver(() => window.marks.push([document.body.dataset.shown, performance.now()]))
  .observe(document.body, {attributes: true, attributeFilter: ["data-shown"]});"""
MOVE = """
const slider = document.getElementById("slider-chlorophyll");
slider.value = String(arguments[0]);
window.moved = performance.now();
slider.dispatchEvent(new Event("input", {bubbles: true}));"""
SHOWN = """return document.body.dataset.shown === arguments[0] ? true : null;"""


def time_scene(browser, scene):
    folder = tempfile.mkdtemp(prefix="explore-page-timing-")
    server = subprocess.Popen([EXPLORE, scene, "--port", "0"], stdout=subprocess.PIPE,
                              env=dict(os.environ, TMPDIR=folder), text=True)
    try:
        url = re.search(r"http://127\.0\.0\.1:\d+/", server.stdout.readline()).group(0)
        browser.open(url)
        browser.wait_for(SHOWN, 600, "1 full")
        browser.run(WATCH)
        print(f"\n{os.path.relpath(scene, ROOT)}")
        for state, position in enumerate(POSITIONS, start=2):
            browser.run(MOVE, position)
            browser.wait_for(SHOWN, 600, f"{state} full")
            moved, marks = browser.run("return [window.moved, window.marks.splice(0)]")
            seconds = {shown.split()[1]: (t - moved) / 1000 for shown, t in marks}
            chlorophyll = browser.run(
                'return document.getElementById("number-chlorophyll").value')
            print(f"  chlorophyll {chlorophyll:>6s} mg m-3: preview shown after "
                  f"{seconds.get('preview', float('nan')):4.2f} s, full picture after "
                  f"{seconds['full']:4.2f} s")
    finally:
        server.send_signal(signal.SIGINT)
        server.wait()
        os.rmdir(folder)


if __name__ == "__main__":
    print(machine())
    browser = webdriver.Browser()
    try:
        for scene in sys.argv[1:] or SCENES:
            time_scene(browser, scene)
    finally:
        browser.close()
    print("\n" + machine())
