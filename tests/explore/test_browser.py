"""The explorer's page in a real browser: Debian's headless Chromium, driven through its
chromedriver, loads the page of lakelight-explore started on the bundled clear lake, moves
the chlorophyll slider with the keyboard and waits for the new picture. More chlorophyll-a
must lower the hue angle of the water-leaving reflectance, raise its Forel-Ule class and lower
its blue against its green, as the algae's absorption in the blue does in this water (the
band ratio of O'Reilly et al. 1998, J. Geophys. Res. 103, 24937, falls with chlorophyll).
A screenshot of the page is kept under the build folder and must not be blank.

Skipped, with the reason, only where Chromium cannot start."""

import os
import re
import signal
import subprocess
import tempfile
import time

import pytest

import webdriver

SOURCE = os.environ.get("LAKELIGHT_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "../.."))
EXPLORE = os.environ.get("LAKELIGHT_EXPLORE", os.path.join(SOURCE, "build/release/bin/lakelight-explore"))
ARTEFACTS = os.environ.get("LAKELIGHT_ARTEFACTS", os.path.join(SOURCE, "build/release/test-artefacts"))
SCENE = os.path.join(SOURCE, "examples/clear-lake/scene.toml")
# A full picture of the bundled lake takes a few seconds on 15 cores, tens on 2.
RENDER_TIMEOUT = 600


@pytest.fixture(scope="module")
def explorer():
    tmp = tempfile.mkdtemp(prefix="lakelight-explore-test-")
    server = subprocess.Popen([EXPLORE, SCENE, "--port", "0"], stdout=subprocess.PIPE,
                              env=dict(os.environ, TMPDIR=tmp), text=True)
    line = server.stdout.readline()
    match = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
    assert match, f"lakelight-explore printed {line!r}"
    yield match.group(0)
    server.send_signal(signal.SIGINT)
    assert server.wait(60) == 0
    assert os.listdir(tmp) == [], "the explorer left files in its temporary folder"
    os.rmdir(tmp)


@pytest.fixture(scope="module")
def browser():
    try:
        b = webdriver.Browser()
    except webdriver.CannotStart as reason:
        pytest.skip(f"Chromium cannot start: {reason}")
    yield b
    b.close()


# The full picture of the newest state sent, once it is newer than state arguments[0].
SHOWN_FULL = """
const shown = document.body.dataset.shown || "";
const id = Number(shown.split(" ")[0]);
return shown.endsWith(" full") && id > arguments[0] && String(id) === document.body.dataset.latest
    ? shown : null;"""

# Every picture the page shows from now on, in order, with the milliseconds since the last
# change of a control.
WATCH_SHOWN = """
window.shownSince = [];
const changed = () => { window.lastChange = performance.now(); };
document.getElementById("controls").addEventListener("input", changed, true);
new MutationObserver(() => window.shownSince.push(
    [document.body.dataset.shown, performance.now() - window.lastChange]))
  .observe(document.body, {attributes: true, attributeFilter: ["data-shown"]});"""

READ_COLOUR = """
const curve = document.getElementById("rrs-curve");
return {fu: Number(document.getElementById("fu-class").textContent),
        hue: Number(document.getElementById("hue-angle").textContent),
        rrs: curve.dataset.rrs.split(",").map(Number),
        points: curve.getAttribute("points").trim().split(/\\s+/).length,
        picture: document.getElementById("picture").naturalWidth,
        chlorophyll: Number(document.getElementById("number-chlorophyll").value)};"""


def band(rrs, nm):
    return rrs[(nm - 380) // 5]


def test_more_chlorophyll_turns_the_water_green(explorer, browser):
    browser.open(explorer)
    first = browser.wait_for(SHOWN_FULL, RENDER_TIMEOUT, 0)
    before = browser.run(READ_COLOUR)
    assert before["chlorophyll"] == 0.3
    assert before["points"] == 70 and before["picture"] == 800

    # Every control is labelled and reached with the keyboard.
    unlabelled = browser.run("""
        return [...document.querySelectorAll("#controls input, #controls select")]
            .filter((i) => !(i.labels.length || i.getAttribute("aria-label")) || i.tabIndex < 0)
            .map((i) => i.id);""")
    assert unlabelled == []

    slider = browser.find("#slider-chlorophyll")
    browser.run(WATCH_SHOWN)
    browser.click(slider)  # a click moves it too; the keys then take it well up
    browser.press(slider, *["Home"] + ["ArrowRight"] * 520)
    shown = browser.wait_for(SHOWN_FULL, RENDER_TIMEOUT, int(first.split()[0]))
    after = browser.run(READ_COLOUR)
    # The state's preview came first, then its full picture in its place.
    state = shown.split()[0]
    seen = [which for which, _ in browser.run("return window.shownSince")]
    assert seen[-2:] == [f"{state} preview", f"{state} full"], seen
    print("from the last key to the preview and the full picture:",
          [f"{ms / 1000:.2f} s" for _, ms in browser.run("return window.shownSince")[-2:]])
    assert after["chlorophyll"] > 2 * before["chlorophyll"], after["chlorophyll"]
    assert after["hue"] < before["hue"], (before["hue"], after["hue"])
    assert after["fu"] > before["fu"], (before["fu"], after["fu"])
    ratio_before = band(before["rrs"], 440) / band(before["rrs"], 555)
    ratio_after = band(after["rrs"], 440) / band(after["rrs"], 555)
    assert ratio_after < ratio_before, (ratio_before, ratio_after)

    # Only the explorer's own server was asked for anything.
    foreign = browser.run("""
        return performance.getEntriesByType("resource").map((e) => e.name)
            .filter((name) => !name.startsWith(location.origin));""")
    assert foreign == []

    # Save scene, Save picture and view.json point at this state.
    links = browser.run("""return ["save-scene", "save-picture", "summary-link"].map(
        (id) => document.getElementById(id).getAttribute("href"));""")
    assert links == [f"/renders/{state}/scene.toml", f"/renders/{state}/view.png",
                     f"/renders/{state}/view.json"]

    # A value the view refuses: its own problem line beside the control, the picture kept.
    number = browser.find("#number-chlorophyll")
    browser.clear(number)
    browser.press(number, "-1", "Tab")
    line = browser.wait_for("""
        const line = document.getElementById("problem-chlorophyll").textContent;
        return line.includes("water.") ? line : null;""", RENDER_TIMEOUT)
    assert re.fullmatch(r"scene\.toml:\d+: water\.phytoplankton\.chlorophyll: expected a "
                        r"concentration of at least 0, found -1", line), line
    assert browser.run('return document.body.dataset.shown') == shown
    os.makedirs(ARTEFACTS, exist_ok=True)
    browser.screenshot(os.path.join(ARTEFACTS, "explore-page-refused.png"))
    browser.clear(number)
    browser.press(number, str(after["chlorophyll"]), "Tab")
    browser.wait_for("""return document.getElementById("problem-chlorophyll").textContent === ""
        ? true : null;""", RENDER_TIMEOUT)

    path = os.path.join(ARTEFACTS, "explore-page.png")
    png = browser.screenshot(path)
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    from PIL import Image
    with Image.open(path) as image:
        colours = image.convert("RGB").getcolors(1 << 24)
        assert image.width >= 1000 and image.height >= 800
    # A page with its picture, plan, swatch and curve holds thousands of colours; a blank or
    # failed one a handful.
    assert len(colours) > 2000, len(colours)
    assert max(count for count, _ in colours) < 0.8 * image.width * image.height

    # In the window of a small laptop the picture stays beside the controls, in sight.
    browser.resize(1024, 768)
    place = browser.run("""
        const picture = document.getElementById("picture").getBoundingClientRect();
        const controls = document.getElementById("controls").getBoundingClientRect();
        return {beside: picture.left >= controls.right, top: picture.top,
                bottom: picture.bottom, height: window.innerHeight};""")
    assert place["beside"] and place["bottom"] <= place["height"], place
