/*
 * Runs test code in a forked child so that limits set there end with the child. The body's return
 * value travels back through the exit status; failures of fork, of the wait, or death by signal
 * are folded into -1.
 */
#include "ForkedChild.h"

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ForkedChild {

int run(const std::function<int()>& body)
{
    // Buffered output would otherwise be copied into the child and could be printed twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        int code = 99;
        try {
            code = body();
        } catch (...) {
            code = 98;
        }
        // Skip the parent's exit handlers and static destructors.
        _exit(code);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    // Exit statuses carry 8 bits, so a body returning 256 reads back as 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool limit(int resource, unsigned long long value)
{
    rlimit bounds;
    bounds.rlim_cur = rlim_t(value);
    bounds.rlim_max = rlim_t(value);
    return setrlimit(resource, &bounds) == 0;
}

unsigned long long addressSpaceSize()
{
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file)
        return 0;
    unsigned long long pages = 0;
    const int read = std::fscanf(file, "%llu", &pages);
    std::fclose(file);
    if (read != 1)
        return 0;
    return pages * (unsigned long long)sysconf(_SC_PAGESIZE);
}

} // namespace ForkedChild
