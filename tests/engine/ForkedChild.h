#pragma once

#include <functional>

// Runs body in a forked child process and returns its exit code, or -1 when
// the child died of a signal or could not be started. body returns the
// child's exit code. For tests that change process limits (memory, file
// size) and must not take the test process down with them.
namespace ForkedChild {

int run(const std::function<int()>& body);

// Sets the soft and hard limit of resource (RLIMIT_AS, RLIMIT_FSIZE, ...) to
// limit. Call it only inside body.
bool limit(int resource, unsigned long long limit);

// The process's current address-space size in bytes, 0 when unknown.
unsigned long long addressSpaceSize();

} // namespace ForkedChild
