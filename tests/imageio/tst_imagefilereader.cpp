#include "imageio/GrayImageConversion.h"
#include "imageio/ImageFileReader.h"
#include "support/ForkedChild.h"
#include "support/InputFixtures.h"
#include "support/LibtiffWriter.h"

#include <QBuffer>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A null image gives an empty array, so a refused file compares equal to a row that expects no
// pixels.
QByteArray grayBytes(const QImage& image)
{
    const QSharedPointer<NorvImage> gray = GrayImageConversion::fromLoadedImage(image);
    return gray ? QByteArray(reinterpret_cast<const char*>(gray->getImageBuffer()),
                             qsizetype(gray->getTotalPixels()))
                : QByteArray();
}

// What a reader made of its input, to compare a file with its bytes.
struct Outcome
{
    // Empty when an image was read.
    QString reason;
    QByteArray gray;
};

// A file in memory that counts the bytes read from it.
class CountingBuffer final : public QBuffer
{
public:
    qint64 bytesRead = 0;

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = QBuffer::readData(data, maxSize);
        bytesRead += std::max<qint64>(n, 0);
        return n;
    }
};

Outcome outcomeOf(ImageFileReader& reader)
{
    // The reader is asked for its reason only after read(), and only when that gave no image.
    const QImage image = reader.read();
    return {image.isNull() ? reader.reason() : QString(), grayBytes(image)};
}

// Whatever a case writes to standard error, where libtiff and Qt would put
// their complaints, goes into a file that the case reads back.
class CapturedStandardError final
{
public:
    CapturedStandardError() : m_File(std::tmpfile())
    {
        // Text buffered earlier still belongs to the real standard error and must leave before the
        // switch.
        std::fflush(stderr);
        m_Saved = dup(STDERR_FILENO);
        // Replaces the descriptor itself, so output that bypasses the C stream is caught as well.
        dup2(fileno(m_File), STDERR_FILENO);
    }
    ~CapturedStandardError()
    {
        // Flushes while the descriptor still leads to the file; after the next line the rest would
        // reach the console.
        std::fflush(stderr);
        dup2(m_Saved, STDERR_FILENO);
        close(m_Saved);
        std::fclose(m_File);
    }
    QByteArray text()
    {
        std::fflush(stderr);
        // Descriptor and stream share one file offset. Reading to the end puts it back where
        // further output belongs.
        std::rewind(m_File);
        QByteArray text;
        char buffer[512];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_File)) > 0)
            text.append(buffer, qsizetype(n));
        return text;
    }

private:
    std::FILE* m_File;
    int m_Saved = -1;
};

} // namespace

