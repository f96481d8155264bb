/*
 * Forks the test process, lets the child run a function and turns the way it ended into a value
 * for the parent. run() hands back only the exit code, while check() also carries a text through a
 * pipe. Both children leave through _exit() and do not return into the test's code. The remaining
 * functions change or measure the calling process itself, so their effect stays confined to the
 * child when body calls them.
 */
#include "support/ForkedChild.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ForkedChild {

// Only the low eight bits of body's result survive, so 256 reads as 0. An exception that escapes
// body becomes 98.
int run(const std::function<int()>& body)
{
    // Otherwise the child would inherit buffered output and could write it a second time.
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
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

QString check(const std::function<QString()>& body, int timeoutSeconds)
{
    int channel[2];
    if (pipe(channel) != 0)
        return QStringLiteral("no pipe to the child");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(channel[0]);
        close(channel[1]);
        return QStringLiteral("the child could not be started");
    }
    if (pid == 0) {
        close(channel[0]);
        // The default action of SIGALRM ends a child that hangs.
        std::signal(SIGALRM, SIG_DFL);
        alarm(unsigned(timeoutSeconds));
        QByteArray report;
        try {
            report = body().toUtf8();
        } catch (...) {
            report = "the child threw an exception";
        }
        const char* data = report.constData();
        qsizetype left = report.size();
        while (left > 0) {
            const ssize_t n = write(channel[1], data, size_t(left));
            if (n <= 0)
                break;
            data += n;
            left -= n;
        }
        _exit(report.isEmpty() ? 0 : 1);
    }
    // While the parent held a write end open, read() would never report the end of the data.
    close(channel[1]);
    QByteArray report;
    char buffer[4096];
    // Reading must come before waitpid(): a report larger than the pipe's buffer would block the
    // child, and both would wait for each other.
    for (;;) {
        const ssize_t n = read(channel[0], buffer, sizeof buffer);
        if (n > 0)
            report.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(channel[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return QStringLiteral("the child was lost");
    if (WIFSIGNALED(status)) {
        return WTERMSIG(status) == SIGALRM
            ? QStringLiteral("the child hung for %1 s").arg(timeoutSeconds)
            : QStringLiteral("the child died of signal %1").arg(WTERMSIG(status));
    }
    if (WEXITSTATUS(status) != 0 && report.isEmpty())
        return QStringLiteral("the child ended with exit code %1").arg(WEXITSTATUS(status));
    return QString::fromUtf8(report);
}

bool dropRootPrivileges()
{
    if (geteuid() != 0)
        return true;
    const gid_t nogroup = 65534;
    const uid_t nobody = 65534;
    // The groups go first, as setuid() gives up the right to change them.
    return setgroups(0, nullptr) == 0 && setgid(nogroup) == 0 && setuid(nobody) == 0
        && geteuid() != 0;
}

bool limit(int resource, unsigned long long value)
{
    rlimit bounds;
    bounds.rlim_cur = rlim_t(value);
    // Lowering the hard limit too means that an unprivileged process cannot raise it again.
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

bool canRunOutOfMemory()
{
#ifdef VARNIX_SANITIZED_BUILD
    return false;
#else
    return true;
#endif
}

} // namespace ForkedChild
