// run --slurm and status against stand-ins for sbatch, squeue and sacct on PATH, which
// record their arguments: no text from a user or a file reaches a shell, and what the job
// script cannot hold safely is refused before anything is written.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/console.h"
#include "sweep_fixtures.h"

namespace {

namespace fs = std::filesystem;

// A folder "bin" in `folder` with the stand-ins: sbatch submits job 4242; squeue and sacct
// tell one task running and one completed. Each writes its arguments, one a line, to
// <name>-args in `folder`.
std::string Fake_Slurm(const RunFolder& folder) {
    fs::create_directory(folder.File("bin"));
    const std::vector<std::pair<std::string, std::string>> programs = {
        {"sbatch", "4242"}, {"squeue", "RUNNING"}, {"sacct", "COMPLETED"}};
    for (const auto& [name, answer] : programs) {
        folder.Write("bin/" + name, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" +
                                        folder.File(name + "-args") + "'\necho " + answer + "\n");
        fs::permissions(folder.File("bin/" + name), fs::perms::owner_all);
    }
    return "PATH='" + folder.File("bin") + "':\"$PATH\"";
}

void Plan_Sweep_In(const RunFolder& folder, const std::string& name) {
    Write_Base_Scene(folder);
    Write_Sweep(folder, "[[axis]]\nkey = \"sunElevation\"\nvalues = [0.2, 0.4]\n");
    Plan_Ok(folder, name);
}

// A line end in the partition, the time limit or the folder's path was written as it is
// into job.sh (its #SBATCH lines and comments), so that the job ran the next line as a
// command when it started.
TEST(SweepSlurmCommands, WhatTheJobScriptCannotHoldIsRefusedBeforeAnythingIsWritten) {
    const std::string sbatchRule =
        "which the job script's #SBATCH --output line cannot name (sbatch ends its value at a "
        "space, takes '\"' and '\\\\' as quoting, '#' as a comment and '%' as a pattern of the "
        "file name); use a folder without it";
    struct Case {
        const char* what;
        std::string folder;  // the sweep's folder, in the run folder
        std::vector<std::string> options;
        std::string problem;  // after "lakelight-sweep: "; MARKER for the marker's path
    };
    const std::vector<Case> cases = {
        {"a line end in the partition",
         "sweep",
         {"--partition", "short\ntouch MARKER"},
         "--partition: expected a Slurm partition name (letters, digits, '_', '-', '.', or "
         "several joined by ','), found \"short\\x0atouch MARKER\""},
        {"another option in the partition",
         "sweep",
         {"--partition", "short --chdir=/"},
         "--partition: expected a Slurm partition name (letters, digits, '_', '-', '.', or "
         "several joined by ','), found \"short --chdir=/\""},
        {"a line end in the time limit",
         "sweep",
         {"--time", "5\ntouch MARKER"},
         "--time: expected a Slurm time limit (minutes, MM:SS, HH:MM:SS, DAYS-HH, DAYS-HH:MM:SS "
         "or UNLIMITED), found \"5\\x0atouch MARKER\""},
        {"a line end in the folder's path",
         "sweep\ntouch MARKER",
         {},
         "FOLDER: the sweep folder's path holds a control character (a line end, a tab, an "
         "escape), which a job script cannot name safely"},
        // What sbatch does not read as it stands in "#SBATCH --output=<folder>/slurm/...":
        // the tasks' output went to another file, or to none.
        {"a space in the folder's path",
         "my sweep",
         {},
         "FOLDER: the sweep folder's path holds a space, " + sbatchRule},
        {"a double quote in the folder's path",
         "my\"sweep",
         {},
         "FOLDER: the sweep folder's path holds '\"', " + sbatchRule},
        {"a file name pattern in the folder's path",
         "sweep-%j",
         {},
         "FOLDER: the sweep folder's path holds '%', " + sbatchRule},
        {"a comment in the folder's path",
         "sweep#1",
         {},
         "FOLDER: the sweep folder's path holds '#', " + sbatchRule},
        {"an escape in the folder's path",
         "sweep\\1",
         {},
         "FOLDER: the sweep folder's path holds '\\\\', " + sbatchRule},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunFolder folder;
        const std::string path = Fake_Slurm(folder);
        const std::string marker = folder.File("injected");
        std::string name = c.folder;
        if (const std::size_t at = name.find("MARKER"); at != std::string::npos)
            name.replace(at, 6, marker);
        Plan_Sweep_In(folder, name);
        std::vector<std::string> args = {"run", name, "--slurm"};
        for (std::string option : c.options) {
            if (const std::size_t at = option.find("MARKER"); at != std::string::npos)
                option.replace(at, 6, marker);
            args.push_back(option);
        }
        const EngineRun run = Sweep_Tool_After(folder, path, args);
        std::string problem = c.problem;
        if (const std::size_t at = problem.find("MARKER"); at != std::string::npos)
            problem.replace(at, 6, marker);
        if (problem.starts_with("FOLDER")) problem.replace(0, 6, Printable_Text(folder.File(name)));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "lakelight-sweep: " + problem + "\n");
        EXPECT_FALSE(fs::exists(folder.File(name + "/slurm")));
        EXPECT_FALSE(folder.Exists("sbatch-args"));
        EXPECT_FALSE(fs::exists(marker));
    }
}

