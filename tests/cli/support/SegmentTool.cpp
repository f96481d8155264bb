#include "cli/support/SegmentTool.h"

#include "imageio/GrayImageConversion.h"
#include "imageio/ImageFileReader.h"
#include "imageio/LocalFileName.h"

#include <QProcess>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <memory>
#include <vector>

// POSIX leaves environ for the program to declare; glibc declares it only
// for _GNU_SOURCE.
extern char** environ; // NOLINT(readability-redundant-declaration)

namespace SegmentTool {

namespace {

const char* const Program = VARNIX_BIN_DIR "/varnix-segment";

// What the child needs after fork, made before it: nothing may be
// allocated between fork and exec. The child starts the tool itself, so
// that the arguments reach it as the bytes LocalFileName gives, which
// QProcess's own encoding would not keep.
struct ChildSetup
{
    rlim_t addressSpace = 0;
    bool unprivileged = false;
    int program = -1;
    std::vector<QByteArray> storage;
    std::vector<char*> argv;

    void operator()() const
    {
#ifndef VARNIX_SANITIZED_BUILD
        if (addressSpace != 0) {
            const rlimit bounds{addressSpace, addressSpace};
            setrlimit(RLIMIT_AS, &bounds);
        }
#endif
        if (unprivileged) {
            // The tool's folder may be closed to "nobody" (a clone below
            // /root), so the program is run from a descriptor opened with
            // root's rights.
            const gid_t nogroup = 65534;
            const uid_t nobody = 65534;
            if (setgroups(0, nullptr) != 0 || setgid(nogroup) != 0 || setuid(nobody) != 0)
                _exit(126);
        }
        fexecve(program, argv.data(), environ);
        _exit(126);
    }
};

} // namespace

QStringList Outcome::errLines() const
{
    return errText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList Outcome::errLinesBesidesWarnings() const
{
    QStringList lines = errLines();
    lines.removeIf([](const QString& line) {
        return line.startsWith(QLatin1String("varnix-segment: warning: "));
    });
    return lines;
}

Outcome run(const QStringList& arguments, const Options& options)
{
    QProcess process;
    if (!options.workingDirectory.isEmpty())
        process.setWorkingDirectory(options.workingDirectory);
    auto setup = std::make_shared<ChildSetup>();
    setup->addressSpace = rlim_t(options.addressSpace);
    setup->unprivileged = options.unprivileged && geteuid() == 0;
    setup->program = open(Program, O_RDONLY | O_CLOEXEC);
    setup->storage.push_back(QByteArray(Program));
    for (const QString& argument : arguments)
        setup->storage.push_back(LocalFileName::encode(argument));
    for (QByteArray& text : setup->storage)
        setup->argv.push_back(text.data());
    setup->argv.push_back(nullptr);
    process.setChildProcessModifier([setup] { (*setup)(); });
    process.start(QString::fromLocal8Bit(Program), arguments);
    Outcome outcome;
    const bool ended = process.waitForFinished(120000);
    if (setup->program >= 0)
        close(setup->program);
    if (!ended || process.exitStatus() != QProcess::NormalExit)
        return outcome;
    outcome.exitCode = process.exitCode();
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

QList<QByteArray> grayPages(const QString& path)
{
    ImageFileReader reader(path);
    if (!reader.inspect())
        return {};
    QList<QByteArray> pages;
    for (int page = 0; page < reader.pageCount(); ++page) {
        const QSharedPointer<NorvImage> gray = GrayImageConversion::fromLoadedImage(
            reader.read(page));
        // One bad page empties the whole result, so that a partly read file cannot pass for a
        // shorter one.
        if (!gray)
            return {};
        pages.append(QByteArray(reinterpret_cast<const char*>(gray->getImageBuffer()),
                                qsizetype(gray->getTotalPixels())));
    }
    return pages;
}

} // namespace SegmentTool
