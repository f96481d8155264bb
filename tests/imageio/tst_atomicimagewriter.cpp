/*
 * Writes gray and colour images through AtomicImageWriter and checks both the result it reports
 * and what is left in the folder. A good write has to replace an old file with one that reads back
 * to the same pixels, and a failed or refused one has to leave the old bytes alone. The tests work
 * in temporary folders, where the list of files shows whether a stray one was left behind. The
 * write that is cut short runs in a forked child, because its file-size limit would otherwise hold
 * for the whole test process.
 */
#include "imageio/AtomicImageWriter.h"
#include "imageio/GrayImageConversion.h"
#include "support/ForkedChild.h"

#include "support/TestFiles.h"

#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Noise, so that no format can compress it much.
QImage noisyGrayImage(int width, int height)
{
    NorvImage gray;
    unsigned char* buffer = gray.allocateImageBuffer(width, height, true);
    // The fixed seed gives the same pixels on each call with the same size, so tests can compare
    // bytes. The product wraps modulo 2^32, and the top byte is used because the low bits of such
    // a generator repeat after short periods. The first step gives 1178692198, whose top byte is
    // 70.
    quint32 state = 99;
    for (int i = 0; i < width * height; ++i) {
        state = state * 1664525u + 1013904223u;
        buffer[i] = static_cast<unsigned char>(state >> 24);
    }
    return GrayImageConversion::toDisplayImage(gray);
}

} // namespace

