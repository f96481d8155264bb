#include "cli/support/SegmentTool.h"
#include "kernel/SegmentationKernel.h"
#include "support/InputFixtures.h"

#include <QtTest>

namespace {

const QStringList Parameters{QStringLiteral("--em"),      QStringLiteral("2"),
                             QStringLiteral("--mpm"),     QStringLiteral("2"),
                             QStringLiteral("--classes"), QStringLiteral("3"),
                             QStringLiteral("--threads"), QStringLiteral("2"),
                             QStringLiteral("--quiet"),   QStringLiteral("--overwrite")};

// What the tool must write for an input whose first page is gray.
QByteArray segmentationOf(const QByteArray& gray)
{
    const QSize size = InputFixtures::referenceSize();
    QByteArray output = gray;
    SegmentationParameters parameters;
    parameters.beta = 5.5f;
    parameters.gamma = 0.1f;
    parameters.emIterations = 2;
    parameters.mpmIterations = 2;
    parameters.numberOfClasses = 3;
    const SegmentationOutcome outcome = SegmentationKernel::segment(
        reinterpret_cast<const unsigned char*>(gray.constData()),
        reinterpret_cast<unsigned char*>(output.data()), size.width(), size.height(), parameters);
    return outcome.finished() ? output : QByteArray();
}

} // namespace

// varnix-segment against every input fixture, in the tool's own process
// below an address-space limit of 1 GiB, which sets a size budget below
// what the bomb decodes to: a file that opens is segmented from the
// expected pixels; any other fails with exit code 1 and one line naming the
// file and the reason, and writes nothing.
class TestSegmentInputs final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(InputFixtures::writeAll(m_dir.path()));
        // Open to the unprivileged run too.
        const QString out = m_dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        QVERIFY(QFile::setPermissions(out, QFileDevice::Permissions(0x7777)));
    }

    void segmentFixture_data() { InputFixtures::addRows(); }

    void segmentFixture()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        QFETCH(QByteArray, gray);
        QFETCH(bool, unprivileged);
#ifdef VARNIX_SANITIZED_BUILD
        // Refused by the size budget of the tool's address-space limit,
        // which a sanitizer build cannot set.
        if (reason.contains(QLatin1String("too large")))
            QSKIP("the tool runs without an address-space limit in a sanitizer build");
#endif
        SegmentTool::Options options;
        options.workingDirectory = m_dir.path();
        options.addressSpace = 1ull << 30;
        options.unprivileged = unprivileged;
        const SegmentTool::Outcome outcome = SegmentTool::run(
            Parameters + QStringList{file, QStringLiteral("--output-dir"), QStringLiteral("out")},
            options);
        const QString output = m_dir.filePath(
            QStringLiteral("out/%1-segmented.tif").arg(QFileInfo(file).completeBaseName()));

        if (!reason.isEmpty()) {
            QCOMPARE(outcome.exitCode, 1);
            const QStringList lines = outcome.errLines();
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines[0].startsWith(QStringLiteral("varnix-segment: %1: ").arg(file))
                         && lines[0].contains(reason),
                     qPrintable(lines[0]));
            QVERIFY(!QFileInfo::exists(output));
            return;
        }
        QVERIFY2(outcome.exitCode == 0, outcome.err.constData());
        QCOMPARE(outcome.errLinesBesidesWarnings(), QStringList());
        const QList<QByteArray> pages = SegmentTool::grayPages(output);
        QVERIFY(!pages.isEmpty());
        QCOMPARE(pages.first(), segmentationOf(gray));
    }
};

QTEST_GUILESS_MAIN(TestSegmentInputs)
#include "tst_segmentinputs.moc"
