/*
 * Tests that TiffStackWriter puts a stack at its name complete or not at all. writeStack drives
 * the usual sequence: construct with the announced total of pixels, add the pages in order,
 * commit, then ask for the error. Failures are provoked for real, by a file-size limit in a forked
 * child, a small mounted file system, a missing folder or a file that is to be kept. Listing the
 * folder, hidden entries included, then tells whether anything was left behind, and successful
 * stacks are read back through ImageFileReader.
 */
#include "imageio/GrayImageConversion.h"
#include "imageio/ImageFileReader.h"
#include "imageio/TiffStackWriter.h"
#include "support/ForkedChild.h"
#include "support/LimitedFolder.h"

#include "support/TestFiles.h"

#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {

// One gray page, a byte per pixel. addPage receives a bare pointer with width and height, so
// pixels must hold width * height bytes.
struct Page
{
    int width;
    int height;
    QByteArray pixels;
};

// Reproducible noise: seed wraps modulo 2^32 and its top byte becomes the pixel, so seed 1 steps
// to 1015568748 and gives a first byte of 60. Different seeds make swapped pages show, and noise
// hardly shrinks under compression, which keeps the sizes in the tests of limited room meaningful.
Page noisyPage(int width, int height, quint32 seed)
{
    Page page{width, height, QByteArray(qsizetype(width) * height, '\0')};
    for (char& byte : page.pixels) {
        seed = seed * 1664525u + 1013904223u;
        byte = char(seed >> 24);
    }
    return page;
}

// Returns a copy of the bytes, because gray goes out of scope on return. A failed conversion gives
// an empty array, which cannot equal a page with pixels.
QByteArray grayOf(const QImage& image)
{
    const QSharedPointer<NorvImage> gray = GrayImageConversion::fromLoadedImage(image);
    return gray ? QByteArray(reinterpret_cast<const char*>(gray->getImageBuffer()),
                             qsizetype(gray->getTotalPixels()))
                : QByteArray();
}

// Every entry of the folder, hidden ones (half-written stacks) included.
QStringList entries(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

bool writeStack(const QString& path, const QList<Page>& pages, quint64 totalPixels, QString* error,
                AtomicFileWriter::Existing existing = AtomicFileWriter::Existing::Replace)
{
    TiffStackWriter writer(path, totalPixels, existing);
    for (const Page& page : pages) {
        if (!writer.addPage(reinterpret_cast<const unsigned char*>(page.pixels.constData()),
                            page.width, page.height))
            break;
    }
    // Reached even after a page has failed: commit must then refuse, and the text read afterwards
    // gives the reason.
    const bool committed = writer.commit();
    *error = writer.errorText();
    return committed;
}

} // namespace

class TestTiffStackWriter final : public QObject
{
    Q_OBJECT

private slots:
    // Pages of their own sizes read back, through the reader both
    // executables use, as the bytes that went in; a large total makes the
    // file a BigTIFF.
    void pagesReadBack_data()
    {
        QTest::addColumn<QList<Page>>("pages");
        QTest::addColumn<quint64>("totalPixels");
        QTest::addColumn<QByteArray>("signature");
        const QList<Page> three{noisyPage(23, 7, 1), noisyPage(1, 1, 2), noisyPage(40, 31, 3)};
        QTest::newRow("three pages")
            << three << quint64(23 * 7 + 1 + 40 * 31) << QByteArray("II*\0", 4);
        QTest::newRow("one page") << QList<Page>{noisyPage(9, 300, 4)} << quint64(9 * 300)
                                  << QByteArray("II*\0", 4);
        // The announced total, not the data, picks the format: 5 * 2^30 is beyond 4 GiB though the
        // pages hold 1402 bytes. The cast keeps the shift from overflowing int. Signature byte 42
        // ('*') marks classic TIFF and 43 ('+') BigTIFF; the length 4 is given because of the zero
        // byte.
        QTest::newRow("beyond 4 GiB") << three << (quint64(5) << 30) << QByteArray("II+\0", 4);
    }

    void pagesReadBack()
    {
        QFETCH(QList<Page>, pages);
        QFETCH(quint64, totalPixels);
        QFETCH(QByteArray, signature);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("stack.tif"));
        // The default Existing::Replace must put the stack in place of this file; the signature
        // check shows that the old text is gone.
        QVERIFY(TestFiles::write(path, "an older file"));
        QString error;
        QVERIFY2(writeStack(path, pages, totalPixels, &error), qPrintable(error));
        QVERIFY(TestFiles::readAll(path).startsWith(signature));

