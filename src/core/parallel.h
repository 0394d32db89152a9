// Spreading independent work over the cores, and progress on a terminal.
//
// Work is split so that every result is computed by the same operations in the same
// order whatever the number of threads: the caller hands out independent items (cells,
// samples, image rows), never a shared sum.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

// The number of cores this process may run on (its CPU affinity), at least 1.
int Thread_Count();

// Calls body(begin, end) on consecutive ranges of [0, count) of at most `grain` items,
// on up to `threads` threads, and returns when all are done. The threads are the calling
// one and the process's worker threads, started once (Thread_Count() - 1 of them) and
// asleep between sections; a section asked for from inside another runs on its caller's
// thread. An exception thrown by the body (an allocation failure) is passed on to the
// caller.
void Parallel_For(std::size_t count, int threads, std::size_t grain,
                  const std::function<void(std::size_t begin, std::size_t end)>& body);

// Starts the process's worker threads, when they are not started yet, without waiting
// for them. A program calls it as soon as it knows it will run sections on several
// threads, so that the workers are awake by the first section.
void Start_Worker_Threads();

// Calls member(0) ... member(members - 1) at the same time, each on its own thread of the
// same pool (member 0 on the caller's), for work whose parts wait for one another; returns
// false, having called nothing, when the pool cannot give that many threads now.
bool Run_Team(int members, const std::function<void(int member)>& member);

// The progress line: "lakelight: mode B  42%  1.2 s elapsed, about 1.7 s left". The time
// left follows from the share of the work done so far and the time it took; it is left out
// until a tenth of a second has passed and some work is done.
std::string Progress_Line(const char* label, long long done, long long total, double elapsed);

// The time left when `done` of `total` units took `elapsed` seconds, at the same pace.
double Remaining_Seconds(long long done, long long total, double elapsed);

// "0.12 s", "12.3 s", "2 min 05 s", "1 h 02 min".
std::string Duration_Text(double seconds);

// A progress line on standard error, shown only when standard error is a terminal,
// redrawn at most five times a second. `total` counts the work in units of about equal
// cost, so that the percentage grows steadily. At the end the line is replaced by the
// closing line given to Finish with the elapsed time ("mode B: 201 x 201 samples, 83 x 83
// pixels, 0.12 s"), or cleared when there is none. Add may be called from any thread.
class Progress {
public:
    Progress(const char* label, long long total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void Add(long long done);
    // The closing line, without its time.
    void Finish(std::string summary);

private:
    const char* label_;
    long long total_;
    bool shown_;
    std::atomic<long long> done_{0};
    std::mutex drawing_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_, last_;
    std::string summary_;
};