class TestImageFileReader final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        // When a check fails here, QtTest doesn't run the other tests, which would all lack their
        // files.
        QVERIFY(m_dir.isValid());
        QVERIFY(InputFixtures::writeAll(m_dir.path()));
    }

    void fixtures_data() { InputFixtures::addRows(); }

    // Every case in a child of its own, so that a crash or a hang is a
    // failed row; a file and the same bytes in memory must give the same
    // answer, and nothing may reach the console.
    void fixtures()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        QFETCH(QByteArray, gray);
        QFETCH(bool, unprivileged);
        const QString problem = ForkedChild::check(
            [&]() -> QString {
                // Root may read files whatever their permission bits, so a row about an unreadable
                // file needs ordinary rights. Only the child gives them up.
                if (unprivileged && !ForkedChild::dropRootPrivileges())
                    return QStringLiteral("root's rights could not be dropped");
                CapturedStandardError console;
                ImageFileReader reader(path(file), InputFixtures::budget());
                const Outcome fromFile = outcomeOf(reader);
                // The expected reason is only a part of the real one. Every string contains the
                // empty string, so the second condition is needed to catch a refusal where the
                // file should have opened.
                if (!fromFile.reason.contains(reason)
                    || (reason.isEmpty() != fromFile.reason.isEmpty()))
                    return QStringLiteral("reason \"%1\", expected \"%2\"")
                        .arg(fromFile.reason, reason);
                if (!reason.isEmpty()
                    && reader.errorString() != path(file) + ": " + fromFile.reason)
                    return QStringLiteral("message \"%1\"").arg(reader.errorString());
                if (fromFile.gray != gray)
                    return QStringLiteral("other pixels than expected");
                QFile bytes(path(file));
                // A file that can't be opened has no bytes to compare, so such rows skip the
                // memory half.
                if (bytes.open(QIODevice::ReadOnly)) {
                    QBuffer buffer;
                    // QBuffer accepts new data only while it is closed.
                    buffer.setData(bytes.readAll());
                    buffer.open(QIODevice::ReadOnly);
                    ImageFileReader fromMemory(&buffer, file, InputFixtures::budget());
                    const Outcome outcome = outcomeOf(fromMemory);
                    // Compares reasons, not errorString(), because the two readers were given
                    // different names.
                    if (outcome.reason != fromFile.reason || outcome.gray != fromFile.gray)
                        return QStringLiteral("from memory: \"%1\"").arg(outcome.reason);
                }
                const QByteArray printed = console.text();
                return printed.isEmpty()
                    ? QString()
                    : QStringLiteral("printed \"%1\"").arg(QString::fromLocal8Bit(printed));
            },
            20);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // The command-line tool reads every page; the window the first.
    void pagesOfAStack()
    {
        ImageFileReader reader(path("two pages.tif"), InputFixtures::budget());
        QVERIFY(reader.inspect());
        QCOMPARE(reader.format(), QByteArray("tiff"));
        QCOMPARE(reader.pageCount(), 2);
        QCOMPARE(reader.pageSize(0), InputFixtures::referenceSize());
        QCOMPARE(reader.pageSize(1), QSize(7, 5));
        // The second page is read before the first, so the reader must also be able to go back.
        // Its 7 * 5 = 35 pixels all hold 0x33.
        QCOMPARE(grayBytes(reader.read(1)), QByteArray(35, '\x33'));
        QCOMPARE(grayBytes(reader.read(0)), InputFixtures::referenceGray());
        QVERIFY(reader.read(2).isNull());
        // Pages count from 0 in calls but from 1 in messages, so read(2) complains about page 3.
        QCOMPARE(reader.reason(), QStringLiteral("has no page 3"));
    }

    // Page k of a stack is decoded from its own directory: reading it reads
    // no more than reading the first page, however many pages come before
    // it, so that reading every page of a stack takes a time linear in its
    // pages. Every byte order and BigTIFF, and the 9- to 15-bit gray that
    // is decoded apart from Qt's reader.
    void stackPagesReadFromTheirOwnDirectory_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("bits");
        QTest::newRow("little-endian") << QByteArray("w") << 8;
        QTest::newRow("big-endian") << QByteArray("wb") << 8;
        QTest::newRow("BigTIFF") << QByteArray("w8") << 8;
        QTest::newRow("12-bit gray") << QByteArray("w") << 12;
    }

    void stackPagesReadFromTheirOwnDirectory()
    {
        QFETCH(QByteArray, mode);
        QFETCH(int, bits);
        constexpr int Pages = 200;
        // Page k is 5 x 3 pixels of k + 1 (times 16 at 12 bits: 12-bit
        // samples are packed, two pixels in three bytes).
        const auto sample = [bits](int k) { return bits == 8 ? k + 1 : (k + 1) * 16; };
        QList<LibtiffWriter::Page> pages;
        for (int k = 0; k < Pages; ++k) {
            LibtiffWriter::Page page;
            page.width = 6;
            page.height = 3;
            page.bitsPerSample = quint16(bits);
            QByteArray row;
            for (int x = 0; x < page.width; x += 2) {
                const int v = sample(k);
                if (bits == 8)
                    row.append(char(v)).append(char(v));
                else
                    row.append(char(v >> 4))
                        .append(char(((v & 15) << 4) | (v >> 8)))
                        .append(char(v & 255));
            }
            page.samples = row.repeated(page.height);
            pages.append(page);
        }
        const QString path = m_dir.filePath(
            QStringLiteral("stack-%1.tif").arg(QTest::currentDataTag()));
        QVERIFY(LibtiffWriter::write(path, mode, pages));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        CountingBuffer buffer;
        buffer.setData(file.readAll());
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        ImageFileReader reader(&buffer, path, InputFixtures::budget());
        QVERIFY(reader.inspect());
        QCOMPARE(reader.pageCount(), Pages);

        qint64 firstPageBytes = 0;
        for (const int k : {0, 1, 99, Pages - 1}) {
            buffer.bytesRead = 0;
            const QImage image = reader.read(k);
            QVERIFY2(!image.isNull(), qPrintable(reader.reason()));
            if (k == 0)
                firstPageBytes = buffer.bytesRead;
            QVERIFY2(buffer.bytesRead <= 2 * firstPageBytes,
                     qPrintable(QStringLiteral("page %1 read %2 bytes, the first page %3")
                                    .arg(k + 1)
                                    .arg(buffer.bytesRead)
                                    .arg(firstPageBytes)));
            QCOMPARE(image.size(), QSize(6, 3));
            if (bits == 8) {
                QCOMPARE(grayBytes(image), QByteArray(18, char(sample(k))));
            } else {
                const auto* line = reinterpret_cast<const quint16*>(image.constScanLine(2));
                QCOMPARE(int(line[5]), sample(k));
            }
        }
    }

    // A file exactly at the budget opens; one pixel's worth less refuses it,
    // naming the largest count that would have opened.
    void budgetIsExact_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("bytesPerPixel");
        // The budget charges more than the stored pixel size: 3 bytes for 8-bit gray, 4 for 16-bit
        // and 6 for RGB.
        QTest::newRow("8-bit TIFF") << QStringLiteral("little-endian.tif") << 3;
        QTest::newRow("16-bit TIFF") << QStringLiteral("gray16.tif") << 4;
        QTest::newRow("RGB TIFF") << QStringLiteral("rgb.tif") << 6;
        QTest::newRow("PNG") << QStringLiteral("png renamed.tif") << 3;
    }

    void budgetIsExact()
    {
        QFETCH(QString, file);
        QFETCH(int, bytesPerPixel);
        const QSize size = InputFixtures::referenceSize();
        const quint64 pixels = quint64(size.width()) * quint64(size.height());
        ImageFileReader fits(path(file), ImageSizeBudget(pixels * bytesPerPixel));
        QVERIFY2(fits.inspect(), qPrintable(fits.reason()));
        // With 40 * 24 = 960 pixels at 3 bytes, 2880 opens and 2879 doesn't. 2879 / 3 rounds down
        // to 959, the count the message must name.
        ImageFileReader refused(path(file), ImageSizeBudget(pixels * bytesPerPixel - 1));
        // Calls read() without inspect(), so the limit must hold on that path too.
        QVERIFY(refused.read().isNull());
        QCOMPARE(refused.reason(),
                 QStringLiteral("too large (40 x 24 pixels; this machine allows at most %1 pixels)")
                     .arg(pixels - 1));
    }

    void missingFile()
    {
        ImageFileReader reader(path("missing.tif"));
        QVERIFY(!reader.inspect());
        // The text after the last colon is the system's own message for a missing file.
        QCOMPARE(reader.errorString(),
                 path("missing.tif") + ": cannot be opened: No such file or directory");
    }
};

QTEST_GUILESS_MAIN(TestImageFileReader)
#include "tst_imagefilereader.moc"
