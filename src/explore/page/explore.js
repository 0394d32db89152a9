// The lake explorer's page: the controls of the scene, a render of every change (its preview,
// then its full picture) and what the view says of it. Everything comes from the server that
// served this page; nothing else is fetched.
"use strict";

const sliderSteps = 1000;
const firstBand = 380, bandStep = 5;
// A slider's state is sent once it has rested this long; the render's status is asked this often.
const sliderRestMs = 50, pollMs = 50;

let controls = [];          // from /controls
const state = {};           // control id -> value sent
let latest = 0;             // the id of the newest state sent
let shown = null;           // {id, which}: the picture shown
let previousRrs = null;     // the Rrs of the full picture shown before the current one
let shownRrs = null;        // the Rrs of the full picture shown
let lastChanged = null;     // the control changed last
let submitTimer = 0;

const $ = (id) => document.getElementById(id);

function element(tag, attributes = {}, text = "") {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  if (text) e.textContent = text;
  return e;
}

function svgElement(tag, attributes = {}, text = "") {
  const e = document.createElementNS("http://www.w3.org/2000/svg", tag);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  if (text) e.textContent = text;
  return e;
}

// A value as the slider and the number box show it: three significant digits.
function rounded(v) {
  return Number(v.toPrecision(3));
}

function sliderPosition(c, v) {
  const lo = c.sliderLow, hi = c.sliderHigh;
  let t;
  if (c.logarithmic) t = v > 0 ? Math.log(v / lo) / Math.log(hi / lo) : 0;
  else t = (v - lo) / (hi - lo);
  return Math.round(Math.min(1, Math.max(0, t)) * sliderSteps);
}

function sliderValue(c, position) {
  const t = position / sliderSteps;
  const lo = c.sliderLow, hi = c.sliderHigh;
  return rounded(c.logarithmic ? lo * Math.pow(hi / lo, t) : lo + t * (hi - lo));
}

function buildControls(data) {
  const form = $("controls");
  const groups = {};
  for (const c of data.controls) {
    if (!groups[c.group]) {
      const fieldset = element("fieldset");
      fieldset.append(element("legend", {}, c.group));
      form.append(fieldset);
      groups[c.group] = fieldset;
    }
    const box = element("div", {class: "control", id: "control-" + c.id});
    const problem = element("p", {class: "problem", id: "problem-" + c.id, "aria-live": "polite"});
    const inputs = c.choices ? choiceInputs(c, box) : numberInputs(c, box, problem);
    if (c.note) {
      box.classList.add("unavailable");
      for (const input of inputs) input.disabled = true;
      box.append(element("p", {class: "note"}, "not here: " + c.note));
    }
    box.append(problem);
    groups[c.group].append(box);
  }
}

// A number's label, slider, number box and rule in `box`; returns the inputs.
function numberInputs(c, box, problem) {
  const unit = c.range.unit ? " (" + c.range.unit + ")" : "";
  const label = element("label", {for: "number-" + c.id}, c.label);
  label.append(element("span", {class: "unit"}, unit));
  const inputs = element("div", {class: "inputs"});
  const slider = element("input", {type: "range", id: "slider-" + c.id, min: "0",
                                   max: String(sliderSteps), step: "1",
                                   "aria-label": c.label + unit + ", slider",
                                   "aria-describedby": "rule-" + c.id + " problem-" + c.id});
  const number = element("input", {type: "number", id: "number-" + c.id, step: "any",
                                   "aria-describedby": "rule-" + c.id + " problem-" + c.id});
  if (c.range.low !== null) number.min = String(c.range.low);
  if (c.range.high !== null) number.max = String(c.range.high);
  inputs.append(slider, number);
  const rule = element("p", {class: "rule", id: "rule-" + c.id}, "allowed: " + c.range.rule);
  box.append(label, inputs, rule);

  number.value = String(Number(c.value.toPrecision(6)));
  slider.value = String(sliderPosition(c, c.value));
  if (!c.note) state[c.id] = c.value;
  slider.addEventListener("input", () => {
    const v = sliderValue(c, Number(slider.value));
    number.value = String(v);
    changed(c, v, sliderRestMs);
  });
  number.addEventListener("change", () => {
    const v = number.valueAsNumber;
    if (!Number.isFinite(v)) {
      problem.textContent = "expected a number";
      box.classList.add("refused");
      return;
    }
    problem.textContent = "";
    box.classList.remove("refused");
    slider.value = String(sliderPosition(c, v));
    changed(c, v, 0);
  });
  return [slider, number];
}

// A choice's label, its list of names and their rule in `box`; the state holds the name.
function choiceInputs(c, box) {
  const label = element("label", {for: "select-" + c.id}, c.label);
  const select = element("select", {id: "select-" + c.id,
                                    "aria-describedby": "rule-" + c.id + " problem-" + c.id});
  for (const choice of c.choices)
    select.append(element("option", {value: choice.name}, choice.label));
  const names = c.choices.map((choice) => choice.name);
  const rule = element("p", {class: "rule", id: "rule-" + c.id},
                       "allowed: the " + names.length + " kinds listed (" + names[0] + " … " +
                       names.at(-1) + ")");
  box.append(label, select, rule);
  if (!c.note) {
    select.value = names[c.value];
    state[c.id] = names[c.value];
  }
  select.addEventListener("change", () => changed(c, select.value, 0));
  return [select];
}

