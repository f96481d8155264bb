#include "batch/BatchPlan.h"
#include "cli/SegmentCommand.h"
#include "cli/support/BatchFixtures.h"
#include "imageio/LabelFileSet.h"
#include "imageio/TiffStackWriter.h"
#include "report/AtomicFileWriter.h"
#include "report/TemporaryFileNames.h"
#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace BatchFixtures;

namespace {

const int Stacks = 6;
const int PagesPerStack = 3;
const int Classes = 3;

// varnix-segment's command in a forked child of the test, to be signalled
// while it runs; its writers behave as on a local file system or, with
// local false, as on NFS (no unnamed temporaries), which only a child of
// the test can be told. It starts with SIGINT as from a terminal, or
// ignored as in the background of a script. Its standard error goes to a
// file.
class ForkedRun final
{
public:
    ForkedRun(const QString& folder, const QStringList& arguments, bool local,
              bool sigintIgnored = false)
        : m_ErrPath(QDir(folder).filePath(QStringLiteral("../stderr.txt")))
    {
        const QByteArray where = QFile::encodeName(folder);
        const QByteArray errName = QFile::encodeName(m_ErrPath);
        const QStringList all = QStringList{QStringLiteral("varnix-segment")} + arguments;
        std::fflush(nullptr);
        m_Pid = fork();
        if (m_Pid != 0)
            return;
        const int err = open(errName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || dup2(err, STDERR_FILENO) < 0 || chdir(where.constData()) != 0)
            _exit(125);
        AtomicFileWriter::useLocalFileSystemFeatures(local);
        // Whatever the test itself was started with.
        std::signal(SIGINT, sigintIgnored ? SIG_IGN : SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        _exit(SegmentCommand::run(all, QStringLiteral("test")));
    }

    ~ForkedRun()
    {
        if (m_Pid > 0 && !m_Ended) {
            kill(m_Pid, SIGKILL);
            wait();
        }
    }

    ForkedRun(const ForkedRun&) = delete;
    ForkedRun& operator=(const ForkedRun&) = delete;

    pid_t pid() const { return m_Pid; }
    bool signal(int signal) const { return m_Pid > 0 && kill(m_Pid, signal) == 0; }

    // The exit code, or minus the signal that ended the run.
    int wait()
    {
        int status = 0;
        if (m_Pid <= 0 || waitpid(m_Pid, &status, 0) != m_Pid)
            return -1000;
        m_Ended = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    QStringList errLines() const
    {
        return QString::fromLocal8Bit(TestFiles::readAll(m_ErrPath))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QString m_ErrPath;
    pid_t m_Pid = -1;
    bool m_Ended = false;
};

// Stacks of three pages of three noisy bands each, large enough that a
// stack takes a while and small enough that the test does not.
bool makeStacks(const QString& folder, QStringList* inputs)
{
    const int side = 384;
    for (int s = 0; s < Stacks; ++s) {
        inputs->append(QStringLiteral("s%1.tif").arg(s));
        TiffStackWriter writer(QDir(folder).filePath(inputs->last()),
                               quint64(PagesPerStack) * side * side);
        quint32 seed = quint32(s + 1);
        for (int p = 0; p < PagesPerStack; ++p) {
            QByteArray pixels(side * side, '\0');
            for (int i = 0; i < pixels.size(); ++i) {
                seed = seed * 1664525u + 1013904223u;
                pixels[i] = char(40 + 80 * (3 * (i % side) / side) + int(seed >> 26));
            }
            if (!writer.addPage(reinterpret_cast<const unsigned char*>(pixels.constData()), side,
                                side))
                return false;
        }
        if (!writer.commit())
            return false;
    }
    return true;
}

QStringList arguments(const QStringList& inputs, int jobs, bool masks = false)
{
    return QStringList{QStringLiteral("--classes=%1").arg(Classes),
                       QStringLiteral("--em=8"),
                       QStringLiteral("--mpm=5"),
                       QStringLiteral("--threads=1"),
                       QStringLiteral("--jobs=%1").arg(jobs),
                       QStringLiteral("--report=r.csv"),
                       QStringLiteral("--objects=o.json")}
    + (masks ? QStringList{QStringLiteral("--masks")} : QStringList()) + inputs
        + QStringList{QStringLiteral("--output-dir"), QStringLiteral("out")};
}

// The inputs the report lists, in its order, each once.
QStringList reportedFiles(const QString& report)
{
    QStringList files;
    for (const QVariantMap& row : readReport(report)) {
        const QString file = row.value("file").toString();
        if (!files.contains(file))
            files << file;
    }
    return files;
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

bool holdsTemporary(const QString& folder)
{
    return !entriesOf(folder).filter(QLatin1String(TemporaryFileNames::prefix())).isEmpty();
}

// Waits until the report lists a finished file and, where temporaries
// have names, one is being written: the moment a signal finds work both
// done and under way.
bool waitForWorkUnderWay(const QString& folder, bool named)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
        if (!reportedFiles(QDir(folder).filePath(QStringLiteral("r.csv"))).isEmpty()
            && (!named || holdsTemporary(QDir(folder).filePath(QStringLiteral("out")))))
            return true;
        QThread::msleep(2);
    }
    return false;
}

} // namespace

// A batch ended by a signal (as a batch system ends a job at its time
// limit) keeps every file it finished and leaves nothing half-written.
class TestSegmentSignals final : public QObject
{
    Q_OBJECT

private slots:
    // SIGTERM and SIGINT: no file is started any more, the runs under way
    // stop, their temporaries go; the report lists every finished file, in
    // the inputs' order, and nothing else is in the output folder; the
    // summary says what was not segmented, and the exit code is 128 + the
    // signal. With temporaries unnamed and named (NFS), one file at a time
    // and two; with masks, each finished file has all of them and an
    // unfinished one none.
    void signalEndsTheBatchInOrder_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("local");
        QTest::addColumn<int>("jobs");
        QTest::addColumn<bool>("masks");
        QTest::newRow("SIGTERM") << int(SIGTERM) << true << 1 << false;
        QTest::newRow("SIGINT, NFS") << int(SIGINT) << false << 1 << false;
        QTest::newRow("SIGTERM, NFS, two at once") << int(SIGTERM) << false << 2 << false;
        QTest::newRow("SIGTERM, masks") << int(SIGTERM) << true << 1 << true;
        QTest::newRow("SIGINT, NFS, masks, two at once") << int(SIGINT) << false << 2 << true;
    }

