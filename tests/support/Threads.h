#pragma once

#include <set>

namespace testsupport {

// The ids of this process's threads, as /proc/self/task lists them. A thread
// that was joined may stay listed for a moment after the join returns.
std::set<int> threadIds();

// Waits until every thread of this process is one of `known`, checking every
// 10 ms for up to `ms`: the threads started since `known` was read have
// ended. False when one still runs then.
bool waitForOnlyThreads(const std::set<int>& known, int ms);

}  // namespace testsupport
