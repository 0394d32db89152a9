// The explorer's server: its answers to good, bad and many requests, its renders, and the
// program's start and stop.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <thread>

#include "explore/explore_server.h"
#include "support/run_folder.h"

// Drives the explorer's server both inside the test process and as a program of its own, speaking
// to it over plain loopback sockets so that malformed requests arrive exactly as written. In the
// fixture's tests a scene is written to a folder and loaded, the routes are set up on a free port,
// and a thread listens until TearDown. A posted state is answered with a render id; the tests poll
// that id until its stage is final, and then fetch the render's files or look for the refusal. The
// program's tests instead start the built binary and judge it by its output, exit status,
// processes and leftover files.
extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Renders under the sanitizers take their time on a machine of two cores.
constexpr auto renderTimeout = std::chrono::seconds(600);

// The small lake of the fixtures in a scene folder of its own, its spectra named absolutely.
std::string Write_Scene(const RunFolder& folder) {
    std::string text =
        Read_File(std::string(LAKELIGHT_SOURCE_DIR) + "/tests/explore/fixtures/small-lake.toml");
    // The fixture names its spectra relative to its own folder, which would lead nowhere from the
    // copy, so each "../../../data/" becomes the absolute data folder.
    text = std::regex_replace(text, std::regex(R"(\.\./\.\./\.\./data/)"),
                              std::string(LAKELIGHT_SOURCE_DIR) + "/data/");
    // The scene gets a folder with nothing else in it, so a test can show that no file was added
    // by counting one entry.
    fs::create_directories(folder.File("lake"));
    Write_File(folder.File("lake/scene.toml"), text);
    return folder.File("lake/scene.toml");
}

// What came back over one connection. The head holds the status line and the header fields without
// the blank line after them; the body is the bytes as received, with no transfer encoding undone.
struct Answer {
    int status = 0;  // 0: no HTTP answer (the connection was refused or closed)
    std::string head, body;
};