    void signalEndsTheBatchInOrder()
    {
        QFETCH(int, signal);
        QFETCH(bool, local);
        QFETCH(int, jobs);
        QFETCH(bool, masks);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("batch"));
        QVERIFY(QDir().mkpath(folder));
        QStringList inputs;
        QVERIFY(makeStacks(folder, &inputs));

        ForkedRun run(folder, arguments(inputs, jobs, masks), local);
        QVERIFY(waitForWorkUnderWay(folder, !local));
        QVERIFY(run.signal(signal));
        QCOMPARE(run.wait(), 128 + signal);

        const QStringList finished = reportedFiles(QDir(folder).filePath(QStringLiteral("r.csv")));
        QVERIFY(!finished.isEmpty());
        QVERIFY(finished.size() < inputs.size());
        QCOMPARE(readReport(QDir(folder).filePath(QStringLiteral("r.csv"))).size(),
                 finished.size() * PagesPerStack * Classes);
        // The particle table lists the same files, kept current the same way.
        QCOMPARE(reportedFiles(QDir(folder).filePath(QStringLiteral("o.json"))), finished);
        QCOMPARE(readReport(QDir(folder).filePath(QStringLiteral("o.json"))).size(),
                 finished.size() * PagesPerStack * Classes);
        QStringList inOrder = inputs;
        inOrder.removeIf([&](const QString& input) { return !finished.contains(input); });
        QCOMPARE(finished, inOrder);
        QStringList outputs;
        for (const QString& input : finished) {
            const QString output = QFileInfo(BatchPlan::outputFor(input, QString())).fileName();
            for (const QString& file : QStringList{output}
                     + (masks ? LabelFileSet::maskNames(output, Classes) : QStringList())) {
                outputs << file;
                QCOMPARE(SegmentTool::grayPages(
                             QDir(folder).filePath(QStringLiteral("out/") + file))
                             .size(),
                         PagesPerStack);
            }
        }
        outputs.sort();
        QCOMPARE(entriesOf(QDir(folder).filePath(QStringLiteral("out"))), outputs);
        QCOMPARE(entriesOf(folder).filter(QLatin1String(TemporaryFileNames::prefix())),
                 QStringList());

