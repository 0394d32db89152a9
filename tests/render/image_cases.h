// The cases that the image modes' tests share: scene changes under which the shipped
// renderer must give the literal evaluation's bytes (one list for the lake layout, B E M,
// one for the section layout, D F N U), the refusals and accepted degenerate scenes of the
// section layout, and the loops that run them. Each mode's test adds its own cases.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <vector>

#include "core/layout.h"
#include "reference/bottom_scenes.h"

struct RenderStats;

struct ImageCase {
    const char* id;
    std::function<void(ParamValues&)> change;
    bool lit = true;  // the image holds light
};

// The lake scenes: the bank's shadow, the zenith sun, a low sun, finer pixels, a low near
// observer, uneven grid steps; in the scattering modes also thin layers and a negative
// margin.
std::vector<ImageCase> Lake_Cases();
// The section scenes: the inclined bottom with its table, the section turned, the zenith
// sun, finer pixels with a wide footprint, and a water index below 1 (no light).
std::vector<ImageCase> Section_Cases();

using ShippedImage = BottomImage (*)(const ParamValues&, int, RenderStats*);
using LiteralImage = LiteralPlanes (*)(const ParamValues&);

// For every case applied to `base`: `check` accepts it, and the shipped image on 1 and 4
// threads holds the literal image's bytes and light when the case says so.
void Expect_Literal_Bytes(const ParamValues& base, std::span<const ImageCase> cases,
                          ShippedImage shipped, LiteralImage literal, ParamCheck check);

// A lake sample of a radius-5 lake moved by stepX: the x of its light's exit point and of
// the sunlight's entry point, and the image rendered with that stepX.
struct CircleCrossing {
    std::function<double(double)> exitX, entryX;
    std::function<BottomImage(double)> render;
};

// The light leaving exactly on the circle (at the stepX within `exitSteps` that puts its
// exit at x = 5) passes and just beyond it is dropped; sunlight entering exactly on the
// circle (within `entrySteps`, at x = -5) is dropped and just inside it passes.
void Expect_Circle_Edges(const CircleCrossing& sample, std::array<double, 2> exitSteps,
                         std::array<double, 2> entrySteps);

struct CheckCase {
    const char* id;
    std::function<void(ParamValues&)> change;
    const char* refusal;  // null: accepted
};

// The section scenes that every section mode refuses with the same words, and those it
// accepts though they are degenerate.
std::vector<CheckCase> Section_Check_Cases();

// For every case applied to `base`: `check` refuses it with the case's words (after the
// value's position), or accepts it.
void Expect_Checks(const ParamValues& base, std::span<const CheckCase> cases, ParamCheck check);
