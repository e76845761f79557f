// A work queue over numbered jobs for the publisher's threads.
#pragma once
#include <cstddef>
#include <functional>

namespace publish {

// Runs job(i) for every i in [0, count) on `threads` threads (at least one), each taking
// the next index from a shared counter, so jobs start in index order. A job that returns
// false or throws stops the queue: jobs not started yet are skipped, running ones finish.
// Blocks until every thread has ended. Returns the lowest failed index, or `count` when
// every job succeeded. The job must be safe to run on several threads at once.
size_t RunJobs(size_t count, unsigned threads, const std::function<bool(size_t)>& job);

// The number of threads to use for `requested` (0: one per processor).
unsigned ThreadCount(unsigned requested);

}  // namespace publish
