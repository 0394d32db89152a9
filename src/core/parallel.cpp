// Work handed out in chunks to the process's worker threads as they come free, and the
// terminal progress line.
#include "core/parallel.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

int Thread_Count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? static_cast<int>(hardware) : 1;
}

namespace {

// The process's worker threads, started on first use and kept until the process ends. A
// section hands its work to them through one shared description; they sleep between
// sections. One section runs at a time: a section asked for from inside another (or from
// another thread meanwhile) runs on its caller's thread alone.
//
// A loop's chunks are taken from one ticket that holds the section's number and the next
// chunk, so a worker that wakes late, after its section has ended, takes nothing from the
// next one; the caller takes chunks itself and returns once every chunk is done, without
// waiting for workers that found no work (on a loaded machine a sleeping worker may wait
// long for a core). A team's members all run, each on its own thread.
class WorkerPool {
public:
    // The pool lives until the process ends (its workers asleep then), so that no
    // thread is joined at exit, nor in a child of fork where the workers do not exist.
    static WorkerPool& Instance() {
        static WorkerPool* const pool = new WorkerPool;
        return *pool;
    }

    // Runs member(i) for i = 0 ... members - 1, each on its own thread at the same time
    // (member 0 on the caller's); false when the pool is busy or too small for it.
    bool Run_Team(int members, const std::function<void(int)>& member) {
        if (forked_.load() || members - 1 > Started_Workers()) return false;
        const std::unique_lock<std::mutex> running(running_, std::try_to_lock);
        if (!running.owns_lock() || insideSection_) return false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            job_ = Job::Team;
            member_ = &member;
            members_ = members;
            busy_ = members - 1;
            failure_ = nullptr;
            failed_ = false;
            generation_.fetch_add(1, std::memory_order_release);
        }
        wake_.notify_all();
        Run_Member(0);
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return busy_ == 0; });
        member_ = nullptr;
        if (failure_) std::rethrow_exception(failure_);
        return true;
    }

    // Calls chunk(0) ... chunk(chunks - 1) on the caller's thread and up to members - 1
    // workers; false, having called nothing, when the pool is busy.
    bool Run_Loop(std::size_t chunks, int members, const std::function<void(std::size_t)>& chunk) {
        if (forked_.load() || chunks >= (std::size_t{1} << 32)) return false;
        const std::unique_lock<std::mutex> running(running_, std::try_to_lock);
        if (!running.owns_lock() || insideSection_) return false;
        std::uint32_t section = 0;
        bool wake = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            job_ = Job::Loop;
            chunk_ = &chunk;
            chunks_ = chunks;
            members_ = members;
            failure_ = nullptr;
            failed_ = false;
            stopped_ = false;
            finished_ = 0;
            section = static_cast<std::uint32_t>(generation_.load() + 1);
            ticket_ = std::uint64_t{section} << 32;
            generation_.fetch_add(1, std::memory_order_release);
            wake = sleeping_ > 0;
        }
        if (wake) wake_.notify_all();
        insideSection_ = true;
        Take_Chunks(section, chunks, chunk);
        insideSection_ = false;
        // The chunks still running usually end within a fraction of a millisecond: the
        // caller watches for that before it sleeps, since being woken costs as long again.
        // The lock is taken only to wait for the rest or to pass on a failure.
        Spin_Until(callerSpin, [&] { return finished_.load(std::memory_order_relaxed) == chunks; });
        if (finished_.load() != chunks || failed_.load()) {
            std::unique_lock<std::mutex> lock(mutex_);
            done_.wait(lock, [&] { return finished_.load() == chunks; });
            if (failure_) std::rethrow_exception(failure_);
        }
        return true;
    }

    // The workers the pool starts; some may not be running yet.
    int Workers() const { return workerCount_; }

