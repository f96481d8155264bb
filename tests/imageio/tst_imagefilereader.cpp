/*
 * Reads a folder of prepared files through ImageFileReader and checks the pixels, or the reason
 * given for a refusal. initTestCase writes the files once, and the later tests find them by name
 * in the shared temporary folder. The fixture test runs each row in a forked child whose function
 * returns a description of the first problem, or an empty string for success. The other tests
 * cover page access, the exact edge of the size budget and a file that doesn't exist.
 */
#include "imageio/GrayImageConversion.h"
#include "imageio/ImageFileReader.h"
#include "support/ForkedChild.h"
#include "support/InputFixtures.h"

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
