// The twelve modes and the engine's entry.
#pragma once

#include <optional>
#include <span>

#include "core/layout.h"
#include "core/run_context.h"

using ModeRun = int (*)(const RunContext&);

struct ImageMode;

struct ModeEntry {
    char letter;
    ModeRun run;                       // the mode's step, returning the exit status; null
                                       // for an image mode, which Run_Image_Mode runs
    ParamCheck check;                  // the mode's own refusals after reading, or null
    const ImageMode* image = nullptr;  // the image mode, for the seven that draw an image
};

// The twelve modes in the order B D E F M N U H T S P Q.
std::span<const ModeEntry> Mode_Table();
const ModeEntry* Find_Mode(char letter);

// The program entry: dispatches on the first character of the first argument and returns
// the exit status. Allocation failures end the run with status 0 and one line on standard
// error.
int Run_Engine(int argc, char** argv, const RunContext& context);

// What the line of an allocation that failed says after the file's name: at the value of
// the last memory check, when the mode made one ("value 284 (rows), line 3: the scene needs
// more memory than can be allocated (the three tables of 3577 x 3578 cells need 307.2
// MB)"), else the failure alone.
std::string Allocation_Failure_Text(const Layout& layout);