private:
    enum class Job { Team, Loop };

    // The workers are started by a thread of their own, one after another, and the caller
    // goes on at once: on a virtual machine starting 14 threads takes a millisecond or more,
    // and a new thread may wait milliseconds more for a core. A loop takes the workers that
    // are running; a worker that comes late joins the section in progress.
    WorkerPool()
        : workerCount_(std::max(0, Thread_Count() - 1)),
          workers_(static_cast<std::size_t>(workerCount_)) {
        // A child of fork has none of the workers (nor the state of their locks): it runs
        // every section on its one thread.
        ::pthread_atfork(nullptr, nullptr, [] { forked_ = true; });
        if (workerCount_ == 0) {
            startingDone_ = true;
            return;
        }
        starter_ = std::thread([this] {
            int started = 0;
            try {
                for (; started < workerCount_; ++started)
                    workers_[static_cast<std::size_t>(started)] =
                        std::thread([this, started] { Work(started + 1); });
            } catch (const std::system_error&) {
                // The system gives no more threads: the sections run on those there are.
            }
            const std::lock_guard<std::mutex> lock(mutex_);
            startedWorkers_ = started;
            startingDone_ = true;
            started_.notify_all();
        });
        // The scheduler may queue a new thread on the core of the thread that made it and
        // move it only at a later tick: on this kind of virtual machine the starter then
        // began 2 to 4 ms late in one process of five, and every worker with it. Giving
        // the core up once lets a starter queued there run at once; where it went to
        // another core the call returns at once.
        sched_yield();
    }

    // The workers running or about to, once the starter is done: a team needs every member
    // at once, so it waits for the count.
    int Started_Workers() {
        std::unique_lock<std::mutex> lock(mutex_);
        started_.wait(lock, [&] { return startingDone_; });
        return startedWorkers_;
    }

    void Record_Failure() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
        failed_ = true;
    }

    void Run_Member(int index) {
        insideSection_ = true;
        try {
            (*member_)(index);
        } catch (...) {
            Record_Failure();
        }
        insideSection_ = false;
    }

    // Takes the chunks of section `section` one by one until none is left (or the
    // section has ended). After a failure the chunks left are counted done, not run.
    void Take_Chunks(std::uint32_t section, std::size_t chunks,
                     const std::function<void(std::size_t)>& chunk) {
        std::uint64_t ticket = ticket_.load();
        for (;;) {
            if (static_cast<std::uint32_t>(ticket >> 32) != section) return;
            const std::size_t index = static_cast<std::uint32_t>(ticket);
            if (index >= chunks) return;
            if (!ticket_.compare_exchange_weak(ticket, ticket + 1)) continue;
            if (!stopped_.load()) try {
                    chunk(index);
                } catch (...) {
                    stopped_ = true;
                    Record_Failure();
                }
            if (finished_.fetch_add(1) + 1 == chunks) {
                const std::lock_guard<std::mutex> lock(mutex_);
                done_.notify_one();
            }
            ticket = ticket_.load();
        }
    }

    // Spins until done() holds or `most` has passed; whether done() held.
    template <class Done>
    static bool Spin_Until(std::chrono::microseconds most, const Done& done) {
        const auto start = std::chrono::steady_clock::now();
        for (int spin = 1;; ++spin) {
            if (done()) return true;
            if (spin % 64 == 0 && std::chrono::steady_clock::now() - start > most) return false;
        }
    }

    // Whether a new section begins within `awake` after the last one: sections often
    // follow one another within microseconds (trace, gather, splat), and a worker that is
    // still awake joins the next at once instead of being woken. A worker that ran out of
    // chunks while others still run them counts from the loop's end, up to `unfinished`
    // beyond its own, so that the threads that end a loop first are not asleep for the next.
    bool Next_Section_Soon(long long seen, std::size_t loopChunks, std::chrono::microseconds awake,
                           std::chrono::microseconds unfinished) const {
        const auto next = [&] { return generation_.load(std::memory_order_relaxed) != seen; };
        if (loopChunks > 0)
            Spin_Until(unfinished, [&] {
                return next() || finished_.load(std::memory_order_relaxed) >= loopChunks;
            });
        return Spin_Until(awake, next);
    }

    // Worker `index` takes part as member `index` of each team that has that many, and in
    // each loop of more than `index` threads.
    void Work(int index) {
        long long seen = 0;
        std::size_t lastLoopChunks = 0;  // the chunks of the loop last taken part in, if any
        for (;;) {
            Job job = Job::Team;
            const std::function<void(std::size_t)>* chunk = nullptr;
            std::size_t chunks = 0;
            const bool soon = Next_Section_Soon(seen, lastLoopChunks,
                                                seen == 0 ? awakeAtStart : awakeAfterSection,
                                                awakeInUnfinishedLoop);
            lastLoopChunks = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (!soon) {
                    ++sleeping_;
                    wake_.wait(lock, [&] { return generation_.load() != seen; });
                    --sleeping_;
                }
                seen = generation_.load();
                if (index >= members_) continue;
                job = job_;
                chunk = chunk_;
                chunks = chunks_;
            }
            if (job == Job::Loop) {
                insideSection_ = true;
                Take_Chunks(static_cast<std::uint32_t>(seen), chunks, *chunk);
                insideSection_ = false;
                lastLoopChunks = chunks;
                continue;
            }
            Run_Member(index);
            bool last = false;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                last = --busy_ == 0;
            }
            if (last) done_.notify_one();
        }
    }

    static thread_local bool insideSection_;
    static std::atomic<bool> forked_;
    std::mutex running_;  // held by the section in progress
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    // How long a worker stays awake for the next section.
    static constexpr std::chrono::microseconds awakeAfterSection{50};
    // How long a new worker stays awake for the first section: the engine starts the pool
    // as soon as it knows its mode, before it reads the parameter file, so the first section
    // comes within milliseconds; a worker asleep by then may wait milliseconds more for the
    // virtual machine's host to give its core back.
    static constexpr std::chrono::microseconds awakeAtStart{5000};
    // How long a worker that ran out of chunks stays awake while the loop's other chunks
    // run, and how long the caller watches them before it sleeps.
    static constexpr std::chrono::microseconds awakeInUnfinishedLoop{2000};
    static constexpr std::chrono::microseconds callerSpin{2000};
    Job job_ = Job::Team;
    int members_ = 0;
    int sleeping_ = 0;  // workers waiting on wake_
    // The section's number: written under the lock, read by the workers awake without it.
    std::atomic<long long> generation_{0};
    std::exception_ptr failure_;
    std::atomic<bool> failed_{false};
    // A team: its members and how many of the workers' are still running.
    const std::function<void(int)>* member_ = nullptr;
    int busy_ = 0;
    // A loop: its chunks, the ticket (section number above, next chunk below), the chunks
    // done, and whether a chunk failed.
    const std::function<void(std::size_t)>* chunk_ = nullptr;
    std::size_t chunks_ = 0;
    std::atomic<std::uint64_t> ticket_{0};
    std::atomic<std::size_t> finished_{0};
    std::atomic<bool> stopped_{false};
    // The workers, started by starter_; the count of those started, once it is done.
    const int workerCount_;
    std::vector<std::thread> workers_;
    std::thread starter_;
    std::condition_variable started_;
    int startedWorkers_ = 0;
    bool startingDone_ = false;
};

