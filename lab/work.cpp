// Threads for the long searches. A thread that cannot be started leaves its worker to the calling
// thread, and a build without threads (WebAssembly without pthreads) runs the workers one after
// the other; either gives the same results, since every search collects all its hits before it
// sorts them.
#include "lab/work.h"

#include <atomic>
#include <chrono>

#if !(defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__))
#define VORPELK_HAS_THREADS 1
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <thread>
#endif
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sched.h>
#endif

namespace {

struct ThreadStart {
    void (*worker)(void *, unsigned);
    void *context;
    unsigned index;
};

#ifdef VORPELK_HAS_THREADS
void *thread_main(void *start) {
    ThreadStart *s = static_cast<ThreadStart *>(start);
    s->worker(s->context, s->index);
    return nullptr;
}
#endif

} // namespace

unsigned hardware_threads() {
#ifdef VORPELK_HAS_THREADS
    unsigned n = std::thread::hardware_concurrency();
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    // A process held to fewer processors (taskset, a container's share) gets only those: more
    // threads than processors would make the solve's barriers wait on threads not running.
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        n = static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
    if (n == 0)
        return 1;
    return n > MAX_WORK_THREADS ? MAX_WORK_THREADS : n;
#else
    return 1;
#endif
}

void run_threads(unsigned threads, void (*worker)(void *context, unsigned index), void *context) {
    if (threads < 1)
        threads = 1;
    if (threads > MAX_WORK_THREADS)
        threads = MAX_WORK_THREADS;
#ifdef VORPELK_HAS_THREADS
    ThreadStart starts[MAX_WORK_THREADS];
    pthread_t ids[MAX_WORK_THREADS];
    bool started[MAX_WORK_THREADS] = {};
    for (unsigned i = 1; i < threads; ++i) {
        starts[i] = {worker, context, i};
        started[i] = pthread_create(&ids[i], nullptr, thread_main, &starts[i]) == 0;
    }
    worker(context, 0);
    for (unsigned i = 1; i < threads; ++i) {
        if (started[i])
            pthread_join(ids[i], nullptr);
        else
            worker(context, i);
    }
#else
    for (unsigned i = 0; i < threads; ++i)
        worker(context, i);
#endif
}

// The counter of arrivals and the generation that the waiting members read sit on cache lines of
// their own: each arrival writes the counter, and the waiters' reads of a shared line would
// bounce it between the cores at every arrival.
struct WorkTeam {
    unsigned members;
    void (*worker)(void *, unsigned, unsigned, WorkTeam &);
    void *context;
    alignas(64) std::atomic<unsigned> arrived{0};
    alignas(64) std::atomic<unsigned> generation{0};
    std::atomic<unsigned> sleepers{0}; // members asleep on wake, or about to be
#ifdef VORPELK_HAS_THREADS
    alignas(64) std::mutex lock;
    std::condition_variable wake;
    std::atomic<bool> started{false}; // members is final
#endif
};

namespace {

#ifdef VORPELK_HAS_THREADS
struct TeamStart {
    WorkTeam *team;
    unsigned index;
};

void *team_thread_main(void *start) {
    TeamStart *s = static_cast<TeamStart *>(start);
    WorkTeam &team = *s->team;
    {
        // The team's size is known only once every thread has been asked for.
        std::unique_lock<std::mutex> hold(team.lock);
        team.wake.wait(hold, [&] { return team.started.load(); });
    }
    team.worker(team.context, s->index, team.members, team);
    return nullptr;
}
#endif

} // namespace

unsigned run_team(unsigned threads, void (*worker)(void *, unsigned, unsigned, WorkTeam &),
                  void *context) {
    if (threads < 1)
        threads = 1;
    if (threads > MAX_WORK_THREADS)
        threads = MAX_WORK_THREADS;
    WorkTeam team;
    team.worker = worker;
    team.context = context;
    team.members = 1;
#ifdef VORPELK_HAS_THREADS
    TeamStart starts[MAX_WORK_THREADS];
    pthread_t ids[MAX_WORK_THREADS];
    // A member that cannot be started is left out: the others cannot wait for it at a barrier.
    for (unsigned i = 1; i < threads; ++i) {
        starts[team.members] = {&team, team.members};
        if (pthread_create(&ids[team.members], nullptr, team_thread_main, &starts[team.members]) ==
            0)
            ++team.members;
    }
    {
        std::lock_guard<std::mutex> hold(team.lock);
        team.started = true;
    }
    team.wake.notify_all();
    worker(context, 0, team.members, team);
    for (unsigned i = 1; i < team.members; ++i)
        pthread_join(ids[i], nullptr);
#else
    (void)threads;
    worker(context, 0, 1, team);
#endif
    return team.members;
}

bool team_barrier(WorkTeam &team) {
    if (team.members == 1)
        return true;
#ifdef VORPELK_HAS_THREADS
    const unsigned generation = team.generation.load(std::memory_order_acquire);
    if (team.arrived.fetch_add(1, std::memory_order_acq_rel) + 1 == team.members) {
        team.arrived.store(0, std::memory_order_relaxed);
        // Sequentially consistent with the sleepers' count: either a member about to sleep sees
        // the new generation, or this one sees it counted and wakes it under the lock.
        team.generation.store(generation + 1);
        if (team.sleepers.load() != 0) {
            { std::lock_guard<std::mutex> hold(team.lock); }
            team.wake.notify_all();
        }
        return true;
    }
    // A phase of the solver takes micro- to milliseconds, and a sleep with its wake-up costs
    // about 0.1 ms: spin for about a millisecond first, yielding now and then so that a member
    // waiting for this processor gets it (measured: a spin that yields only after some
    // microseconds makes a barrier of 13 threads twice as slow on a machine shared with other
    // programs, and no faster on an idle one).
    const double start = steady_seconds();
    for (unsigned spin = 1;; ++spin) {
        if (team.generation.load(std::memory_order_acquire) != generation)
            return false;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        if ((spin & 255) == 0) {
            if (steady_seconds() - start > 1e-3)
                break;
            std::this_thread::yield();
        }
    }
    std::unique_lock<std::mutex> hold(team.lock);
    team.sleepers.fetch_add(1);
    team.wake.wait(hold, [&] { return team.generation.load() != generation; });
    team.sleepers.fetch_sub(1);
#endif
    return false;
}

void work_report(WorkControl &control) {
    if (!control.report)
        return;
    const uint64_t now = static_cast<uint64_t>(steady_seconds() * 1e6);
    uint64_t last = control.reported.load(std::memory_order_relaxed);
    if (static_cast<double>(now - last) < control.report_seconds * 1e6 && last != 0)
        return;
    // One caller reports when several threads come at once.
    if (control.reported.compare_exchange_strong(last, now))
        control.report(control.report_context, control);
}

uint64_t work_add(WorkControl &control, uint64_t n) {
    const uint64_t done = control.done.fetch_add(n) + n;
    uint64_t total = control.total.load();
    while (total != 0 && done > total)
        if (control.total.compare_exchange_weak(total, done))
            control.past_total = true;
    work_report(control);
    return done;
}

void work_begin(WorkControl &control, uint64_t total) {
    control.done = 0;
    control.total = total;
    control.past_total = false;
}

double steady_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
