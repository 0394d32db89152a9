#include "support/run_folder.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

RunFolder::RunFolder() {
    std::string pattern = (fs::temp_directory_path() / "lakelight-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

RunFolder::~RunFolder() {
    if (::testing::Test::HasFailure()) {
        std::cerr << "run folder kept: " << path_ << "\n";
        return;
    }
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

void RunFolder::Write(const std::string& name, const std::string& text) const {
    Write_File(File(name), text);
}

std::string RunFolder::Read(const std::string& name) const {
    return Read_File(File(name));
}

bool RunFolder::Exists(const std::string& name) const {
    return fs::exists(File(name));
}

std::vector<std::string> RunFolder::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Read_File(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write_File(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

EngineRun Run_In(const RunFolder& folder, const std::vector<std::string>& args,
                 const std::string& input, const std::string& program) {
    // Standard streams go through files beside the run folder, not into it.
    const std::string base = folder.path() + ".stream";
    const std::string inPath = base + ".in", outPath = base + ".out", errPath = base + ".err";
    Write_File(inPath, input);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.path().c_str()) != 0) ::_exit(127);
        const int in = ::open(inPath.c_str(), O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    EngineRun run;
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    run.out = Read_File(outPath);
    run.err = Read_File(errPath);
    for (const std::string& p : {inPath, outPath, errPath}) ::unlink(p.c_str());
    return run;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

SpectralArray Bundled_Spectrum(const std::string& file, const std::string& column) {
    std::istringstream in(Read_File(std::string(LAKELIGHT_SOURCE_DIR) + "/data/" + file));
    std::string header;
    std::getline(in, header);
    std::vector<std::string> names;
    std::stringstream hs(header);
    for (std::string name; std::getline(hs, name, ',');) names.push_back(name);
    const auto at = std::find(names.begin(), names.end(), column);
    if (at == names.end()) throw std::runtime_error("no column " + column + " in " + file);
    const std::size_t index = static_cast<std::size_t>(at - names.begin());
    SpectralArray values{};
    std::size_t band = 1;
    for (std::string line; std::getline(in, line) && band <= 70; ++band) {
        std::stringstream ls(line);
        std::string cell;
        for (std::size_t c = 0; c <= index; ++c) std::getline(ls, cell, ',');
        values[band] = cell.empty() ? 0.0 : std::stod(cell);
    }
    return values;
}