// status gave every line of slurm/jobs.txt to a shell as part of squeue's command line: a
// line that is no job id is refused at its line, and the others go to squeue and sacct as
// arguments of their own.
TEST(SweepSlurmCommands, StatusRunsSqueueAndSacctWithoutAShell) {
    RunFolder folder;
    const std::string path = Fake_Slurm(folder);
    Plan_Sweep_In(folder, "sweep");
    const std::string marker = folder.File("injected");
    fs::create_directory(folder.File("sweep/slurm"));
    folder.Write("sweep/slurm/jobs.txt", "4242\n1; touch " + marker + "\n");
    const EngineRun run = Sweep_Tool_After(folder, path, {"status", "sweep"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "2 points: 0 done, 0 failed, 0 started and not finished (running, or interrupted), 2 "
              "pending\njob 4242 in the queue: 1 RUNNING\njob 4242 in the accounts: 1 COMPLETED\n");
    EXPECT_EQ(run.err,
              "lakelight-sweep: sweep/slurm/jobs.txt:2: job: expected the id of a "
              "submitted job, found \"1; touch " +
                  marker + "\"\n");
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(folder.Read("squeue-args"), "-h\n-r\n-j\n4242\n-o\n%T\n");
    EXPECT_EQ(folder.Read("sacct-args"), "-n\n-X\n-P\n-j\n4242\n-o\nState\n");
}

// A submission with a partition and a time limit, from a folder whose name holds a quote of
// the shell: sbatch gets the script as one argument,
// the script's links planted beforehand are replaced, not written through, and the job's
// id is kept.
TEST(SweepSlurmCommands, ASubmissionWritesThroughNoPlantedLink) {
    RunFolder folder;
    const std::string path = Fake_Slurm(folder);
    Plan_Sweep_In(folder, "tom's-sweep");
    folder.Write("victim.txt", "victim\n");
    fs::create_directory(folder.File("tom's-sweep/slurm"));
    fs::create_symlink(folder.File("victim.txt"), folder.File("tom's-sweep/slurm/job.sh"));
    const EngineRun run = Sweep_Tool_After(
        folder, path,
        {"run", "tom's-sweep", "--slurm", "--partition", "short", "--time", "1-2:00"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string script = folder.File("tom's-sweep/slurm/job.sh");
    EXPECT_EQ(run.out,
              "submitted job 4242: 2 array tasks of up to 1 points; script " + script + "\n");
    EXPECT_EQ(folder.Read("sbatch-args"), "--parsable\n" + script + "\n");
    EXPECT_EQ(folder.Read("victim.txt"), "victim\n");
    EXPECT_FALSE(fs::is_symlink(script));
    const std::vector<std::string> lines = Lines(folder.Read("tom's-sweep/slurm/job.sh"));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "#SBATCH --partition=short"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "#SBATCH --time=1-2:00"), lines.end());
    EXPECT_EQ(folder.Read("tom's-sweep/slurm/jobs.txt"), "4242\n");

    // jobs.txt planted as a link: the id is not appended to the victim.
    fs::remove(folder.File("tom's-sweep/slurm/jobs.txt"));
    fs::create_symlink(folder.File("victim.txt"), folder.File("tom's-sweep/slurm/jobs.txt"));
    const EngineRun again = Sweep_Tool_After(folder, path, {"run", "tom's-sweep", "--slurm"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "lakelight-sweep: " + folder.File("tom's-sweep/slurm") +
                             "/jobs.txt: cannot keep the job's id: Too many levels of symbolic "
                             "links\n");
    EXPECT_EQ(folder.Read("victim.txt"), "victim\n");
}

}  // namespace
