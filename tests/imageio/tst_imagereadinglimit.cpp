#include "ImageReadingLimit.h"

#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>
#include <QtTest>

namespace {

// A baseline 8-bit gray TIFF whose header claims width x height pixels but
// which carries only a few bytes of pixel data.
QByteArray tiffClaiming(quint32 width, quint32 height)
{
    struct Entry
    {
        quint16 tag;
        quint16 type; // 3 SHORT, 4 LONG
        quint32 value;
    };
    const quint32 pixelData = 8 + 2 + 9 * 12 + 4;
    const Entry entries[] = {
        {256, 4, width},     {257, 4, height}, {258, 3, 8}, {259, 3, 1},  {262, 3, 1},
        {273, 4, pixelData}, {277, 3, 1},      {278, 4, height}, {279, 4, 16},
    };
    QByteArray file("II", 2);
    auto append16 = [&file](quint16 v) {
        const quint16 le = qToLittleEndian(v);
        file.append(reinterpret_cast<const char*>(&le), 2);
    };
    auto append32 = [&file](quint32 v) {
        const quint32 le = qToLittleEndian(v);
        file.append(reinterpret_cast<const char*>(&le), 4);
    };
    append16(42);
    append32(8);
    append16(quint16(std::size(entries)));
    for (const Entry& entry : entries) {
        append16(entry.tag);
        append16(entry.type);
        append32(1);
        if (entry.type == 3) {
            append16(quint16(entry.value));
            append16(0);
        } else {
            append32(entry.value);
        }
    }
    append32(0);
    file.append(16, '\x55');
    return file;
}

} // namespace

class TestImageReadingLimit final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        ImageReadingLimit::install();
    }

    // A 12000 x 12000 8-bit micrograph is 137 MB, beyond Qt's default.
    void largeMicrographOpens()
    {
        const QString path = m_dir.filePath(QStringLiteral("large.tif"));
        {
            QImage large(12000, 12000, QImage::Format_Grayscale8);
            large.fill(17);
            QImageWriter writer(path);
            writer.setCompression(1);
            QVERIFY2(writer.write(large), qPrintable(writer.errorString()));
        }
        const QImage read(path);
        QCOMPARE(read.size(), QSize(12000, 12000));
        QCOMPARE(qGray(read.pixel(11999, 11999)), 17);
    }

    // The reader refuses from the header alone; the warning says it was the
    // limit, not a failed allocation.
    void absurdHeaderIsRefused_data()
    {
        QTest::addColumn<quint32>("width");
        QTest::addColumn<quint32>("height");
        QTest::newRow("1.6 GB") << 40000u << 40000u;
        QTest::newRow("10 GB") << 100000u << 100000u;
    }

    void absurdHeaderIsRefused()
    {
        QFETCH(quint32, width);
        QFETCH(quint32, height);
        const QString path = m_dir.filePath(QStringLiteral("absurd.tif"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(tiffClaiming(width, height));
        file.close();

        QImageReader probe(path);
        QCOMPARE(probe.size(), QSize(int(width), int(height)));
        QTest::ignoreMessage(QtWarningMsg,
                             "QImageIOHandler: Rejecting image as it exceeds the current "
                             "allocation limit of 1024 megabytes");
        QImageReader reader(path);
        QVERIFY(reader.read().isNull());
    }
};

QTEST_GUILESS_MAIN(TestImageReadingLimit)
#include "tst_imagereadinglimit.moc"