        ImageFileReader reader(path);
        QVERIFY2(reader.inspect(), qPrintable(reader.errorString()));
        QCOMPARE(reader.pageCount(), pages.size());
        for (int k = 0; k < pages.size(); ++k) {
            QCOMPARE(reader.pageSize(k), QSize(pages[k].width, pages[k].height));
            QCOMPARE(grayOf(reader.read(k)), pages[k].pixels);
        }
        QCOMPARE(entries(dir), QStringList{QStringLiteral("stack.tif")});
    }

    // A stack that is given up, or never got a page, leaves nothing behind.
    void uncommittedStackLeavesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("stack.tif"));
        {
            TiffStackWriter writer(path, 100);
            const Page page = noisyPage(10, 10, 5);
            QVERIFY(writer.addPage(reinterpret_cast<const unsigned char*>(page.pixels.constData()),
                                   10, 10));
        }
        QVERIFY(entries(dir).isEmpty());
        // This writer is still alive when the folder is listed, so nothing may be left even before
        // its destructor runs. For the writer above, the end of the block does the clearing.
        TiffStackWriter empty(path, 0);
        QVERIFY(!empty.commit());
        QCOMPARE(empty.errorText(), QStringLiteral("the stack has no page"));
        QVERIFY(entries(dir).isEmpty());
    }

    // A file-size limit cuts the stack short in its first or in its last
    // page: the old file stays, and no half-written file is left.
    void writeCutShortLeavesTheFileAlone_data()
    {
        QTest::addColumn<int>("limit");
        // A page is 64 * 64 = 4096 bytes, so 2000 ends inside the first. The other limit, 12188,
        // lies past the 8192 bytes of two pages and 100 short of three.
        QTest::newRow("in the first page") << 2000;
        QTest::newRow("in the last page") << 3 * 64 * 64 - 100;
    }

    void writeCutShortLeavesTheFileAlone()
    {
        QFETCH(int, limit);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("stack.tif"));
        QVERIFY(TestFiles::write(path, "precious"));
        const QList<Page> pages{noisyPage(64, 64, 6), noisyPage(64, 64, 7), noisyPage(64, 64, 8)};
        // The limit and the ignored signal stay in the child, so the test process can still write.
        // Codes 2, 3 and 4 tell apart a limit that was not set, a stack that was written after all
        // and a failure without a text.
        const int code = ForkedChild::run([&] {
            // By default SIGXFSZ ends the process; when it is ignored, the write fails with an
            // error that the writer can report.
            std::signal(SIGXFSZ, SIG_IGN);
            if (!ForkedChild::limit(RLIMIT_FSIZE, rlim_t(limit)))
                return 2;
            QString error;
            if (writeStack(path, pages, 3 * 64 * 64, &error))
                return 3;
            return error.isEmpty() ? 4 : 0;
        });
        QCOMPARE(code, 0);
        QCOMPARE(TestFiles::readAll(path), QByteArray("precious"));
        QCOMPARE(entries(dir), QStringList{QStringLiteral("stack.tif")});
    }

    // The pages stream into the one temporary that becomes the file: a
    // stack fits a file system that holds it once, but not twice, and one
    // that does not fit fails with the system's reason and leaves nothing.
    // Where unnamed temporaries are not to be had (NFS) as where they are.
    void stackNeedsItsOwnSizeOnly_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<double>("room");
        QTest::addColumn<bool>("fits");
        QTest::newRow("1.5 times its size") << true << 1.5 << true;
        QTest::newRow("1.5 times its size, NFS") << false << 1.5 << true;
        QTest::newRow("half its size") << true << 0.5 << false;
        QTest::newRow("half its size, NFS") << false << 0.5 << false;
    }

    void stackNeedsItsOwnSizeOnly()
    {
        QFETCH(bool, local);
        QFETCH(double, room);
        QFETCH(bool, fits);
        const QList<Page> pages{noisyPage(512, 512, 10), noisyPage(512, 512, 11),
                                noisyPage(512, 512, 12)};
        const qint64 size = 3 * 512 * 512;
        // The stack has 786432 bytes of pixels. Room for 1.5 times that, 1179648 bytes, would not
        // hold a temporary copy beside the final file, which needs 1572864.
        LimitedFolder folder(qint64(double(size) * room));
        if (!folder.isMounted())
            QSKIP("no file system of limited size can be mounted here");
        AtomicFileWriter::useLocalFileSystemFeatures(local);
        QString error;
        const bool written = writeStack(folder.filePath(QStringLiteral("stack.tif")), pages,
                                        quint64(size), &error);
        // Restored before the first check: a failing QCOMPARE returns at once and would leave the
        // setting to the tests that follow.
        AtomicFileWriter::useLocalFileSystemFeatures(true);
        QCOMPARE(written, fits);
        if (fits) {
            QCOMPARE(folder.entries(), QStringList{QStringLiteral("stack.tif")});
            ImageFileReader reader(folder.filePath(QStringLiteral("stack.tif")));
            QVERIFY2(reader.inspect(), qPrintable(reader.errorString()));
            QCOMPARE(reader.pageCount(), pages.size());
        } else {
            QCOMPARE(error, QString::fromLocal8Bit(std::strerror(ENOSPC)));
            QCOMPARE(folder.entries(), QStringList());
        }
    }

    // A stack that is to keep a file at its name leaves it alone, and says
    // so.
    void keptFileStays()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("stack.tif"));
        QVERIFY(TestFiles::write(path, "precious"));
        TiffStackWriter writer(path, 16, AtomicFileWriter::Existing::Keep);
        const Page page = noisyPage(4, 4, 13);
        QVERIFY(
            writer.addPage(reinterpret_cast<const unsigned char*>(page.pixels.constData()), 4, 4));
        // Adding the page succeeds although the name is taken; the refusal comes at commit, and
        // exists() gives its cause.
        QVERIFY(!writer.commit());
        QVERIFY(writer.exists());
        QCOMPARE(TestFiles::readAll(path), QByteArray("precious"));
        QCOMPARE(entries(dir), QStringList{QStringLiteral("stack.tif")});
    }

    void missingFolderIsAnError()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY(!writeStack(dir.filePath(QStringLiteral("no/such/stack.tif")), {noisyPage(4, 4, 9)},
                            16, &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTiffStackWriter)
#include "tst_tiffstackwriter.moc"
