#include "batch/BatchObserver.h"
#include "batch/SegmentationBatch.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QtTest>

namespace {

// Bright squares on a dark ground: particles of class 1 for the table.
QImage squares(int side, int offset)
{
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(40);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if ((x + offset) % 12 < 5 && (y + offset) % 12 < 5)
                image.scanLine(y)[x] = 200;
        }
    }
    return image;
}

// The first field of each line after the header: the file the row names.
QStringList filesNamedIn(const QString& csv)
{
    QFile file(csv);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("unreadable")};
    QStringList files;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype l = 1; l < lines.size(); ++l) {
        if (!lines[l].isEmpty())
            files << QString::fromUtf8(lines[l].left(lines[l].indexOf(',')));
    }
    files.removeDuplicates();
    return files;
}

// Stands a folder in the way of blocked while the first file's rows are
// added, so that that rewrite fails, and takes it away before the second
// file's; counts what each table's failures were told.
class BlockingObserver final : public BatchObserver
{
public:
    explicit BlockingObserver(const QString& blocked) : m_Blocked(blocked) { }

    void fileFinished(qsizetype index, const BatchPlan::Entry&, const SegmentationJob::Result&,
                      double) override
    {
        if (index == 0)
            QDir().mkdir(m_Blocked);
        else
            QDir().rmdir(m_Blocked);
    }
    void reportFailed(const QString& reason) override { reportReasons << reason; }
    void objectsFailed(const QString& reason) override { objectsReasons << reason; }

    QStringList reportReasons;
    QStringList objectsReasons;

private:
    const QString m_Blocked;
};

} // namespace

// The report and the particle table of a batch, kept current side by side:
// a failed rewrite of one is told as that table's, once, leaves the other
// alone, and the next file's rewrite puts every finished file back in it.
class TestSegmentationBatch final : public QObject
{
    Q_OBJECT

private slots:
    void tableFailuresAreToldApart_data()
    {
        QTest::addColumn<bool>("blockReport");
        QTest::newRow("the report") << true;
        QTest::newRow("the particle table") << false;
    }

    void tableFailuresAreToldApart()
    {
        QFETCH(bool, blockReport);
        QTemporaryDir dir;
        QStringList inputs;
        for (int i = 0; i < 2; ++i) {
            inputs << dir.filePath(QStringLiteral("in%1.png").arg(i));
            QVERIFY(squares(48, i).save(inputs.last()));
        }
        BatchRequest request;
        request.inputs = inputs;
        request.outputFolder = dir.filePath(QStringLiteral("out"));
        request.overwriteOption = QStringLiteral("--overwrite");
        request.reportPath = dir.filePath(QStringLiteral("report.csv"));
        request.objectsPath = dir.filePath(QStringLiteral("objects.csv"));
        request.minimumSize = 2;
        request.parameters.threads = 1;
        SegmentationBatch batch(request);
        QString file;
        QString reason;
        QVERIFY2(batch.prepareDestinations(&file, &reason), qPrintable(reason));

        BlockingObserver observer(blockReport ? request.reportPath : request.objectsPath);
        const BatchRunner::Totals totals = batch.run(observer, nullptr);
        QCOMPARE(totals.done, 2);
        QCOMPARE(observer.reportReasons.size(), blockReport ? 1 : 0);
        QCOMPARE(observer.objectsReasons.size(), blockReport ? 0 : 1);
        QString error;
        QVERIFY2(batch.finishReport(&error), qPrintable(error));
        QVERIFY2(batch.finishObjects(&error), qPrintable(error));
        QCOMPARE(filesNamedIn(request.reportPath), inputs);
        QCOMPARE(filesNamedIn(request.objectsPath), inputs);
    }

    void aSecondRunKeepsTheRowsOfTheResultsItKeeps_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("CSV") << QStringLiteral(".csv");
        QTest::newRow("JSON") << QStringLiteral(".json");
    }

    // Run again into the same folder, the batch keeps the results it finds
    // and segments the one that is missing: its tables are those of the
    // first run, byte for byte, not tables of the missing file alone.
    void aSecondRunKeepsTheRowsOfTheResultsItKeeps()
    {
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        BatchRequest request;
        for (int i = 0; i < 3; ++i) {
            request.inputs << dir.filePath(QStringLiteral("in%1.png").arg(i));
            QVERIFY(squares(48, i).save(request.inputs.last()));
        }
        request.outputFolder = dir.filePath(QStringLiteral("out"));
        request.overwriteOption = QStringLiteral("--overwrite");
        request.reportPath = dir.filePath(QStringLiteral("report") + suffix);
        request.objectsPath = dir.filePath(QStringLiteral("objects") + suffix);
        request.parameters.threads = 1;
        const auto runOnce = [&request](int done) {
            SegmentationBatch batch(request);
            QString file;
            QString reason;
            QVERIFY2(batch.prepareDestinations(&file, &reason), qPrintable(reason));
            BatchObserver observer;
            QCOMPARE(batch.run(observer, nullptr).done, done);
            QString error;
            QVERIFY2(batch.finishReport(&error), qPrintable(error));
            QVERIFY2(batch.finishObjects(&error), qPrintable(error));
        };
        const auto bytes = [](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        runOnce(3);
        const QByteArray report = bytes(request.reportPath);
        const QByteArray objects = bytes(request.objectsPath);
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("out/in1-segmented.png"))));

        runOnce(1);
        QCOMPARE(bytes(request.reportPath), report);
        QCOMPARE(bytes(request.objectsPath), objects);
    }

    // A table of other columns at the report's name is no source of rows.
    void aTableOfOtherColumnsLendsNoRows()
    {
        QTemporaryDir dir;
        BatchRequest request;
        request.inputs << dir.filePath(QStringLiteral("in.png"));
        QVERIFY(squares(48, 0).save(request.inputs.last()));
        request.outputFolder = dir.filePath(QStringLiteral("out"));
        request.overwriteOption = QStringLiteral("--overwrite");
        request.reportPath = dir.filePath(QStringLiteral("report.csv"));
        request.parameters.threads = 1;
        QVERIFY(QDir().mkpath(request.outputFolder));
        QFile result(dir.filePath(QStringLiteral("out/in-segmented.png")));
        QVERIFY(result.open(QIODevice::WriteOnly));
        result.close();
        QFile other(request.reportPath);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write(QByteArray("file,page\n") + request.inputs.first().toUtf8() + ",1\n");
        other.close();

        SegmentationBatch batch(request);
        BatchObserver observer;
        QCOMPARE(batch.run(observer, nullptr).done, 0);
        QString error;
        QVERIFY2(batch.finishReport(&error), qPrintable(error));
        QCOMPARE(filesNamedIn(request.reportPath), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSegmentationBatch)
#include "tst_segmentationbatch.moc"