// Sends `request` as it stands to 127.0.0.1:port and reads the answer to its end (the
// connection left open for writing: the server drops one its client half-closed).
Answer Raw_Request(int port, const std::string& request) {
    Answer answer;
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return answer;
    // The limit of 30 seconds holds for each recv, not for the whole answer. When it passes, the
    // read loop ends and whatever has arrived by then is judged.
    timeval timeout{30, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(s);
        return answer;
    }
    std::size_t sent = 0;
    while (sent < request.size()) {
        // The server may refuse and close before it has taken a long request whole. MSG_NOSIGNAL
        // turns the SIGPIPE that would end the test program into an error, and the loop then stops
        // sending but still goes on to read the answer.
        const ssize_t n = send(s, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    std::string bytes;
    char buffer[65536];
    // Reads until the server closes the connection, which is why the requests ask for "Connection:
    // close"; on a connection kept open this would wait for the receive timeout.
    for (ssize_t n; (n = recv(s, buffer, sizeof buffer, 0)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    close(s);
    const std::size_t end = bytes.find("\r\n\r\n");
    // Searching backwards from position 0 tests the prefix only. Bytes that do not begin as
    // HTTP/1.1, or whose head never ends, count as no answer and leave the status at 0.
    if (bytes.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return answer;
    // "HTTP/1.1 " is 9 characters long, so in "HTTP/1.1 404 Not Found" the three from position 9
    // are "404".
    answer.status = std::stoi(bytes.substr(9, 3));
    answer.head = bytes.substr(0, end);
    answer.body = bytes.substr(end + 4);
    return answer;
}

// The path goes into the request unchanged, with no encoding or tidying of "..", so the server
// itself has to deal with it. An empty host stands for the address the server really has; another
// value is sent in its place.
std::string Get(int port, const std::string& path, const std::string& host = "") {
    return "GET " + path +
           " HTTP/1.1\r\nHost: " + (host.empty() ? "127.0.0.1:" + std::to_string(port) : host) +
           "\r\nConnection: close\r\n\r\n";
}

// Builds a well-formed post of control values as "id=value" pairs joined by "&". The last two
// parameters each spoil one thing, the explorer's own header or the content type, so a refusal can
// be put down to that alone. Browsers do not let a plain form add such a header.
std::string Post_State(int port, const std::string& body, bool withHeader = true,
                       const std::string& type = "application/x-www-form-urlencoded") {
    return "POST /render HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nConnection: close\r\nContent-Type: " + type + "\r\n" +
           (withHeader ? "X-Lakelight-Explore: 1\r\n" : "") +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Takes the id out of the JSON answer. Without one the test is marked as failed and 0 is returned,
// which Wait_For answers at once instead of polling for a render that does not exist.
long Render_Id(const Answer& answer) {
    std::smatch m;
    const bool found = std::regex_search(answer.body, m, std::regex(R"(\{"id": (\d+)\})"));
    EXPECT_TRUE(found) << answer.status << " " << answer.body;
    return found ? std::stol(m[1].str()) : 0;
}

// The programs now running whose arguments hold `text`, each as "pid: arguments".
std::vector<std::string> Processes_Naming(const std::string& text) {
    std::vector<std::string> found;
    std::error_code error;
    // With the error_code overload a /proc that cannot be opened gives an empty range instead of
    // an exception, and so an empty result.
    for (const fs::directory_entry& e : fs::directory_iterator("/proc", error)) {
        const std::string pid = e.path().filename().string();
        // Only entries named wholly by digits are processes; the others in /proc, such as
        // "meminfo", are passed over.
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string arguments = Read_File((e.path() / "cmdline").string());
        // The kernel separates the arguments in cmdline by null characters. Spaces in their place
        // make one line that can be searched and printed.
        std::replace(arguments.begin(), arguments.end(), '\0', ' ');
        if (arguments.find(text) != std::string::npos) found.push_back(pid + ": " + arguments);
    }
    return found;
}

// The explorer of a test: the small lake served on a port of its own.
class ExploreServer : public ::testing::Test {
protected:
    // The port is bound before the routes are added because they are given its number, and
    // listening starts last, once every route is there. The final loop waits until the server
    // runs, so that neither a test's first request nor an early TearDown comes before it.
    void SetUp() override {
        scenePath = Write_Scene(folder);
        fs::create_directories(folder.File("own"));
        std::string problem;
        std::optional<BaseScene> scene = Load_Base_Scene(scenePath, problem);
        ASSERT_TRUE(scene) << problem;
        // Renders go into "own", apart from the scene's folder, so a test can look at what is left
        // in each of the two.
        explorer = std::make_unique<Explorer>(
            std::move(*scene),
            RenderSetup{LAKELIGHT_VIEW_BINARY, folder.File("own"), "scene.toml"});
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        Add_Routes(server, *explorer, port);
        serving = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The server is stopped and its thread joined first, so no request can reach the renderer
    // while it stops. Both conditions matter when SetUp ended early at a failed assertion:
    // TearDown runs all the same, with no thread or no explorer made yet.
    void TearDown() override {
        server.stop();
        if (serving.joinable()) serving.join();
        if (explorer) explorer->renderer.Stop();
    }

    // Waits until render `id` is done, refused, failed or superseded; its status's JSON.
    std::string Wait_For(long id) {
        // Polls every 50 ms until one of the four final stages appears in the status. After the
        // timeout the text returned starts with "timed out", so the caller's check of the stage
        // fails and shows the last answer.
        if (id == 0) return "no render";
        const Clock::time_point start = Clock::now();
        for (;;) {
            const Answer a = Raw_Request(port, Get(port, "/renders/" + std::to_string(id)));
            for (const char* end : {"done", "refused", "failed", "superseded"})
                if (a.body.find(std::string("\"stage\": \"") + end + "\"") != std::string::npos)
                    return a.body;
            if (Clock::now() - start > renderTimeout) return "timed out: " + a.body;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // Members are destroyed in reverse order: the server goes before the explorer its routes were
    // given, and the folder goes last.
    RunFolder folder;
    std::string scenePath;
    std::unique_ptr<Explorer> explorer;
    httplib::Server server;
    std::thread serving;
    int port = 0;
};

}  // namespace

TEST_F(ExploreServer, ServesThePageAndTheControlsWithTheirRanges) {
    const Answer page = Raw_Request(port, Get(port, "/"));
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<script src=\"/explore.js\""), std::string::npos);
    EXPECT_NE(page.head.find("Content-Security-Policy: default-src 'self'"), std::string::npos);
    // Nothing of the page comes from elsewhere.
    for (const char* file : {"/", "/explore.js", "/explore.css"}) {
        const Answer a = Raw_Request(port, Get(port, file));
        EXPECT_EQ(a.status, 200) << file;
        EXPECT_EQ(
            std::regex_search(a.body, std::regex(R"((src|href|url)\s*[=(]\s*["']?(https?:)?//)")),
            false)
            << file;
    }
    const Answer controls = Raw_Request(port, Get(port, "/controls"));
    EXPECT_EQ(controls.status, 200);
    // A concentration has no upper bound, and as JSON has no number for infinity the range's
    // "high" is null. The wind's range further down has a number at both ends.
    EXPECT_NE(
        controls.body.find("\"id\": \"chlorophyll\", \"label\": \"Chlorophyll-a\", \"group\": "
                           "\"Water\", \"key\": \"water.phytoplankton.chlorophyll\", "
                           "\"range\": {\"rule\": \"a concentration of at least 0\", "
                           "\"unit\": \"mg m⁻³\", \"low\": 0, \"high\": null"),
        std::string::npos)
        << controls.body;
    EXPECT_NE(controls.body.find("\"rule\": \"an elevation above 0, at most 90\""),
              std::string::npos);
    EXPECT_NE(controls.body.find("\"key\": \"surface.wind\", \"range\": {\"rule\": \"a wind speed "
                                 "of 0 ... 30 m/s (at 12.5 m above the water)\", \"unit\": "
                                 "\"m/s\", \"low\": 0, \"high\": 30"),
              std::string::npos);
    EXPECT_NE(controls.body.find("\"choices\": [{\"name\": \"clear\", \"label\": \"clear (the "
                                 "single-scattering sky)\"}, {\"name\": \"overcast\""),
              std::string::npos);
}

TEST_F(ExploreServer, RefusesEveryPathOutsideItsOwnFiles) {
    // The scene as loaded is rendered first because the paths below name render 1: with that
    // render there, a refusal is about the rest of the path and not about an unknown id.
    const long id = explorer->Submit({});
    Wait_For(id);
    const std::string n = std::to_string(id);
    // The ways out are tried plain, percent-encoded ("%2e" is a dot, "%2f" a slash) and with
    // doubled slashes. There are also ids that are negative or too large for 64 bits, and names
    // inside a render's folder that are not given out.
    const char* paths[] = {
        "/../../etc/passwd",
        "/etc/passwd",
        "//etc/passwd",
        "/%2e%2e/%2e%2e/etc/passwd",
        "/renders/1/../../../../etc/passwd",
        "/renders/1/..%2f..%2f..%2fetc%2fpasswd",
        "/renders/1/%2fetc%2fpasswd",
        "/renders/1//etc/passwd",
        "/renders/1/scene.toml/../../../etc/passwd",
        "/renders/-1/view.png",
        "/renders/99999999999999999999/view.png",
        "/renders/1/preview.toml",
        "/renders/1/full.log",
        "/explore.js/../../etc/passwd",
    };
    for (const char* path : paths) {
        const Answer a = Raw_Request(port, Get(port, path));
        // Any 4xx status will do, as the kind of refusal may differ from path to path. A 5xx would
        // mean that the path got as far as causing an error inside the server.
        EXPECT_GE(a.status, 400) << path;
        EXPECT_LT(a.status, 500) << path;
        // "root:" is how the password file normally begins, so its absence shows that none of that
        // file was sent, whatever the status.
        EXPECT_EQ(a.body.find("root:"), std::string::npos) << path;
    }
    // Its own files are there.
    EXPECT_EQ(Raw_Request(port, Get(port, "/renders/" + n + "/view.json")).status, 200);
}

TEST_F(ExploreServer, RefusesMalformedOversizedAndForeignRequests) {
    const std::string host = "127.0.0.1:" + std::to_string(port);
    const struct {
        std::string request;
        int status;
        // Text the body must hold. An empty one is found in every body, so those cases check the
        // status alone. Quotes appear with a backslash because the messages come inside JSON
        // strings.
        std::string says;
    } cases[] = {
        {"NONSENSE\r\nConnection: close\r\n\r\n", 400, ""},
        {"GET / HTTP/1.1\r\nHost: " + host +
             "\r\nConnection: close\r\nX-Long: " + std::string(20000, 'a') + "\r\n\r\n",
         400, ""},
        {"GET /" + std::string(10000, 'a') + " HTTP/1.1\r\nHost: " + host +
             "\r\nConnection: close\r\n\r\n",
         414, ""},
        {Post_State(port, "chlorophyll=" + std::string(20000, '1')), 413, ""},
        {"POST /render HTTP/1.1\r\nHost: " + host +
             "\r\nConnection: close\r\nX-Lakelight-Explore: 1\r\n"
             "Content-Type: application/x-www-form-urlencoded\r\n"
             "Content-Length: 100000000\r\n\r\nchlorophyll=1",
         413, ""},
        {Get(port, "/", "evil.example:80"), 403, "answers requests to 127.0.0.1"},
        {Get(port, "/controls", "127.0.0.1:1"), 403, ""},
        {Post_State(port, "chlorophyll=1", false), 403, "from the explorer's page only"},
        {Post_State(port, "chlorophyll=1", true, "text/plain"), 415, ""},
        {Post_State(port, "chlorophyll=high"), 400,
         "chlorophyll: expected a number, found \\\"high\\\""},
        {Post_State(port, "chlorophyll="), 400, "expected a number"},
        {Post_State(port, "chlorophyll=1&chlorophyll=2"), 400, "given more than once"},
        {Post_State(port, "colour=1"), 400, "unknown control \\\"colour\\\""},
        {Post_State(port, "skyKind=stormy"), 400,
         "skyKind: expected one of its choices, found \\\"stormy\\\""},
        {Post_State(port, "chlorophyll=1%00"), 400, "expected a number"},
        {"DELETE / HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n", 404, ""},
        {[&] {
             // The 150 short fields come to about 1.4 kB together with Host and Connection, far
             // less than the long header above, so it is their number that is refused and not
             // their size.
             std::string many = "GET /controls HTTP/1.1\r\nHost: " + host + "\r\n";
             for (int k = 0; k < 150; ++k) many += "X-" + std::to_string(k) + ": a\r\n";
             return many + "Connection: close\r\n\r\n";
         }(),
         431, "at most 100 header fields"},
        {"POST /render HTTP/1.1\r\nHost: " + host +
             "\r\nConnection: close\r\nX-Lakelight-Explore: 1\r\n"
             "Content-Type: application/x-www-form-urlencoded\r\n"
             "Content-Length: abc\r\n\r\nchlorophyll=1",
         400, "Content-Length"},
        {"POST /render HTTP/1.1\r\nHost: " + host +
             "\r\nConnection: close\r\nX-Lakelight-Explore: 1\r\n"
             "Content-Type: application/x-www-form-urlencoded\r\n"
             "Content-Length: 13\r\nContent-Length: 13\r\n\r\nchlorophyll=1",
         400, "Content-Length"},
    };
    for (const auto& c : cases) {
        const Answer a = Raw_Request(port, c.request);
        // Some requests are thousands of characters long; the first 120 are enough to tell which
        // case failed.
        EXPECT_EQ(a.status, c.status) << c.request.substr(0, 120);
        EXPECT_NE(a.body.find(c.says), std::string::npos) << a.body;
    }
    // Still there.
    EXPECT_EQ(Raw_Request(port, Get(port, "/controls")).status, 200);
}

TEST_F(ExploreServer, AMalformedSceneValueGivesTheViewsProblemLineBesideItsControl) {
    // Each value here can be read as a number, even "nan", so the post is accepted and gets an id;
    // the refusal comes later, in the render's status. A problem may lie at a key the control does
    // not set directly: bottom1=1.5 leaves 1 - 1.5 = -0.5 to the last bottom type, and it is that
    // fraction which is refused. The direction of view depends on four controls, so all four are
    // named.
    const struct {
        std::string state;
        std::string line;
        std::string controls;
    } cases[] = {
        {"chlorophyll=-1",
         "scene.toml:10: water.phytoplankton.chlorophyll: expected a concentration of at least 0, "
         "found -1",
         "[\"chlorophyll\"]"},
        {"sunElevation=95",
         "scene.toml:30: sun.elevation: expected an elevation above 0, at most 90, found 95.0",
         "[\"sunElevation\"]"},
        {"fov=nan", "scene.toml:39: camera.fov: expected a finite number", "[\"fov\"]"},
        {"bottom1=1.5",
         "scene.toml:27: water.bottom.fraction: expected a fraction of at least 0, found -0.5",
         "[\"bottom1\"]"},
        {"cameraTilt=-30", "scene.toml:38: camera.direction: the picture shows no water",
         "[\"eyeHeight\", \"eyeBearing\", \"cameraTurn\", \"cameraTilt\"]"},
        // No [surface]: it is added at the end, and the wind's line refused there.
        {"wind=40",
         "scene.toml:55: surface.wind: expected a wind speed of 0 ... 30 m/s (at 12.5 m above "
         "the water), found 40.0",
         "[\"wind\"]"},
    };
    for (const auto& c : cases) {
        const std::string status =
            Wait_For(Render_Id(Raw_Request(port, Post_State(port, c.state))));
        EXPECT_NE(status.find("\"stage\": \"refused\""), std::string::npos) << status;
        // The problem and its controls are looked for as one piece of text, so the right controls
        // beside another problem would not pass.
        EXPECT_NE(status.find("\"line\": \"" + c.line + "\", \"controls\": " + c.controls),
                  std::string::npos)
            << status;
    }
}

TEST_F(ExploreServer, ASavedSceneRendersTheSamePictureWithLakelightView) {
    const long id = Render_Id(Raw_Request(port, Post_State(port, "chlorophyll=3&sunAzimuth=60")));
    const std::string status = Wait_For(id);
    // Stops here when the render did not finish, since everything after it needs the finished
    // files.
    ASSERT_NE(status.find("\"stage\": \"done\""), std::string::npos) << status;
    const std::string base = "/renders/" + std::to_string(id) + "/";
    const Answer scene = Raw_Request(port, Get(port, base + "scene.toml"));
    ASSERT_EQ(scene.status, 200);
    // This header makes a browser save the scene as a file instead of showing it.
    EXPECT_NE(scene.head.find("Content-Disposition: attachment; filename=\"scene.toml\""),
              std::string::npos);
    EXPECT_NE(scene.body.find("chlorophyll = 3.0"), std::string::npos);
    const Answer picture = Raw_Request(port, Get(port, base + "view.png"));
    ASSERT_EQ(picture.status, 200);
    // A PNG file starts with the byte 0x89 followed by the letters "PNG", hence the three
    // characters from position 1.
    EXPECT_EQ(picture.body.substr(1, 3), "PNG");
    EXPECT_EQ(Raw_Request(port, Get(port, base + "view.json")).status, 200);
    for (const char* file : {"preview.png", "preview-plan.png", "plan.png"}) {
        const Answer a = Raw_Request(port, Get(port, base + file));
        EXPECT_EQ(a.status, 200) << file;
        EXPECT_EQ(a.body.substr(1, 3), "PNG") << file;
    }
    // The preview's plan and the full one must differ, or one file could be served under both
    // names unnoticed.
    EXPECT_NE(Raw_Request(port, Get(port, base + "preview-plan.png")).body,
              Raw_Request(port, Get(port, base + "plan.png")).body);

    // Saved somewhere else and rendered there by lakelight-view: the same bytes.
    RunFolder saved;
    // The scene's text can be rendered from this other folder because its spectra are named by
    // absolute paths.
    saved.Write("saved.toml", scene.body);
    const EngineRun run = Run_In(saved, {"saved.toml", "-o", "out"}, "", LAKELIGHT_VIEW_BINARY);
    ASSERT_EQ(run.status, 0) << run.err;
    // The comparison is made inside EXPECT_TRUE because EXPECT_EQ would print both pictures' bytes
    // on failure.
    EXPECT_TRUE(Read_File(saved.File("out/view.png")) == picture.body);
    // Nothing was written into the scene's folder.
    EXPECT_EQ(fs::directory_iterator(folder.File("lake"))->path().filename(), "scene.toml");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.File("lake")), fs::directory_iterator()),
              1);
}

TEST_F(ExploreServer, ANewerStateEndsTheRenderInProgress) {
    // The loop after this waits for the first render to leave "checking", so that the second state
    // meets a render under way and not one still being checked.
    const long first = Render_Id(Raw_Request(port, Post_State(port, "chlorophyll=1")));
    // Until its render runs: the newer state then ends it.
    while (Raw_Request(port, Get(port, "/renders/" + std::to_string(first)))
               .body.find("\"stage\": \"checking\"") != std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const long second = Render_Id(Raw_Request(port, Post_State(port, "chlorophyll=2")));
    EXPECT_GT(second, first);
    const std::string newer = Wait_For(second);
    EXPECT_NE(newer.find("\"stage\": \"done\""), std::string::npos) << newer;
    // Asked for after the second render is done; the first must still have a status, though its
    // files are gone.
    const std::string older = Wait_For(first);
    EXPECT_NE(older.find("\"stage\": \"superseded\""), std::string::npos) << older;
    EXPECT_EQ(
        Raw_Request(port, Get(port, "/renders/" + std::to_string(first) + "/view.png")).status,
        404);
    // Only the folder of the picture shown is left in the explorer's own folder.
    std::vector<std::string> left;
    // Each render has a folder named by its id, so the names left tell which renders still have
    // files.
    for (const fs::directory_entry& e : fs::directory_iterator(folder.File("own")))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{std::to_string(second)});
    // The same state again is the same render.
    EXPECT_EQ(Render_Id(Raw_Request(port, Post_State(port, "chlorophyll=2"))), second);
}

TEST_F(ExploreServer, AnswersOrRefusesTwoHundredConcurrentRequests) {
    constexpr int count = 200;
    // Makes render 1 before the crowd arrives, as a fifth of the requests ask for its status and
    // expect 200 even after newer states have replaced it.
    Wait_For(explorer->Submit({}));
    // Sized beforehand so that each thread writes only its own element: no lock is needed, and
    // nothing moves while the threads run.
    std::vector<Answer> answers(count);
    std::vector<std::thread> clients;
    for (int k = 0; k < count; ++k)
        clients.emplace_back([&, k] {
            std::string request;
            // The remainder gives 40 requests of each of five kinds. Those that post send k itself
            // (3, 8, 13 ...), so no two post the same state and none is answered merely as a
            // repeat.
            switch (k % 5) {
                case 0: request = Get(port, "/"); break;
                case 1: request = Get(port, "/controls"); break;
                case 2: request = Get(port, "/renders/1"); break;
                case 3: request = Post_State(port, "chlorophyll=" + std::to_string(k)); break;
                default: request = Get(port, "/../../etc/passwd"); break;
            }
            answers[static_cast<std::size_t>(k)] = Raw_Request(port, request);
        });
    for (std::thread& t : clients) t.join();
    int answered = 0;
    for (int k = 0; k < count; ++k) {
        const Answer& a = answers[static_cast<std::size_t>(k)];
        if (a.status == 0) continue;  // refused at the door: no crash
        ++answered;
        const int expected = k % 5 == 4 ? 404 : 200;
        EXPECT_EQ(a.status, expected) << "request " << k;
        EXPECT_EQ(a.body.find("root:"), std::string::npos);
    }
    EXPECT_GT(answered, 0);
    std::printf("%d of %d concurrent requests answered, the others refused\n", answered, count);
    // The server goes on, and the last state is rendered.
    EXPECT_EQ(Raw_Request(port, Get(port, "/controls")).status, 200);
    // A value that none of the crowd sent, so this needs a render of its own and shows that the
    // renderer still works.
    const long last = Render_Id(Raw_Request(port, Post_State(port, "chlorophyll=0.7")));
    EXPECT_NE(Wait_For(last).find("\"stage\": \"done\""), std::string::npos);
}

// The program itself: started on the scene, it prints its address, serves, and on Ctrl-C
// (SIGINT) ends the render in progress, removes its temporary folder and ends with status 0.
TEST(ExploreProgram, StopsCleanlyOnCtrlCRemovingWhatItMade) {
    RunFolder folder;
    const std::string scene = Write_Scene(folder);
    fs::create_directories(folder.File("tmp"));
    // The program's standard output goes into this pipe: it writes to out[1], and the test reads
    // from out[0].
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, out[1], 1);
    posix_spawn_file_actions_addclose(&files, out[0]);
    const std::string tmp = "TMPDIR=" + folder.File("tmp");
    std::vector<char*> env;
    // The inherited TMPDIR is left out and the test's own added, as with two entries of one name
    // the program might see the old one. Its temporary folder then lies where the test can look
    // into it.
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("TMPDIR=", 0) != 0) env.push_back(*e);
    env.push_back(const_cast<char*>(tmp.c_str()));
    env.push_back(nullptr);
    // Port 0 lets the system pick a free one; the test learns which from the address the program
    // prints.
    std::string program = LAKELIGHT_EXPLORE_BINARY, portOption = "--port", any = "0";
    char* argv[] = {program.data(), const_cast<char*>(scene.c_str()), portOption.data(), any.data(),
                    nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &files, nullptr, argv, env.data()), 0);
    posix_spawn_file_actions_destroy(&files);
    // The test's own copy of the writing end has to go, or the last read of the output would never
    // come to its end.
    close(out[1]);
    std::string printed;
    // Reading one character at a time stops right after the first line and leaves later output in
    // the pipe for the end of the test.
    char c = 0;
    while (printed.find('\n') == std::string::npos && read(out[0], &c, 1) == 1) printed += c;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(printed, m, std::regex(R"(at http://127\.0\.0\.1:(\d+)/ )")))
        << printed;
    const int port = std::stoi(m[1].str());
    // While lakelight-view renders the first state (a newer one than the scene as started, should
    // that be done before its child is seen).
    const std::string ownFolder = folder.File("tmp") + "/lakelight-explore-";
    EXPECT_EQ(Raw_Request(port, Get(port, "/renders/1")).status, 200);
    // Looks about once a millisecond, up to 20000 times, for a process whose arguments name the
    // explorer's folder. At every 500th try (k = 499, 999 ...) a new state is posted, so there is
    // a render to see even if the earlier one was too quick.
    for (int k = 0; k < 20000 && Processes_Naming(ownFolder).empty(); ++k) {
        if (k % 500 == 499) Raw_Request(port, Post_State(port, "chlorophyll=" + std::to_string(k)));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Without having seen a render's process, finding none after the stop would prove nothing.
    ASSERT_FALSE(Processes_Naming(ownFolder).empty()) << "no render of the explorer was seen";
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.File("tmp")), fs::directory_iterator()),
              1);
    // A connection that keeps sending a header, a byte a second, holds one of its threads: it
    // stops all the same, within a few seconds.
    const int dripping = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(dripping, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ASSERT_EQ(connect(dripping, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string opening =
        "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Slow: ";
    // The header stops in the middle of a field, so the request is never complete and the server
    // has to keep waiting for the rest.
    ASSERT_EQ(send(dripping, opening.data(), opening.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(opening.size()));
    std::atomic<bool> dripDone{false};
    // Up to 20 bytes at one a second last longer than the 8 seconds allowed for stopping, so the
    // connection stays busy for the whole stop. The flag is atomic because this thread reads it
    // while the test sets it.
    std::thread drip([&] {
        for (int k = 0; k < 20 && !dripDone; ++k) {
            send(dripping, "a", 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    });
    // Gives the server time to take up the connection before the signal comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto signalled = std::chrono::steady_clock::now();
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(8));
    dripDone = true;
    drip.join();
    close(dripping);
    // Its render was ended with it: no process names a file of its folder.
    EXPECT_EQ(Processes_Naming(ownFolder), std::vector<std::string>{});
    // Collects the rest of the output. The end comes only when no process holds the writing end
    // any more, so this also waits for any child that inherited it.
    for (ssize_t n; (n = read(out[0], &c, 1)) == 1;) printed += c;
    close(out[0]);
    // False if the signal itself killed the program, so this tells an orderly end from the default
    // effect of SIGINT.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(printed.find("stopped; removed " + folder.File("tmp") + "/lakelight-explore-"),
              std::string::npos)
        << printed;
    EXPECT_TRUE(fs::is_empty(folder.File("tmp")));
    EXPECT_EQ(Raw_Request(port, Get(port, "/controls")).status, 0);  // no one listens
    // The scene's folder holds what it held.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.File("lake")), fs::directory_iterator()),
              1);
}

TEST(ExploreProgram, RefusesWhatItCannotServe) {
    RunFolder folder;
    // The table header lacks its closing bracket, so the message must point at the file's first
    // line.
    folder.Write("bad.toml", "[sun\nelevation = 3\n");
    const std::string scene = Write_Scene(folder);
    // A port another program listens on, one that would let others share it (SO_REUSEPORT,
    // as cpp-httplib's own listeners do).
    const int other = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(other, 0);
    const int yes = 1;
    ASSERT_EQ(setsockopt(other, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The address was zeroed, so its port is 0 and the system picks a free one; getsockname then
    // tells which. The socket also listens, as a running program's would, and stays open until all
    // cases have run.
    ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(listen(other, 1), 0);
    ASSERT_EQ(getsockname(other, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const std::string taken = std::to_string(ntohs(address.sin_port));
    // 70000 is above 65535, the highest port there is. That case also names the bad scene, and the
    // message still has to mention the option.
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"missing.toml"}, "missing.toml: cannot be read"},
        {{"bad.toml"}, "bad.toml:1"},
        {{"bad.toml", "--port", "70000"}, "--port"},
        {{scene, "--port", taken}, "cannot listen on 127.0.0.1:" + taken},
    };
    for (const auto& c : cases) {
        // Run_In gives the program's exit status, so each case has to end by itself with status 1
        // and a reason on standard error instead of starting to serve.
        const EngineRun run = Run_In(folder, c.args, "", LAKELIGHT_EXPLORE_BINARY);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    close(other);
}
