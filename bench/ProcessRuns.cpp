/*
 * Forks child processes, places them on chosen cores and waits for them. Timed runs go through
 * start, which replaces the child with the requested program, while Spinners keeps its children
 * looping in this program's own image until the destructor ends them. Both use pinTo in the child,
 * so the parent's own affinity is never changed.
 */
#include "ProcessRuns.h"

#include "PeakMemory.h"

#include <chrono>
#include <fstream>
#include <iterator>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ProcessRuns {

namespace {

// In the child: keeps it to cores (none: unchanged).
void pinTo(const std::vector<int>& cores)
{
    if (cores.empty())
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int c : cores)
        CPU_SET(c, &set);
    sched_setaffinity(0, sizeof set, &set);
}

int start(const Run& run)
{
    std::vector<char*> arguments;
    // execv wants non-const pointers; they point into run.command, which outlives the call, and
    // the list must end in a null pointer.
    for (const std::string& argument : run.command)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // Affinity survives execv, so pinning before it holds for the new program too.
        pinTo(run.cores);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        execv(arguments[0], arguments.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, and 127 makes timeTogether report failure.
        _exit(127);
    }
    return int(child);
}

} // namespace

double timeTogether(const std::vector<Run>& runs, bool& ok)
{
    const auto begin = std::chrono::steady_clock::now();
    std::vector<int> children;
    for (const Run& run : runs) {
        const int child = start(run);
        if (child < 0)
            ok = false;
        else
            children.push_back(child);
    }
    // Waiting in start order is enough: the loop ends only once the slowest child has ended,
    // whichever that is. ok is only ever lowered, so the caller sets it to true beforehand.
    for (const int child : children) {
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ok = false;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

Spinners::Spinners(const std::vector<int>& cores, int unpinned)
{
    std::vector<std::vector<int>> placements;
    for (const int core : cores)
        placements.push_back({core});
    for (int k = 0; k < unpinned; ++k)
        placements.push_back({});
    for (const std::vector<int>& placement : placements) {
        const pid_t child = fork();
        if (child == 0) {
            pinTo(placement);
            // The volatile counter keeps the compiler from removing the endless loop.
            for (volatile unsigned long spins = 0;; spins = spins + 1) { }
        }
        if (child > 0)
            m_Processes.push_back(int(child));
    }
}

Spinners::~Spinners()
{
    for (const int child : m_Processes) {
        kill(child, SIGKILL);
        // Collecting each killed child leaves no zombie behind.
        waitpid(child, nullptr, 0);
    }
}

std::string besideThisProgram(const std::string& name)
{
    const std::string self = PeakMemory::executablePath();
    const std::size_t slash = self.rfind('/');
    // The slash is kept: /a/b/tool and name x give /a/b/x. Without a slash, or when the path is
    // unknown, the bare name is returned.
    return slash == std::string::npos ? name : self.substr(0, slash + 1) + name;
}

std::vector<char> contentsOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file),
                             std::istreambuf_iterator<char>());
}

} // namespace ProcessRuns