class TestAtomicImageWriter final : public QObject
{
    Q_OBJECT

private slots:
    void writesGrayImagesThatReadBack_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("tif") << QStringLiteral("tif");
        QTest::newRow("tiff") << QStringLiteral("tiff");
        QTest::newRow("pgm") << QStringLiteral("pgm");
        QTest::newRow("png") << QStringLiteral("png");
    }

    void writesGrayImagesThatReadBack()
    {
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("segmented.") + suffix);
        QVERIFY(TestFiles::write(path, "an older file"));

        const QImage image = noisyGrayImage(61, 35);
        const AtomicImageWriter::Result result = AtomicImageWriter::write(image, path);
        QVERIFY2(result.ok, qPrintable(result.errorText));
        QVERIFY(result.errorText.isEmpty());

        QImage back(path);
        QVERIFY(!back.isNull());
        QVERIFY(back.isGrayscale());
        QVERIFY(back.depth() <= 8);
        // Both images go through the same conversion, since QImage pads each row to a multiple of
        // four bytes: a row of 61 gray pixels takes 64. Compared raw, the padding would count as
        // pixels.
        const QSharedPointer<NorvImage> written = GrayImageConversion::fromLoadedImage(back);
        const QSharedPointer<NorvImage> original = GrayImageConversion::fromLoadedImage(image);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(written->getImageBuffer()), 61 * 35),
                 QByteArray(reinterpret_cast<const char*>(original->getImageBuffer()), 61 * 35));
        // One file means that the write replaced the old one and left no other beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    }

    // The resolution an image carries comes from the screen of the process
    // that made it (96 dpi in the window, 100 in varnix-segment): the file
    // must not depend on it, so that both give the same bytes. A gray TIFF
    // goes through libtiff alone; a colour one is encoded by Qt first, and
    // its first directory stays in the file.
    void bytesDoNotDependOnTheProcess_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("pixelSize");
        QTest::addColumn<bool>("colour");
        QTest::newRow("tif") << QStringLiteral("tif") << false << false;
        QTest::newRow("tif with a pixel size") << QStringLiteral("tif") << true << false;
        QTest::newRow("colour tif") << QStringLiteral("tif") << false << true;
        QTest::newRow("colour tif with a pixel size") << QStringLiteral("tif") << true << true;
        QTest::newRow("png") << QStringLiteral("png") << false << false;
        QTest::newRow("colour png") << QStringLiteral("png") << false << true;
        QTest::newRow("bmp") << QStringLiteral("bmp") << false << false;
    }

    void bytesDoNotDependOnTheProcess()
    {
        QFETCH(QString, suffix);
        QFETCH(bool, pixelSize);
        QFETCH(bool, colour);
        QTemporaryDir dir;
        const PixelSize size = pixelSize ? PixelSize::fromTiff(4, 4, 3, QString()) : PixelSize();
        QList<QByteArray> written;
        // These are about 96, 100 and 300 dpi: 3780 dots per metre times 0.0254 gives 96.01.
        for (const int dotsPerMeter : {3780, 3937, 11811}) {
            QImage image = noisyGrayImage(13, 7);
            if (colour)
                image = image.convertToFormat(QImage::Format_RGB32);
            image.setDotsPerMeterX(dotsPerMeter);
            image.setDotsPerMeterY(dotsPerMeter);
            const QString path = dir.filePath(
                QStringLiteral("%1.%2").arg(dotsPerMeter).arg(suffix));
            QVERIFY(AtomicImageWriter::write(image, path, size).ok);
            written << TestFiles::readAll(path);
        }
        // Three empty files would also be equal, so the baseline must have content.
        QVERIFY(!written.first().isEmpty());
        QCOMPARE(written[1], written[0]);
        QCOMPARE(written[2], written[0]);
    }

    void refusedWritesLeaveTheFileAlone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unknown suffix") << QStringLiteral("segmented.xyz")
                                        << QStringLiteral("unsupported image format \"xyz\"");
        QTest::newRow("no suffix") << QStringLiteral("segmented")
                                   << QStringLiteral("the file name has no image format suffix");
    }

    // The target exists beforehand, so a writer that truncated it before looking at the suffix
    // would be caught by the check of the contents.
    void refusedWritesLeaveTheFileAlone()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QVERIFY(TestFiles::write(path, "precious"));
        const AtomicImageWriter::Result result = AtomicImageWriter::write(noisyGrayImage(8, 8),
                                                                          path);
        QVERIFY(!result.ok);
        QCOMPARE(result.errorText, reason);
        QCOMPARE(TestFiles::readAll(path), QByteArray("precious"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    }

    // An image that is to keep a file at its name leaves it alone and says
    // so; a free name is written.
    void keptFileStays_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("free name") << false;
        QTest::newRow("existing file") << true;
    }

    void keptFileStays()
    {
        QFETCH(bool, existing);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("segmented.png"));
        if (existing)
            QVERIFY(TestFiles::write(path, "precious"));
        const AtomicImageWriter::Result result = AtomicImageWriter::write(
            noisyGrayImage(8, 8), path, PixelSize(), AtomicFileWriter::Existing::Keep);
        // The two flags are opposites here: a kept file counts as not written, and exists gives
        // the cause.
        QCOMPARE(result.ok, !existing);
        QCOMPARE(result.exists, existing);
        if (existing)
            QCOMPARE(TestFiles::readAll(path), QByteArray("precious"));
        else
            QCOMPARE(QImage(path).size(), QSize(8, 8));
        // Hidden files are listed too, so a temporary file with a leading dot would also show up.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(path).fileName()});
    }

    void missingFolderIsAnError()
    {
        QTemporaryDir dir;
        const AtomicImageWriter::Result result = AtomicImageWriter::write(
            noisyGrayImage(8, 8), dir.filePath(QStringLiteral("no/such/folder/out.tif")));
        // Only the presence of an error text is checked, not its wording.
        QVERIFY(!result.ok);
        QVERIFY(!result.errorText.isEmpty());
    }

    // The file-size limit cuts every format's write short; the old file must
    // survive and no temporary file may stay behind. Encoded straight into
    // the file, or (a TIFF that states its pixel size) in memory first.
    void writeCutShortLeavesTheFileAlone_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("pixelSize");
        QTest::newRow("tif") << QStringLiteral("tif") << false;
        QTest::newRow("tif with a pixel size") << QStringLiteral("tif") << true;
        QTest::newRow("pgm") << QStringLiteral("pgm") << false;
        QTest::newRow("png") << QStringLiteral("png") << false;
    }

    void writeCutShortLeavesTheFileAlone()
    {
        QFETCH(QString, suffix);
        QFETCH(bool, pixelSize);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("segmented.") + suffix);
        QVERIFY(TestFiles::write(path, "precious"));
        // 300 x 200 pixels are 60000 bytes of noise, far above the limit of 4096 bytes set below,
        // so compression cannot make the image fit.
        const QImage image = noisyGrayImage(300, 200);
        const PixelSize size = pixelSize ? PixelSize::fromTiff(2000.0f, 2000.0f, 3, QString())
                                         : PixelSize();
        // Guards the test data: if the size came out unknown, the row with a pixel size would
        // silently repeat the plain tif case.
        QCOMPARE(size.isKnown(), pixelSize);

        // The limit applies to a whole process and so is set in a child, while the parent examines
        // the folder afterwards. The code names the outcome: 2 when the limit could not be set, 3
        // when the write claimed success, 4 when it failed without a text and 0 when it failed as
        // expected.
        const int code = ForkedChild::run([&] {
            // By default SIGXFSZ ends the process; when it is ignored, the system's write call
            // fails with EFBIG instead, and the child lives on to check the result.
            std::signal(SIGXFSZ, SIG_IGN);
            if (!ForkedChild::limit(RLIMIT_FSIZE, 4096))
                return 2;
            const AtomicImageWriter::Result result = AtomicImageWriter::write(image, path, size);
            if (result.ok)
                return 3;
            return result.errorText.isEmpty() ? 4 : 0;
        });
        QCOMPARE(code, 0);
        QCOMPARE(TestFiles::readAll(path), QByteArray("precious"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
    }
};

QTEST_GUILESS_MAIN(TestAtomicImageWriter)
#include "tst_atomicimagewriter.moc"
