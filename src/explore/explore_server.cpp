// The explorer's routes and the JSON texts they answer with.
#include "explore/explore_server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <regex>

#include "explore/explore_json.h"
#include "scene/scene_text.h"

namespace fs = std::filesystem;

namespace {

// The largest body of a request: a state of every control holds well under 2 KiB.
constexpr std::size_t largestBody = 16 * 1024;
// The most header fields of a request (a browser sends about a dozen).
constexpr std::size_t largestHeaderCount = 100;

// Whether `text` is a number as a whole ("20", "1e-05", "-inf", "nan").
std::optional<double> Number_Of(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    // from_chars skips no blanks, takes no leading plus and ignores the locale. "20 " stops before
    // the end and is refused, and "1e999" is refused as out of range; "inf" and "nan" pass, so a
    // caller may get a value that is not finite.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

std::string Range_Json(const ValueRange& r) {
    // The result is a whole JSON object to be embedded in a control's. The two included flags tell
    // an open end from a closed one: "above 0, up to 10" has lowIncluded false and highIncluded
    // true.
    std::string out = "{\"rule\": " + Json_String(r.rule) + ", \"unit\": " + Json_String(r.unit);
    out += ", \"low\": " + Json_Exact_Number(r.low) + ", \"high\": " + Json_Exact_Number(r.high);
    out += std::string(", \"lowIncluded\": ") + (r.lowIncluded ? "true" : "false");
    out += std::string(", \"highIncluded\": ") + (r.highIncluded ? "true" : "false") + "}";
    return out;
}

// The ids of the controls beside which a problem at `key` is shown.
std::vector<std::string> Controls_Of(const std::string& key, const std::vector<Control>& controls) {
    std::vector<std::string> ids;
    // A key matches its own name or that name followed by an index: a problem at "a.b[2]" belongs
    // to a control listing "a.b", one at "a.bc" does not. No match gives an empty list.
    for (const Control& c : controls)
        for (const std::string& k : c.problemKeys)
            if (key == k || key.rfind(k + "[", 0) == 0) {
                // Leaving the inner loop at the first match keeps an id from appearing twice when
                // several of the control's keys match.
                ids.push_back(c.id);
                break;
            }
    return ids;
}

void Answer(httplib::Response& response, int status, const std::string& body,
            const char* type = "application/json") {
    response.status = status;
    response.set_content(body, type);
}

// Every refusal has this one JSON shape, whatever the route. Json_String supplies the quotes as
// well as the escapes, so `what` may hold text taken from the request.
void Refuse(httplib::Response& response, int status, const std::string& what) {
    Answer(response, status, "{\"error\": " + Json_String(what) + "}");
}

// The name a saved scene is offered under: the scene's own, in the letters a header may hold.
std::string Download_Name(const std::string& shownAs) {
    // Other characters are dropped, not replaced: "my scene.toml" becomes "myscene.toml". Quotes
    // and line breaks go too, so the name can neither end the quoted filename nor start another
    // header. The cast is needed because isalnum is undefined for negative char values.
    std::string name;
    for (const char c : shownAs)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')
            name += c;
    // A name left empty, or one that means a folder, cannot serve as a file name.
    return name.empty() || name == "." || name == ".." ? "scene.toml" : name;
}

const char* Content_Type(RenderFile file) {
    // Any kind without its own case is sent as a PNG. A new kind that is not a picture needs a
    // case here, as the nosniff header keeps the browser from correcting a wrong type.
    switch (file) {
        case RenderFile::Scene: return "application/toml";
        case RenderFile::PreviewSummary:
        case RenderFile::Summary: return "application/json";
        default: return "image/png";
    }
}

}  // namespace

// The controls are made from the member `scene`, since `base` has been moved from by then. This
// needs `scene` declared before `controls` in the class: members are initialised in the order of
// declaration, not of this list.
Explorer::Explorer(BaseScene base, RenderSetup setup)
    : scene(std::move(base)), controls(Scene_Controls(scene)), renderer(std::move(setup)) {}

// The text goes to the renderer together with the problem lines, because a text with problems is
// not to be rendered; an empty list marks it usable. Neither the scene nor the controls are
// changed, so each state is edited from the scene as started, not from the state before. The
// returned id is the one the /renders routes take.
long Explorer::Submit(const ControlValues& values) {
    std::vector<SceneProblem> problems;
    const std::string text = State_Scene_Text(scene, controls, values, problems);
    std::vector<ProblemLine> lines;
    for (const SceneProblem& p : problems)
        lines.push_back({p.key, Describe_Problem(scene.shownAs, p)});
    return renderer.Submit(text, lines);
}

StateRequest Parse_State(const std::multimap<std::string, std::string>& fields,
                         const std::vector<Control>& controls) {
    // The first bad field ends the parse and leaves the values before it in the request, so a
    // caller must look at `problem` before using `values`. A control that was not sent is no
    // error; it is just absent. Fields come sorted by name, which decides the problem reported
    // when there are several.
    StateRequest request;
    for (const auto& field : fields) {
        const std::string& name = field.first;
        const std::string& text = field.second;
        const auto control = std::find_if(controls.begin(), controls.end(),
                                          [&](const Control& c) { return c.id == name; });
        if (control == controls.end()) {
            request.problem = "unknown control " + Json_String(name);
            return request;
        }
        // Without this check the last of the repeated values would silently win in the map.
        if (fields.count(name) > 1) {
            request.problem = name + ": given more than once";
            return request;
        }
        if (control->target == ControlTarget::Choice) {
            const auto choice = std::find_if(control->choices.begin(), control->choices.end(),
                                             [&](const Choice& c) { return c.name == text; });
            if (choice == control->choices.end()) {
                request.problem =
                    name + ": expected one of its choices, found " + Json_String(text);
                return request;
            }
            // A choice travels by name but is kept as its index, the form Control::value has: the
            // third of the choices becomes 2.0.
            request.values[name] = static_cast<double>(choice - control->choices.begin());
            continue;
        }
        // Only the form of the number is checked. The control's range is not consulted, so a value
        // outside it goes on to State_Scene_Text.
        const std::optional<double> value = Number_Of(text);
        if (!value) {
            request.problem = name + ": expected a number, found " + Json_String(text);
            return request;
        }
        request.values[name] = *value;
    }
    return request;
}

// The values written are those of the scene as started; submitting a state does not alter them, so
// a reloaded page begins from the scene file again.
std::string Controls_Json(const Explorer& explorer) {
    std::string out = "{\"scene\": " + Json_String(explorer.scene.shownAs);
    out += ", \"folder\": " + Json_String(explorer.scene.folder.string());
    out += ", \"previewWidth\": " + std::to_string(previewWidth) + ", \"controls\": [";
    bool first = true;
    for (const Control& c : explorer.controls) {
        out += first ? "\n" : ",\n";
        first = false;
        out += "{\"id\": " + Json_String(c.id) + ", \"label\": " + Json_String(c.label);
        out += ", \"group\": " + Json_String(c.group) + ", \"key\": " + Json_String(c.key);
        out += ", \"range\": " + Range_Json(c.range);
        out += ", \"sliderLow\": " + Json_Exact_Number(c.sliderLow);
        out += ", \"sliderHigh\": " + Json_Exact_Number(c.sliderHigh);
        out += std::string(", \"logarithmic\": ") + (c.logarithmic ? "true" : "false");
        out += ", \"value\": " + Json_Exact_Number(c.value) + ", \"note\": " + Json_String(c.note);
        // The order of the choices must be kept, since the control's "value" is an index into this
        // array.
        if (c.target == ControlTarget::Choice) {
            out += ", \"choices\": [";
            for (std::size_t k = 0; k < c.choices.size(); ++k)
                out += (k ? ", " : "") + std::string("{\"name\": ") +
                       Json_String(c.choices[k].name) +
                       ", \"label\": " + Json_String(c.choices[k].label) + "}";
            out += "]";
        }
        out += "}";
    }
    return out + "\n]}";
}

std::string Status_Json(const RenderStatus& s, const std::vector<Control>& controls) {
    std::string out = "{\"id\": " + std::to_string(s.id);
    out += ", \"stage\": " + Json_String(Stage_Name(s.stage));
    out += std::string(", \"previewReady\": ") + (s.previewReady ? "true" : "false");
    out += std::string(", \"fullReady\": ") + (s.fullReady ? "true" : "false");
    out += ", \"previewSeconds\": " + Json_Exact_Number(s.previewSeconds);
    out += ", \"fullSeconds\": " + Json_Exact_Number(s.fullSeconds);
    out += ", \"message\": " + Json_String(s.message) + ", \"problems\": [";
    for (std::size_t k = 0; k < s.problems.size(); ++k) {
        const ProblemLine& p = s.problems[k];
        // One operand has to be a std::string, as two character pointers cannot be added.
        out += (k ? ", " : "") + std::string("{\"key\": ") + Json_String(p.key);
        out += ", \"line\": " + Json_String(p.line) + ", \"controls\": [";
        // Each problem carries the ids of the controls it is shown beside. The list is empty for a
        // key no control answers for, and the problem line is still sent.
        const std::vector<std::string> ids = Controls_Of(p.key, controls);
        for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? ", " : "") + Json_String(ids[i]);
        out += "]}";
    }
    return out + "]}";
}

