#include "app/support/WindowFixtures.h"
#include "app/support/WindowTestMain.h"
#include "app/support/WindowUnderTest.h"

#include <QFile>
#include <QtTest>

#include <unistd.h>

namespace {

constexpr int Cycles = 200;
// Memory after the tenth cycle, once every cache has been filled, and after
// the last may differ by this much at most.
constexpr qint64 AllowedGrowth = 4 << 20;

// The resident set of this process, from /proc/self/statm; -1 when it
// cannot be read.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    bool ok = false;
    const qint64 pages = fields.size() > 1 ? fields.at(1).toLongLong(&ok) : 0;
    return ok ? pages * sysconf(_SC_PAGESIZE) : -1;
}

} // namespace

// A long working session in one window: open, segment, save, many times
// over. Nothing may pile up from one cycle to the next.
class TestSoak final : public QObject
{
    Q_OBJECT

private slots:
    void openSegmentSaveCycles()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString inputs[] = {dir.filePath("first.tif"), dir.filePath("second.tif")};
        QVERIFY(WindowFixtures::write(WindowFixtures::twoRegionImage(32, 24), inputs[0]));
        QVERIFY(WindowFixtures::write(WindowFixtures::noisyTwoRegionImage(32, 24), inputs[1]));
        const QString saved = dir.filePath("segmented.tif");

        WindowUnderTest window;
        window.setLoops(1, 2);

        qint64 afterTenth = -1;
        for (int cycle = 1; cycle <= Cycles; ++cycle) {
            window.open(inputs[cycle % 2]);
            QCOMPARE(window.statusText(), QStringLiteral("Input Image Loaded"));
            QVERIFY2(window.segmentAndWait(), qPrintable(QString::number(cycle)));
            // Each opened input is a new document without a file: its save
            // asks for the name.
            window.dialogs->pick(saved);
            QCOMPARE(window.saveSegmentedImage(), 0);
            QVERIFY(!window.isWindowModified());
            if (cycle == 10)
                afterTenth = residentBytes();
        }
        const qint64 afterLast = residentBytes();
        QCOMPARE(window.dialogs->calls.size(), Cycles);
        QCOMPARE(window.dialogs->callsOf(ScriptedDialogs::Kind::SaveFile).size(), Cycles);
        QCOMPARE(WindowFixtures::grayBytes(saved),
                 WindowFixtures::grayBytes(window.segmentedPaneImage()));

        QVERIFY(afterTenth > 0 && afterLast > 0);
        qInfo("resident after cycle 10: %lld KiB, after cycle %d: %lld KiB", afterTenth >> 10,
              Cycles, afterLast >> 10);
#ifdef VARNIX_SANITIZED_BUILD
        // AddressSanitizer's quarantine holds on to freed memory by design;
        // LeakSanitizer looks for leaks in that build instead.
        Q_UNUSED(AllowedGrowth);
#else
        QVERIFY2(afterLast - afterTenth <= AllowedGrowth,
                 qPrintable(QStringLiteral("grew by %1 KiB").arg((afterLast - afterTenth) >> 10)));
#endif
    }
};

VARNIX_WINDOW_TEST_MAIN(TestSoak)
#include "tst_soak.moc"
