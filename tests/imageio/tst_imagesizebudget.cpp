#include "imageio/ImageSizeBudget.h"
#include "support/ForkedChild.h"

#include <QtTest>

#include <climits>
#include <sys/resource.h>
#include <unistd.h>

class TestImageSizeBudget final : public QObject
{
    Q_OBJECT

private slots:
    void bytesPerPixel_data()
    {
        QTest::addColumn<int>("decodedBits");
        QTest::addColumn<quint64>("bytes");
        // The decoded image, then the input and the seed gray images.
        QTest::newRow("1-bit") << 1 << quint64(3);
        QTest::newRow("8-bit gray") << 8 << quint64(3);
        QTest::newRow("16-bit gray") << 16 << quint64(4);
        QTest::newRow("24-bit colour") << 24 << quint64(5);
        QTest::newRow("32-bit colour") << 32 << quint64(6);
        QTest::newRow("64-bit colour") << 64 << quint64(10);
    }

    void bytesPerPixel()
    {
        QFETCH(int, decodedBits);
        QFETCH(quint64, bytes);
        QCOMPARE(ImageSizeBudget::openingBytesPerPixel(decodedBits), bytes);
        QCOMPARE(ImageSizeBudget(bytes * 1000).maxPixelsForOpening(decodedBits), quint64(1000));
    }

    // The engine's 2L + 2 bytes and the two images.
    void runNeedsGrowWithTheClasses()
    {
        QCOMPARE(ImageSizeBudget::runBytesPerPixel(2), quint64(8));
        QCOMPARE(ImageSizeBudget::runBytesPerPixel(99), quint64(202));
        const ImageSizeBudget budget(202ull * 1000 * 1000);
        QVERIFY(budget.allowsRun(1000, 1000, 99));
        QVERIFY(!budget.allowsRun(1000, 1001, 99));
        QVERIFY(budget.allowsRun(5000, 5000, 2));
    }

    // A stack opened in the window holds its input and its result; while it
    // runs a third volume besides, and the tables of one page, or of every
    // voxel when it runs as one volume. Counts that overflow are refused.
    void stackNeeds_data()
    {
        QTest::addColumn<quint64>("width");
        QTest::addColumn<quint64>("pages");
        QTest::addColumn<bool>("volume");
        QTest::addColumn<quint64>("opening");
        QTest::addColumn<quint64>("running");
        QTest::newRow("page by page") << quint64(100) << quint64(10) << false << quint64(200000)
                                      << quint64(3 * 100000 + 8 * 10000);
        QTest::newRow("one volume") << quint64(100) << quint64(10) << true << quint64(200000)
                                    << quint64(3 * 100000 + 10 * 100000);
        QTest::newRow("beyond 64 bits")
            << quint64(INT_MAX) << quint64(INT_MAX) << true << ~0ull << ~0ull;
    }

    void stackNeeds()
    {
        QFETCH(quint64, width);
        QFETCH(quint64, pages);
        QFETCH(bool, volume);
        QFETCH(quint64, opening);
        QFETCH(quint64, running);
        const quint64 height = width;
        QCOMPARE(ImageSizeBudget::stackOpeningBytes(width, height, pages), opening);
        QCOMPARE(ImageSizeBudget::stackRunBytes(width, height, pages, 3, volume), running);
        if (running == ~0ull) {
            QVERIFY(!ImageSizeBudget(~0ull - 1).allowsStackRun(width, height, pages, 3, volume));
            return;
        }
        QVERIFY(ImageSizeBudget(opening).allowsStack(width, height, pages));
        QVERIFY(!ImageSizeBudget(opening - 1).allowsStack(width, height, pages));
        QVERIFY(ImageSizeBudget(running).allowsStackRun(width, height, pages, 3, volume));
        const ImageSizeBudget tight(running - 1);
        QVERIFY(!tight.allowsStackRun(width, height, pages, 3, volume));
        QCOMPARE(tight.stackRunTooLargeReason(width, height, pages, 3, volume),
                 QStringLiteral("too large to segment %1 with 3 classes (100 x 100 pixels x 10 "
                                "pages need %2 MB; this machine allows %3 MB)")
                     .arg(volume ? QStringLiteral("as one volume") : QStringLiteral("page by page"))
                     .arg(volume ? 2 : 1)
                     .arg(volume ? 1 : 0));
    }