void Add_Routes(httplib::Server& server, Explorer& explorer, int port) {
    // `port` must be the port the server really listens on, for requests are matched against these
    // names. The routes keep a reference to `explorer`, which therefore has to outlive the server.
    const std::string hosts[] = {"127.0.0.1:" + std::to_string(port),
                                 "localhost:" + std::to_string(port)};
    // Eight threads answer; a connection idle for 2 s is closed, one that sends nothing for
    // 5 s is dropped.
    server.new_task_queue = [] { return new httplib::ThreadPool(8); };
    // A kept-alive connection holds one of the pool's threads while it waits, so the short limits
    // keep a few idle browser connections from using up all eight.
    server.set_keep_alive_max_count(100);
    server.set_keep_alive_timeout(2);
    server.set_read_timeout(5);
    // The library answers a larger body with 413 itself; the error handler below gives that answer
    // its JSON text.
    server.set_payload_max_length(largestBody);
    // These go out with every answer. no-store matters for the status, whose address stays the
    // same while its content changes. The content policy refuses inline scripts and styles, which
    // is why the script and the style sheet have routes of their own.
    server.set_default_headers({
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"Content-Security-Policy",
         "default-src 'self'; img-src 'self'; object-src 'none'; frame-ancestors 'none'; "
         "form-action 'none'; base-uri 'none'"},
    });
    // This runs before any route is chosen, and Handled ends the request there. The host names are
    // captured by copy because the local array is gone when requests arrive.
    server.set_pre_routing_handler([hosts](const httplib::Request& request,
                                           httplib::Response& response) {
        // The page sends a dozen header fields; the library reads any number of them.
        if (request.headers.size() > largestHeaderCount) {
            Refuse(
                response, 431,
                "a request has at most " + std::to_string(largestHeaderCount) + " header fields");
            return httplib::Server::HandlerResponse::Handled;
        }
        // A page from another site whose host name resolves to this machine still sends its own
        // name here, and is refused. The port is part of the comparison, and a missing header
        // reads as empty and fails too.
        const std::string host = request.get_header_value("Host");
        if (host != hosts[0] && host != hosts[1]) {
            Refuse(response, 403, "lakelight-explore answers requests to " + hosts[0] + " only");
            return httplib::Server::HandlerResponse::Handled;
        }
        // The library takes a length that is not a number as 0 and reads the body that follows
        // as the next request.
        if (request.has_header("Content-Length")) {
            // get_header_value returns just one of several fields, hence the separate count.
            // Signs, blanks and lists such as "5, 5" fail the digits test.
            const std::string length = request.get_header_value("Content-Length");
            if (request.get_header_value_count("Content-Length") > 1 || length.empty() ||
                length.find_first_not_of("0123456789") != std::string::npos) {
                Refuse(response, 400, "Content-Length is given once, as a number of bytes");
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            Refuse(response, 500, "lakelight-explore could not answer this request");
        });
    // The library calls this for every error status, including those set by Refuse. The test for
    // an empty body keeps Refuse's own message; an unknown path, which has none, gets the general
    // one.
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty())
            Refuse(response, response.status,
                   "request refused (HTTP " + std::to_string(response.status) + ")");
    });

    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        Answer(response, 200, explorePageHtml, "text/html; charset=utf-8");
    });
    server.Get("/explore.js", [](const httplib::Request&, httplib::Response& response) {
        Answer(response, 200, explorePageScript, "text/javascript; charset=utf-8");
    });
    server.Get("/explore.css", [](const httplib::Request&, httplib::Response& response) {
        Answer(response, 200, explorePageStyle, "text/css; charset=utf-8");
    });
    server.Get("/controls", [&explorer](const httplib::Request&, httplib::Response& response) {
        Answer(response, 200, Controls_Json(explorer));
    });
    server.Post("/render", [&explorer](const httplib::Request& request,
                                       httplib::Response& response) {
        // A page of another origin cannot add this header without the browser first asking
        // permission by an OPTIONS request, which no route here grants.
        if (!request.has_header("X-Lakelight-Explore")) {
            Refuse(response, 403, "a state comes from the explorer's page only");
            return;
        }
        // Matching only the start lets a "; charset=utf-8" follow. The library decodes the body
        // into request.params for this type, the same map that holds any query parameters.
        if (request.get_header_value("Content-Type")
                .rfind("application/x-www-form-urlencoded", 0) != 0) {
            Refuse(response, 415, "a state is sent as application/x-www-form-urlencoded");
            return;
        }
        const StateRequest state = Parse_State(request.params, explorer.controls);
        if (!state.problem.empty()) {
            Refuse(response, 400, state.problem);
            return;
        }
        Answer(response, 200, "{\"id\": " + std::to_string(explorer.Submit(state.values)) + "}");
    });
    // Nine digits at most keep the id within a 32-bit long, so stol cannot throw; a longer id
    // matches no route and gets a 404.
    server.Get(R"(/renders/(\d{1,9}))",
               [&explorer](const httplib::Request& request, httplib::Response& response) {
                   const std::optional<RenderStatus> status =
                       explorer.renderer.Status(std::stol(request.matches[1].str()));
                   if (!status) return Refuse(response, 404, "no such render");
                   Answer(response, 200, Status_Json(*status, explorer.controls));
               });
    server.Get(R"(/renders/(\d{1,9})/([a-z.\-]+))", [&explorer](const httplib::Request& request,
                                                                httplib::Response& response) {
        // The name from the address only selects a RenderFile and never becomes part of a path;
        // the path comes from the renderer. An unknown name, a render with no path for that file
        // and a file that cannot be read all end in the same 404.
        const std::optional<RenderFile> file = Render_File_Named(request.matches[2].str());
        const std::optional<fs::path> path =
            file ? explorer.renderer.File(std::stol(request.matches[1].str()), *file)
                 : std::nullopt;
        const std::optional<std::string> bytes = path ? Read_Text_File(*path) : std::nullopt;
        if (!bytes) return Refuse(response, 404, "no such file of this render");
        // Only the scene is offered as a download; pictures and summaries can be shown in place.
        // `file` surely holds a value here, since `bytes` could not otherwise.
        if (*file == RenderFile::Scene)
            response.set_header(
                "Content-Disposition",
                "attachment; filename=\"" + Download_Name(explorer.scene.shownAs) + "\"");
        Answer(response, 200, *bytes, Content_Type(*file));
    });
}
