#pragma once

#include <QString>

#include <functional>

// Runs body in a forked child process and returns its exit code, or -1 when
// the child died of a signal or could not be started. body returns the
// child's exit code. For tests that change process limits (memory, file
// size) and must not take the test process down with them.
namespace ForkedChild {

int run(const std::function<int()>& body);

// Runs body in a forked child that is ended after timeoutSeconds and
// returns what body returned: empty when its checks passed, otherwise what
// failed. A child that died, hung or could not be started gives a text that
// says so. For cases that might crash or hang, so that one of them cannot
// take the test process with it.
QString check(const std::function<QString()>& body, int timeoutSeconds = 30);

// Makes the process run as the unprivileged user "nobody" when it runs as
// root, where permission bits do not hold. True when the process lacks
// root's rights afterwards. Call it only inside body.
bool dropRootPrivileges();

// Sets the soft and hard limit of resource (RLIMIT_AS, RLIMIT_FSIZE, ...) to
// value. Call it only inside body.
bool limit(int resource, unsigned long long value);

// The process's current address-space size in bytes, 0 when unknown.
unsigned long long addressSpaceSize();

// False in a sanitizer build, whose runtime reserves terabytes of address
// space for its shadow memory and ends the process when an allocation fails
// instead of throwing std::bad_alloc: a child run out of memory under
// RLIMIT_AS shows nothing about the code there. Tests that do so skip.
bool canRunOutOfMemory();

// The reason such a test gives when it skips.
constexpr const char* CannotRunOutOfMemory =
    "a sanitizer's allocator ends the process instead of throwing std::bad_alloc";

} // namespace ForkedChild