thread_local bool WorkerPool::insideSection_ = false;
std::atomic<bool> WorkerPool::forked_{false};

}  // namespace

void Start_Worker_Threads() {
    WorkerPool::Instance();
}

bool Run_Team(int members, const std::function<void(int member)>& member) {
    if (members <= 1) {
        if (members == 1) member(0);
        return true;
    }
    return WorkerPool::Instance().Run_Team(members, member);
}

void Parallel_For(std::size_t count, int threads, std::size_t grain,
                  const std::function<void(std::size_t, std::size_t)>& body) {
    if (count == 0) return;
    grain = std::max<std::size_t>(grain, 1);
    const std::size_t chunks = (count + grain - 1) / grain;
    const std::size_t workers =
        std::min<std::size_t>(chunks, static_cast<std::size_t>(std::max(threads, 1)));
    if (workers <= 1) {
        body(0, count);
        return;
    }
    const std::function<void(std::size_t)> chunk = [&](std::size_t index) {
        const std::size_t begin = index * grain;
        body(begin, std::min(count, begin + grain));
    };
    WorkerPool& pool = WorkerPool::Instance();
    const int members = static_cast<int>(
        std::min<std::size_t>(workers, static_cast<std::size_t>(pool.Workers() + 1)));
    if (members > 1 && pool.Run_Loop(chunks, members, chunk)) return;
    for (std::size_t index = 0; index < chunks; ++index) chunk(index);
}

double Remaining_Seconds(long long done, long long total, double elapsed) {
    if (done <= 0 || !(elapsed > 0)) return -1;
    const double share = static_cast<double>(std::min(done, total)) / static_cast<double>(total);
    return elapsed * (1 - share) / share;
}

std::string Duration_Text(double seconds) {
    char text[48];
    if (seconds < 10)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else if (seconds < 100)
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    else if (seconds < 3600)
        std::snprintf(text, sizeof text, "%d min %02d s", static_cast<int>(seconds / 60),
                      static_cast<int>(std::fmod(seconds, 60)));
    else
        std::snprintf(text, sizeof text, "%d h %02d min", static_cast<int>(seconds / 3600),
                      static_cast<int>(std::fmod(seconds, 3600) / 60));
    return text;
}

std::string Progress_Line(const char* label, long long done, long long total, double elapsed) {
    const double percent =
        total > 0 ? std::min(100.0, 100.0 * static_cast<double>(done) / static_cast<double>(total))
                  : 0.0;
    char head[160];
    std::snprintf(head, sizeof head, "lakelight: %s %3.0f%%  %s elapsed", label, percent,
                  Duration_Text(elapsed).c_str());
    std::string line = head;
    const double left = Remaining_Seconds(done, total, elapsed);
    if (elapsed >= 0.1 && left >= 0) line += ", about " + Duration_Text(left) + " left";
    return line;
}

Progress::Progress(const char* label, long long total)
    : label_(label),
      total_(total),
      shown_(isatty(STDERR_FILENO) == 1 && total > 0),
      start_(std::chrono::steady_clock::now()),
      last_(start_) {}

Progress::~Progress() {
    if (!shown_) return;
    if (drawn_) std::fputs("\r\033[K", stderr);
    if (!summary_.empty()) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        std::fprintf(stderr, "%s, %s\n", summary_.c_str(), Duration_Text(elapsed).c_str());
    }
    std::fflush(stderr);
}

void Progress::Finish(std::string summary) {
    summary_ = std::move(summary);
}

void Progress::Add(long long done) {
    if (!shown_) return;
    const long long total = done_ += done;
    const std::unique_lock<std::mutex> lock(drawing_, std::try_to_lock);
    if (!lock.owns_lock()) return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    drawn_ = true;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    std::fprintf(stderr, "\r\033[K%s", Progress_Line(label_, total, total_, elapsed).c_str());
    std::fflush(stderr);
}