    // A volume's run holds all its pages at once: the engine's 2L + 4
    // bytes a voxel and the two volumes, so what fits page by page may not
    // fit as one volume; a product that would overflow cannot slip through.
    void volumeRunNeedsGrowWithTheVoxels_data()
    {
        QTest::addColumn<quint64>("width");
        QTest::addColumn<quint64>("height");
        QTest::addColumn<quint64>("depth");
        QTest::addColumn<bool>("allowed");
        // 3 classes: 12 bytes a voxel; the budget holds 1000 x 1000 x 10.
        QTest::newRow("at the budget") << quint64(1000) << quint64(1000) << quint64(10) << true;
        QTest::newRow("a page more") << quint64(1000) << quint64(1000) << quint64(11) << false;
        QTest::newRow("empty pages") << quint64(0) << quint64(1000) << quint64(1u << 30) << true;
        QTest::newRow("deep, small pages") << quint64(1) << quint64(1) << quint64(10000000) << true;
        QTest::newRow("overflowing depth")
            << quint64(1000) << quint64(1000) << quint64(1ull << 50) << false;
        QTest::newRow("depth past an int")
            << quint64(1) << quint64(1) << quint64(INT_MAX) + 1 << false;
    }

    void volumeRunNeedsGrowWithTheVoxels()
    {
        QFETCH(quint64, width);
        QFETCH(quint64, height);
        QFETCH(quint64, depth);
        QFETCH(bool, allowed);
        QCOMPARE(ImageSizeBudget::runBytesPerVoxel(3), quint64(12));
        const ImageSizeBudget budget(12ull * 1000 * 1000 * 10);
        QCOMPARE(budget.maxVoxelsForRun(3), quint64(10000000));
        QCOMPARE(budget.allowsVolumeRun(width, height, depth, 3), allowed);
        if (!allowed && depth == 11)
            QCOMPARE(budget.volumeTooLargeReason(width, height, depth, 3),
                     QStringLiteral("too large to segment as a volume with 3 classes (1000 x "
                                    "1000 x 11 voxels; this machine allows at most 10000000 "
                                    "voxels with 3 classes)"));
    }

    // A side QImage cannot hold is refused however much memory there is,
    // and a product that would overflow cannot slip through.
    void sidesStayAddressable()
    {
        const ImageSizeBudget vast(~0ull);
        QVERIFY(vast.allowsOpening(quint64(INT_MAX), 1, 8));
        QVERIFY(!vast.allowsOpening(quint64(INT_MAX) + 1, 1, 8));
        QVERIFY(!vast.allowsOpening(1, quint64(INT_MAX) + 1, 8));
        QVERIFY(!ImageSizeBudget(1ull << 40).allowsOpening(quint64(INT_MAX), quint64(INT_MAX), 8));
    }

    void megabytesForQt()
    {
        QCOMPARE(ImageSizeBudget(3ull << 30).megabytes(), 3072);
        // 0 would tell Qt there is no limit at all.
        QCOMPARE(ImageSizeBudget(1000).megabytes(), 1);
        QCOMPARE(ImageSizeBudget(~0ull).megabytes(), INT_MAX);
    }

    // Half of physical memory on an unlimited process.
    void thisMachine()
    {
        rlimit bounds{};
        if (getrlimit(RLIMIT_AS, &bounds) != 0 || bounds.rlim_cur != RLIM_INFINITY)
            QSKIP("this process runs under an address-space limit");
        const quint64 physical = quint64(sysconf(_SC_PHYS_PAGES)) * quint64(sysconf(_SC_PAGESIZE));
        QCOMPARE(ImageSizeBudget::usableMemory(), physical);
        QCOMPARE(ImageSizeBudget::forThisProcess().bytes(), physical / 2);
        qInfo("budget on this machine: %llu MB, %llu pixels of 8-bit gray",
              ImageSizeBudget::forThisProcess().bytes() >> 20,
              ImageSizeBudget::forThisProcess().maxPixelsForOpening(8));
    }

    // Under an address-space limit the room left below it counts, read
    // again for every image.
    void addressSpaceLimitCounts()
    {
        const QString problem = ForkedChild::check([] {
            const quint64 room = 512ull << 20;
            if (!ForkedChild::limit(RLIMIT_AS, ForkedChild::addressSpaceSize() + room))
                return QStringLiteral("no limit");
            const quint64 budget = ImageSizeBudget::forThisProcess().bytes();
            if (budget > room / 2 || budget < room / 2 - (64ull << 20))
                return QStringLiteral("budget %1 MB").arg(budget >> 20);
            return QString();
        });
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

QTEST_GUILESS_MAIN(TestImageSizeBudget)
#include "tst_imagesizebudget.moc"
