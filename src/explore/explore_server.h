// lakelight-explore's web server: one page, its controls, the renders of the states the page
// sends and their files, answered on 127.0.0.1 only.
//
//   GET  /                   the page (explore.html, explore.js, explore.css beside it)
//   GET  /controls           the controls of the scene as JSON, with their ranges and values
//   POST /render             a state (form fields: control id = number, or a choice's
//                            name for the sky's kind) -> {"id": n}
//   GET  /renders/<n>        the render's status as JSON, its problems beside their controls
//   GET  /renders/<n>/<file> scene.toml, preview.png, preview.json, preview-plan.png,
//                            view.png, view.json, plan.png, once there
//
// No request names a file: a render's files are looked up by its number among a fixed set of
// names, so nothing outside the explorer's own folder can be asked for. A request for another
// host than 127.0.0.1 or localhost at the server's port is refused (a page of another site
// cannot reach it through a name of its own), a state must come with the header
// X-Lakelight-Explore (a form of another site cannot send one), bodies above 16 KiB are
// refused with 413, anything malformed with 400.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "explore/explore_render.h"
#include "explore/explore_scene.h"

namespace httplib {
class Server;
}

struct Explorer {
    BaseScene scene;
    std::vector<Control> controls;
    Renderer renderer;

    Explorer(BaseScene base, RenderSetup setup);
    // Renders the state of `values` (the scene as started for none); returns its id.
    long Submit(const ControlValues& values);
};

// The state a form sends: every field a control of the scene with a number (a Choice control
// with one of its names, kept as its index); the problem otherwise ("chlorophyll: expected a
// number, found \"high\"").
struct StateRequest {
    ControlValues values;
    std::string problem;
};
StateRequest Parse_State(const std::multimap<std::string, std::string>& fields,
                         const std::vector<Control>& controls);

std::string Controls_Json(const Explorer& explorer);
// A render's status; each problem with the ids of the controls whose keys it names.
std::string Status_Json(const RenderStatus& status, const std::vector<Control>& controls);

// The routes above on `server`, which listens on `port`, with its threads and timeouts.
void Add_Routes(httplib::Server& server, Explorer& explorer, int port);

// The page's files, built into the program.
extern const char* const explorePageHtml;
extern const char* const explorePageScript;
extern const char* const explorePageStyle;
