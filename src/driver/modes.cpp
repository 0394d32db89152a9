// The mode table and the dispatch on the mode letter.
#include "driver/modes.h"
#include "core/console.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "core/alloc.h"
#include "core/parallel.h"
#include "driver/usage.h"

#include "mie/mie.h"
#include "render/render.h"
#include "solar/solar.h"
#include "spline/spline.h"

namespace {

ModeEntry Image_Entry(const ImageMode& mode) {
    return {mode.letter, nullptr, mode.check, &mode};
}

// One line per mode: its step and its refusals (used by lakelight-scene too).
const ModeEntry modeTable[] = {
    Image_Entry(bottomLakeMode),        // B: bottom, circular lake
    Image_Entry(bottomSectionMode),     // D: bottom, rectangular section
    Image_Entry(waterLakeMode),         // E: water scattering, circular lake
    Image_Entry(waterSectionMode),      // F: water scattering, rectangular section
    Image_Entry(particleLakeMode),      // M: particle scattering, circular lake
    Image_Entry(particleSectionMode),   // N: particle scattering, rectangular section
    Image_Entry(tabulatedSectionMode),  // U: tabulated-phase particle scattering, section
    {'H', Mode_H, Check_H},             // Mie sweep of one sphere
    {'T', Mode_T, Check_T},             // sky colour table
    {'S', Mode_S, Check_S},             // spline completion of a sparse grid
    {'P', Mode_P, Check_P},             // forward projection into a sparse image
    {'Q', Mode_Q, Check_Q},             // inverse mapping into a sparse image
};

}  // namespace

std::span<const ModeEntry> Mode_Table() {
    return modeTable;
}

const ModeEntry* Find_Mode(char letter) {
    for (const ModeEntry& mode : modeTable)
        if (mode.letter == letter) return &mode;
    return nullptr;
}

int Run_Engine(int argc, char** argv, const RunContext& context) {
    // Only the first character of the first argument counts. No argument, an empty one or
    // any other first character ends the run with status 0 and no file opened; the usage
    // text (or the version) goes to standard error, so standard output stays as callers
    // expect it.
    if (argc < 2 || argv[1] == nullptr) {
        std::fputs(Engine_Usage().c_str(), stderr);
        return exitNotWritten;
    }
    const char* argument = argv[1];
    const ModeEntry* mode = Find_Mode(argument[0]);
    if (mode == nullptr) {
        if (std::strcmp(argument, "--version") == 0) {
            std::fprintf(stderr, "%s\n", Engine_Version().c_str());
        } else {
            if (std::strcmp(argument, "--help") != 0 && std::strcmp(argument, "-h") != 0)
                std::fprintf(stderr, "lakelight: \"%s\" is not a mode letter\n", argument);
            std::fputs(Engine_Usage().c_str(), stderr);
        }
        return exitNotWritten;
    }
    if (context.threads > 1) Start_Worker_Threads();
    // The mode's step ends silently (or with mode H's message) when its parameter file
    // cannot be opened; this line says which file and folder.
    const std::string missing = Missing_Parameter_File(*Layout_Of(mode->letter));
    if (!missing.empty()) std::fprintf(stderr, "%s\n", missing.c_str());
    Forget_Refused_Allocation();
    Forget_Memory_Check();
    try {
        if (mode->image != nullptr) return Run_Image_Mode(context, *mode->image);
        return mode->run(context);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    const Layout& layout = *Layout_Of(mode->letter);
    return Reject(layout.paramFile, Allocation_Failure_Text(layout));
}

std::string Allocation_Failure_Text(const Layout& layout) {
    const std::optional<RefusedAllocation> refused = Last_Refused_Allocation();
    const std::string what = refused
                                 ? "the scene " + Describe_Refused_Allocation(*refused)
                                 : std::string("the scene needs more memory than can be allocated");
    // The tables that failed are those of the last memory check, sized by its value.
    std::optional<Rejection> sized = Last_Memory_Check();
    if (!sized) return what;
    sized->what = what + " (" + sized->what + ")";
    return Describe(layout, *sized);
}