function changed(c, v, delay) {
  state[c.id] = v;
  lastChanged = c.id;
  clearTimeout(submitTimer);
  submitTimer = setTimeout(submit, delay);
}

function setStatus(text) {
  $("status").textContent = text;
}

async function submit() {
  const body = new URLSearchParams();
  for (const [id, v] of Object.entries(state)) body.set(id, String(v));
  let answer;
  try {
    const response = await fetch("/render", {
      method: "POST",
      headers: {"X-Lakelight-Explore": "1",
                "Content-Type": "application/x-www-form-urlencoded"},
      body: body.toString()});
    answer = await response.json();
    if (!response.ok) {
      showProblems([{line: answer.error, controls: lastChanged ? [lastChanged] : []}]);
      setStatus("The server refused this state.");
      return;
    }
  } catch (error) {
    setStatus("The explorer's server does not answer (" + error + ").");
    return;
  }
  latest = answer.id;
  document.body.dataset.latest = String(latest);
  follow(answer.id);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Follows render `id` until it is done, refused or superseded by a newer one.
async function follow(id) {
  let previewShown = false;
  const started = performance.now();
  while (id === latest) {
    let s;
    try {
      s = await (await fetch("/renders/" + id)).json();
    } catch (error) {
      setStatus("The explorer's server does not answer (" + error + ").");
      return;
    }
    if (id !== latest) return;
    if (s.previewReady && !previewShown) {
      previewShown = true;
      await showRender(id, "preview", s);
    }
    if (s.stage === "done") {
      await showRender(id, "full", s);
      return;
    }
    if (s.stage === "refused" || s.stage === "failed") {
      showProblems(s.problems);
      setStatus(s.stage === "refused" ? "The view refuses this scene; the picture is that of the state before."
                                       : "The view could not render this scene.");
      document.body.dataset.refused = String(id);
      return;
    }
    if (s.stage === "superseded") return;
    const seconds = ((performance.now() - started) / 1000).toFixed(1);
    setStatus((s.stage === "full" ? "Rendering the full picture… " : "Rendering a preview… ") +
              seconds + " s");
    await sleep(pollMs);
  }
}

function showProblems(problems) {
  clearProblems();
  const general = [];
  for (const p of problems) {
    let ids = p.controls || [];
    if (ids.length === 0 && lastChanged) ids = [lastChanged];
    for (const id of ids) {
      const box = $("control-" + id);
      if (!box) continue;
      box.classList.add("refused");
      const line = $("problem-" + id);
      line.textContent += (line.textContent ? "\n" : "") + p.line;
    }
    general.push(p.line);
  }
  $("problems").textContent = general.join("\n");
}

function clearProblems() {
  for (const box of document.querySelectorAll(".control.refused")) box.classList.remove("refused");
  for (const line of document.querySelectorAll(".problem")) line.textContent = "";
  $("problems").textContent = "";
}

function loadImage(img, url) {
  return new Promise((resolve) => {
    const next = new Image();
    next.onload = () => { img.src = url; resolve(true); };
    next.onerror = () => resolve(false);
    next.src = url;
  });
}

async function showRender(id, which, status) {
  const base = "/renders/" + id + "/";
  let summary;
  try {
    summary = await (await fetch(base + (which === "full" ? "view.json" : "preview.json"))).json();
  } catch (error) {
    return;
  }
  if (id !== latest) return;
  await loadImage($("picture"), base + (which === "full" ? "view.png" : "preview.png"));
  await loadImage($("plan"), base + (which === "full" ? "plan.png" : "preview-plan.png"));
  clearProblems();
  showColour(summary);
  // A preview's curve beside the full picture's shown until now; a full picture's beside the
  // full picture's before it.
  const rrs = summary.remoteSensingReflectance.rrs;
  if (which === "full") {
    if (shownRrs) previousRrs = shownRrs;
    shownRrs = rrs;
  }
  drawSpectrum(rrs, which === "full" ? previousRrs : shownRrs);
  showStages(summary.stageSeconds);
  const seconds = which === "full" ? status.fullSeconds : status.previewSeconds;
  $("picture-caption").textContent = (which === "full" ? "The observer's view" :
      "Preview (" + summary.sampling.planSize.join(" × ") + " plan, coarser radiative transfer)") +
      ", rendered in " + seconds.toFixed(2) + " s" + (status.message ? ". " + status.message : "");
  // The scene of the state is there with its preview; its picture and view.json with the
  // full picture only.
  setLink($("save-scene"), base + "scene.toml");
  setLink($("save-picture"), which === "full" ? base + "view.png" : null);
  setLink($("summary-link"), which === "full" ? base + "view.json" : null);
  setStatus(which === "full" ? "Picture of this state ready."
                             : "Preview shown; rendering the full picture…");
  shown = {id, which};
  document.body.dataset.shown = id + " " + which;
}

// Points a link at `url`, or leaves it out of use (no address, not reached with Tab) for none.
function setLink(a, url) {
  if (url) {
    a.href = url;
    a.classList.remove("disabled");
    a.removeAttribute("aria-disabled");
  } else {
    a.removeAttribute("href");
    a.classList.add("disabled");
    a.setAttribute("aria-disabled", "true");
  }
}

// The colour of a chromaticity (x, y) at full brightness, as sRGB.
function chromaticityColour(x, y) {
  const X = x / y, Y = 1, Z = (1 - x - y) / y;
  let rgb = [3.2406 * X - 1.5372 * Y - 0.4986 * Z,
             -0.9689 * X + 1.8758 * Y + 0.0415 * Z,
             0.0557 * X - 0.2040 * Y + 1.0570 * Z].map((v) => Math.max(0, v));
  const top = Math.max(...rgb) || 1;
  rgb = rgb.map((v) => {
    const l = v / top;
    const s = l <= 0.0031308 ? 12.92 * l : 1.055 * Math.pow(l, 1 / 2.4) - 0.055;
    return Math.round(255 * s);
  });
  return "rgb(" + rgb.join(", ") + ")";
}

function showColour(summary) {
  const r = summary.remoteSensingReflectance;
  const [x, y] = r.chromaticity;
  $("fu-swatch").style.background = chromaticityColour(x, y);
  $("fu-swatch").setAttribute("aria-label", "Forel-Ule class " + r.forelUle + ": the colour of " +
                              "the water-leaving reflectance, chromaticity " + x.toFixed(3) +
                              ", " + y.toFixed(3));
  $("fu-class").textContent = String(r.forelUle);
  $("hue-angle").textContent = r.hueAngle.toFixed(1);
  const w = summary.water;
  $("seen-colour").textContent = "As the observer sees it, with the sky's reflection: class " +
      w.forelUle + ", hue angle " + w.hueAngle.toFixed(1) + "°";
}

function drawSpectrum(rrs, before) {
  const svg = $("spectrum");
  svg.replaceChildren();
  const left = 64, right = 620, top = 14, bottom = 240;
  const lastBand = firstBand + bandStep * (rrs.length - 1);
  let top_value = Math.max(...rrs, ...(before || [])) * 1.1;
  if (!(top_value > 0)) top_value = 1;
  const px = (nm) => left + (nm - firstBand) / (lastBand - firstBand) * (right - left);
  const py = (v) => bottom - v / top_value * (bottom - top);
  for (let nm = 400; nm <= 700; nm += 50) {
    svg.append(svgElement("line", {class: "grid", x1: px(nm), x2: px(nm), y1: top, y2: bottom}));
    svg.append(svgElement("text", {x: px(nm), y: bottom + 16, "text-anchor": "middle"}, String(nm)));
  }
  const step = Math.pow(10, Math.floor(Math.log10(top_value / 4)));
  const tick = [1, 2, 5, 10].map((m) => m * step).find((t) => top_value / t <= 6);
  for (let v = 0; v <= top_value; v += tick) {
    svg.append(svgElement("line", {class: "grid", x1: left, x2: right, y1: py(v), y2: py(v)}));
    svg.append(svgElement("text", {x: left - 6, y: py(v) + 4, "text-anchor": "end"},
                          v.toPrecision(2)));
  }
  svg.append(svgElement("line", {class: "axis", x1: left, x2: left, y1: top, y2: bottom}));
  svg.append(svgElement("line", {class: "axis", x1: left, x2: right, y1: bottom, y2: bottom}));
  svg.append(svgElement("text", {x: (left + right) / 2, y: bottom + 34, "text-anchor": "middle"},
                        "wavelength (nm)"));
  svg.append(svgElement("text", {x: 14, y: (top + bottom) / 2, "text-anchor": "middle",
                                 transform: "rotate(-90 14 " + (top + bottom) / 2 + ")"},
                        "Rrs (sr⁻¹)"));
  const points = (values) => values.map((v, i) => px(firstBand + bandStep * i).toFixed(1) + "," +
                                                  py(v).toFixed(2)).join(" ");
  if (before) svg.append(svgElement("polyline", {class: "before", points: points(before)}));
  svg.append(svgElement("polyline", {class: "now", id: "rrs-curve", points: points(rrs),
                                     "data-rrs": rrs.join(",")}));
}

function showStages(seconds) {
  const body = $("stages").querySelector("tbody");
  body.replaceChildren();
  for (const [stage, s] of Object.entries(seconds)) {
    const row = element("tr");
    row.append(element("td", {}, stage), element("td", {class: "seconds"}, s.toFixed(3)));
    body.append(row);
  }
}

async function start() {
  for (const a of [$("save-scene"), $("save-picture"), $("summary-link")]) setLink(a, null);
  const data = await (await fetch("/controls")).json();
  $("scene-name").textContent = "– " + data.scene;
  document.body.dataset.scene = data.scene;
  $("save-scene").download = data.scene || "scene.toml";
  $("save-picture").download = "view.png";
  controls = data.controls;
  buildControls(data);
  await submit();
}

start();
