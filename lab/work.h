// Long searches split into units on several threads: the stop flag and the progress counter that
// any front end reads, the threads themselves, and the clock that calibrations time work with.
#pragma once

#include <atomic>
#include <cstdint>

// Shared by a search and the front end that runs it. The search adds to done as it goes and ends
// early once stop is set; total is the work it expects, in the same units as done (0: no
// expectation). Where the work outgrows it, work_add raises total with done and sets past_total:
// done never counts past total, and a front end can say that the work passed its estimate. A
// search of several phases names the current one in phase (its own numbering; 0 for a search of
// one) and starts each with work_begin.
struct WorkControl {
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> done{0};
    std::atomic<uint64_t> total{0};
    std::atomic<bool> past_total{false};
    std::atomic<int> phase{0};
    // A phase at whose start the search sets stop itself (0: none): for a front end that wants
    // the work up to that phase only, and for the tests of every phase's stop.
    std::atomic<int> stop_in_phase{0};
    // Where a front end has no thread of its own to draw the progress (WebAssembly in a Web
    // Worker), the search calls report(report_context, *this) now and then through work_report,
    // at most every report_seconds; nullptr for none.
    void (*report)(void *context, const WorkControl &control) = nullptr;
    void *report_context = nullptr;
    double report_seconds = 0.1;
    std::atomic<uint64_t> reported{0}; // the steady clock's microseconds of the last report
};

// Calls control.report if one is set and report_seconds have passed since the last call; cheap
// to call often.
void work_report(WorkControl &control);

// Adds n to control.done, raising a nonzero control.total to done where done passes it (and then
// setting control.past_total), and reports (work_report): how a search counts its work, so that
// no counted loop leaves a front end without a thread of its own waiting. Returns the new count.
uint64_t work_add(WorkControl &control, uint64_t n);

// Starts a count of work: done 0, total as given (0: none expected), past_total false.
void work_begin(WorkControl &control, uint64_t total);

// How a search ended.
enum SearchStatus {
    SEARCH_FOUND,
    SEARCH_NOTHING,   // the whole search space was looked at and holds no answer
    SEARCH_STOPPED,   // the control's stop flag ended the search early
    SEARCH_NO_MEMORY, // its tables could not be obtained
};

// The number of threads the machine runs at once for this process (on Linux, the processors it
// may use); 1 where the build has no threads or the number is unknown.
unsigned hardware_threads();

// The most threads run_threads starts; more are taken as this many.
constexpr unsigned MAX_WORK_THREADS = 256;

// Runs worker(context, i) for i = 0 .. threads - 1 (threads from 1 to MAX_WORK_THREADS), each on a
// thread of its own where the build has threads, one after the other where it has none; returns
// when every call has returned. The workers share context; they take their units from it.
void run_threads(unsigned threads, void (*worker)(void *context, unsigned index), void *context);

// A team of threads that meet at barriers: the phases of one computation (the rounds of a linear
// solver) share one set of threads instead of starting new ones for each round.
struct WorkTeam;

// Runs worker(context, index, members, team) for index = 0 .. members - 1, where members is the
// number of threads that could be started (from 1 to threads; 1 where the build has none), each
// on a thread of its own; returns members once every call has returned. Every member must call
// team_barrier equally often.
unsigned run_team(unsigned threads,
                  void (*worker)(void *context, unsigned index, unsigned members, WorkTeam &team),
                  void *context);

// Waits until every member of the team has reached it; returns true on exactly one member (the
// one to do a step that follows the barrier alone).
bool team_barrier(WorkTeam &team);

// Seconds on a steady clock from an arbitrary start, for timing calibrations.
double steady_seconds();
