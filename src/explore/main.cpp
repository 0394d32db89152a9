// lakelight-explore: a local web page to change a view scene and watch the lake change.
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

#include "core/alloc.h"
#include "explore/explore_server.h"
#include "lakelight_version.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// lakelight-view beside this program, as make install and the build tree lay them out.
fs::path View_Program() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return (error ? fs::path("lakelight-view") : self.parent_path() / "lakelight-view");
}

// A folder of the explorer's own under TMPDIR (or /tmp), made as mkdtemp makes it.
std::optional<fs::path> Own_Folder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        (fs::path(tmp && *tmp ? tmp : "/tmp") / "lakelight-explore-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    return fs::path(pattern);
}

// Opens the page in the desktop's browser (xdg-open), without waiting for it.
pid_t Open_Page(const std::string& url) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    char program[] = "xdg-open";
    std::string target = url;
    char* argv[] = {program, target.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, &files, &attributes, argv, environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    Keep_Freed_Memory();
    CLI::App app{
        "lakelight-explore: a page on this machine to change a view scene (the water, the sun, "
        "the observer) and watch the lake change, at http://127.0.0.1:PORT/."};
    std::string scenePath;
    int port = 8080;
    bool open = false;
    app.add_option("scene", scenePath, "the view scene (TOML), see docs/view.md")->required();
    app.add_option("--port", port, "the port on 127.0.0.1 (default 8080; 0: any free port)")
        ->check(CLI::Range(0, 65535));
    app.add_flag("--open", open, "open the page in the desktop's browser");
    app.footer(
        "Ctrl-C stops the server and removes its temporary folder. Exit status: 0 when "
        "it stopped so, 1 when it could not start.");
    app.set_version_flag("--version", std::string("lakelight-explore ") + lakelightVersion);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? 0 : 1;
    }

    std::string problem;
    std::optional<BaseScene> scene = Load_Base_Scene(scenePath, problem);
    if (!scene) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    // Ctrl-C and the like are taken by this thread alone (sigwait below); every thread made
    // from here on keeps them blocked, and the renders' children get them back.
    sigset_t stops;
    sigemptyset(&stops);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, s);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    signal(SIGPIPE, SIG_IGN);

    const std::optional<fs::path> folder = Own_Folder();
    if (!folder) {
        std::fprintf(stderr, "lakelight-explore: cannot make a temporary folder\n");
        return 1;
    }
    int status = 0;
    {
        const std::string shownAs = scene->shownAs;
        Explorer explorer(std::move(*scene), {View_Program(), *folder, shownAs});
        httplib::Server server;
        // Debian's cpp-httplib lets listeners share a port (SO_REUSEPORT), so that a second
        // explorer on a taken port would start and take some of the first one's requests: only
        // SO_REUSEADDR, and a taken port is refused.
        server.set_socket_options([](socket_t socket) {
            const int yes = 1;
            setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                                    : (server.bind_to_port("127.0.0.1", port) ? port : -1);
        if (bound <= 0) {
            std::fprintf(stderr, "lakelight-explore: cannot listen on 127.0.0.1:%d (%s)\n", port,
                         port == 0 ? "no free port" : "the port is taken or not allowed");
            status = 1;
        } else {
            Add_Routes(server, explorer, bound);
            explorer.Submit({});
            std::promise<void> served;
            std::future<void> servedFuture = served.get_future();
            std::thread serving([&server, &served] {
                server.listen_after_bind();
                served.set_value();
            });
            const std::string url = "http://127.0.0.1:" + std::to_string(bound) + "/";
            std::printf("lakelight-explore: %s at %s (Ctrl-C stops)\n", scenePath.c_str(),
                        url.c_str());
            std::fflush(stdout);
            pid_t opener = open ? Open_Page(url) : 0;
            if (open && opener == 0)
                std::fprintf(stderr, "lakelight-explore: xdg-open cannot be started; open %s\n",
                             url.c_str());
            int signal = 0;
            sigwait(&stops, &signal);
            server.stop();
            // A connection that keeps sending holds its thread: after a few seconds the
            // explorer ends its render, removes what it made and stops without it.
            if (servedFuture.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
                explorer.renderer.Stop();
                std::error_code error;
                fs::remove_all(*folder, error);
                std::printf("lakelight-explore: stopped; removed %s\n", folder->string().c_str());
                std::fflush(stdout);
                std::_Exit(0);
            }
            serving.join();
            explorer.renderer.Stop();
            if (opener > 0) waitpid(opener, nullptr, WNOHANG);
        }
    }
    std::error_code error;
    fs::remove_all(*folder, error);
    if (status == 0)
        std::printf("lakelight-explore: stopped; removed %s\n", folder->string().c_str());
    return status;
}