        const QStringList lines = run.errLines();
        const int left = int(inputs.size() - finished.size());
        const QString name = signal == SIGINT ? QStringLiteral("SIGINT")
                                              : QStringLiteral("SIGTERM");
        QVERIFY2(lines.contains(QStringLiteral("varnix-segment: stopped by %1: %2 of %3 files not "
                                               "segmented")
                                    .arg(name)
                                    .arg(left)
                                    .arg(inputs.size())),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY2(QRegularExpression(QStringLiteral("^%1 files: %2 segmented, 0 failed, %3 not "
                                                   "segmented, [0-9.]+ s$")
                                        .arg(inputs.size())
                                        .arg(finished.size())
                                        .arg(left))
                     .match(lines.value(lines.size() - 1))
                     .hasMatch(),
                 qPrintable(lines.value(lines.size() - 1)));
    }

    // A shell starts a script's background job with SIGINT ignored, so
    // that Ctrl+C at the terminal leaves it alone; the tool keeps it so and
    // finishes the batch.
    void sigintIgnoredAtTheStartStaysIgnored()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("batch"));
        QVERIFY(QDir().mkpath(folder));
        QStringList inputs;
        QVERIFY(makeStacks(folder, &inputs));
        ForkedRun run(folder, arguments(inputs, 2), true, true);
        QVERIFY(waitForWorkUnderWay(folder, false));
        QVERIFY(run.signal(SIGINT));
        QCOMPARE(run.wait(), 0);
        QCOMPARE(reportedFiles(QDir(folder).filePath(QStringLiteral("r.csv"))), inputs);
    }

    // SIGKILL cannot be caught: on NFS the temporary of the file under way
    // stays, named for its owner, and the report lacks at most the file
    // that was just finishing. The next run in the folder removes that
    // temporary, and no temporary of a live process or of another host; it
    // refuses the finished files rather than replace them.
    void killedBatchIsCleanedUpByTheNextRun()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("batch"));
        const QString out = QDir(folder).filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(folder));
        QStringList inputs;
        QVERIFY(makeStacks(folder, &inputs));
        ForkedRun run(folder, arguments(inputs, 1), false);
        QVERIFY(waitForWorkUnderWay(folder, true));
        QVERIFY(run.signal(SIGKILL));
        QCOMPARE(run.wait(), -SIGKILL);

        const QString owner = QLatin1String(TemporaryFileNames::prefix())
            + QString::number(run.pid()) + QLatin1Char('@');
        QCOMPARE(entriesOf(out).filter(owner).size(), 1);
        QSet<QString> written;
        for (const QString& file : entriesOf(out).filter(QStringLiteral("-segmented.tif")))
            written.insert(file);
        QSet<QString> reported;
        for (const QString& input : reportedFiles(QDir(folder).filePath(QStringLiteral("r.csv"))))
            reported.insert(QFileInfo(BatchPlan::outputFor(input, QString())).fileName());
        QVERIFY(reported.subtract(written).isEmpty());
        QVERIFY(written.size()
                    - reportedFiles(QDir(folder).filePath(QStringLiteral("r.csv"))).size()
                <= 1);

        char host[65] = {};
        gethostname(host, 64);
        const QStringList others{QLatin1String(TemporaryFileNames::prefix())
                                     + QStringLiteral("%1@%2-aaaaaa").arg(getpid()).arg(host),
                                 QLatin1String(TemporaryFileNames::prefix())
                                     + QStringLiteral("%1@elsewhere-aaaaaa").arg(run.pid())};
        for (const QString& other : others)
            QVERIFY(TestFiles::write(QDir(out).filePath(other), "still being written"));
        const SegmentTool::Outcome again = runIn(folder, arguments(inputs, 1));
        QCOMPARE(again.exitCode, 1);
        QCOMPARE(again.errLinesBesidesWarnings().filter(QStringLiteral("exists; ")).size(),
                 written.size());
        QStringList expected = others;
        for (const QString& input : inputs)
            expected << QFileInfo(BatchPlan::outputFor(input, QString())).fileName();
        expected.sort();
        QCOMPARE(entriesOf(out), expected);
    }
};

QTEST_GUILESS_MAIN(TestSegmentSignals)
#include "tst_segmentsignals.moc"
