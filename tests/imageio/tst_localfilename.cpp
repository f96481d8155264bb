#include "imageio/ImageFileReader.h"
#include "imageio/LocalFileName.h"

#include <QImage>
#include <QScopeGuard>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

// File names whose bytes are not UTF-8 survive the trip into a QString and
// back, and open.
class TestLocalFileName final : public QObject
{
    Q_OBJECT

private slots:
    // Every byte comes back; valid UTF-8 reads as Qt reads it, and a
    // readable name shows each other byte as U+FFFD.
    void bytesSurviveTheRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("readable");
        QTest::newRow("ASCII") << QByteArray("cells.tif") << QStringLiteral("cells.tif");
        QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9 \xf0\x9f\x94\xac.tif")
                               << QStringLiteral("caf\u00e9 \U0001F52C.tif");
        QTest::newRow("Latin-1") << QByteArray("caf\xe9.tif") << QStringLiteral("caf\ufffd.tif");
        QTest::newRow("cut sequence") << QByteArray("a\xc3") << QStringLiteral("a\ufffd");
        QTest::newRow("overlong slash")
            << QByteArray("a\xc0\xaf") << QStringLiteral("a\ufffd\ufffd");
        QTest::newRow("encoded surrogate")
            << QByteArray("\xed\xb2\x80") << QStringLiteral("\ufffd\ufffd\ufffd");
        QTest::newRow("beyond U+10FFFF")
            << QByteArray("\xf4\x90\x80\x80") << QStringLiteral("\ufffd\ufffd\ufffd\ufffd");
        QTest::newRow("every high byte") << [] {
            QByteArray all;
            for (int b = 0x80; b <= 0xff; ++b)
                all += char(b);
            return all;
        }() << QString(128, QChar::ReplacementCharacter);
    }

    void bytesSurviveTheRoundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, readable);
        const QString name = LocalFileName::decode(bytes);
        QCOMPARE(LocalFileName::encode(name), bytes);
        QCOMPARE(LocalFileName::readable(name), readable);
        if (QString::fromUtf8(bytes).toUtf8() == bytes)
            QCOMPARE(name, QString::fromUtf8(bytes));
    }

    // A file of such a name opens through its decoded name; Qt's own
    // decoding of it names no file.
    void fileOfLatin1NameOpens()
    {
        QTemporaryDir dir;
        const QByteArray bytes = QFile::encodeName(dir.path()) + "/caf\xe9.png";
        QImage image(5, 3, QImage::Format_Grayscale8);
        image.fill(77);
        const int descriptor = open(bytes.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(descriptor >= 0);
        // QTemporaryDir meets the name as Qt decodes it and could not
        // remove the file.
        const auto removed = qScopeGuard([&] { unlink(bytes.constData()); });
        QFile file;
        QVERIFY(file.open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        QVERIFY(image.save(&file, "png"));
        file.close();

        ImageFileReader reader(LocalFileName::decode(bytes));
        QVERIFY2(reader.inspect(), qPrintable(reader.errorString()));
        QCOMPARE(reader.read().size(), QSize(5, 3));
        ImageFileReader lossy(QFile::decodeName(bytes));
        QVERIFY(!lossy.inspect());
    }
};

QTEST_GUILESS_MAIN(TestLocalFileName)
#include "tst_localfilename.moc"
