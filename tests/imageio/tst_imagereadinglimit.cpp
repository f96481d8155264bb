/*
 * Installs the process's Qt allocation limit once, in initTestCase, and then checks it from both
 * sides: an image past the default must decode, and the limit Qt reports must equal the computed
 * budget.
 */
#include "imageio/ImageReadingLimit.h"
#include "imageio/ImageSizeBudget.h"

#include <QImageReader>
#include <QImageWriter>
#include <QtTest>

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
        // The bottom right pixel is the last of the raster, so it shows that the decode reached
        // the end.
        QCOMPARE(qGray(read.pixel(11999, 11999)), 17);
    }

    // Qt's own limit is the budget that ImageFileReader applies.
    void limitIsTheBudget()
    {
        QCOMPARE(QImageReader::allocationLimit(), ImageSizeBudget::forThisProcess().megabytes());
        // 128 MB is Qt 6's default.
        QVERIFY(QImageReader::allocationLimit() > 128);
    }
};

QTEST_GUILESS_MAIN(TestImageReadingLimit)
#include "tst_imagereadinglimit.moc"
