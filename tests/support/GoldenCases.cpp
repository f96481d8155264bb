/*
 * Turns the table of golden cases into runs that a test can compare. cases() reads paths and
 * numbers from the table, addTestRows() hands them to Qt Test, and load() reads the images of one
 * case through readPgm() and builds its parameters. Failures on the way throw nothing: they leave
 * an empty list, an empty image or a class count of 0, which the row check and
 * GoldenRun::isValid() then catch.
 */
#include "support/GoldenCases.h"

#include <QFile>
#include <QTextStream>
#include <QtTest>

namespace GoldenData {

QString directory()
{
    return QStringLiteral(VARNIX_TEST_DATA_DIR "/golden");
}

QList<GoldenCase> cases()
{
    QList<GoldenCase> result;
    QFile file(directory() + QStringLiteral("/cases.tsv"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return result;
    QTextStream stream(&file);
    stream.readLine(); // column names
    while (!stream.atEnd()) {
        const QStringList fields = stream.readLine().split(QLatin1Char('\t'));
        // A line without exactly nine tab-separated fields, such as a blank one, is dropped
        // without a message.
        if (fields.size() != 9)
            continue;
        const QString dir = directory() + QLatin1Char('/');
        GoldenCase golden;
        golden.name = fields[0];
        golden.inputPath = dir + fields[1];
        // A "-" leaves seedPath empty, which makes load() start from the input's own pixels.
        if (fields[2] != QLatin1String("-"))
            golden.seedPath = dir + fields[2];
        golden.beta = fields[3];
        golden.gamma = fields[4];
        golden.emIterations = fields[5].toInt();
        golden.mpmIterations = fields[6].toInt();
        golden.numberOfClasses = fields[7].toInt();
        golden.expectedPath = dir + fields[8];
        result.append(golden);
    }
    return result;
}

void addTestRows()
{
    QTest::addColumn<GoldenCase>("golden");
    const QList<GoldenCase> all = cases();
    // On failure QVERIFY leaves the function before a row is added, so a table that did not open
    // fails here instead of testing nothing.
    QVERIFY(all.size() >= 10);
    for (const GoldenCase& golden : all)
        QTest::newRow(qPrintable(golden.name)) << golden;
}

PgmImage readPgm(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    // Header: magic, width, height, maximum, each ended by white space; the
    // last one by a single white-space byte before the pixels.
    QList<QByteArray> tokens;
    qsizetype pos = 0;
    while (tokens.size() < 4 && pos < data.size()) {
        while (pos < data.size() && QChar::isSpace(uchar(data[pos])))
            ++pos;
        const qsizetype start = pos;
        while (pos < data.size() && !QChar::isSpace(uchar(data[pos])))
            ++pos;
        tokens.append(data.mid(start, pos - start));
    }
    // With "P5\n4 2\n255\n" the fourth token ends at index 10 and the pixels start at 11. Only one
    // byte is skipped, because a first pixel of value 10 or 32 would itself pass for white space.
    ++pos;
    if (tokens.size() != 4 || tokens[0] != "P5" || tokens[3] != "255")
        return {};
    PgmImage image;
    image.width = tokens[1].toInt();
    image.height = tokens[2].toInt();
    image.pixels = data.mid(pos);
    if (image.pixels.size() != qsizetype(image.width) * image.height)
        return {};
    return image;
}

GoldenRun load(const GoldenCase& golden)
{
    GoldenRun run;
    run.input = readPgm(golden.inputPath);
    run.expected = readPgm(golden.expectedPath);
    run.seed = golden.seedPath.isEmpty() ? run.input.pixels : readPgm(golden.seedPath).pixels;
    bool betaRead = false;
    bool gammaRead = false;
    const float beta = golden.beta.toFloat(&betaRead);
    const float gamma = golden.gamma.toFloat(&gammaRead);
    // A beta or gamma that did not parse is passed on as 0 classes, which isValid() rejects.
    run.parameters = runParameters(beta, gamma, golden.emIterations, golden.mpmIterations,
                                   betaRead && gammaRead ? golden.numberOfClasses : 0);
    return run;
}

} // namespace GoldenData

bool GoldenRun::isValid() const
{
    return input.isValid() && expected.isValid() && seed.size() == input.pixels.size()
        && expected.pixels.size() == input.pixels.size() && parameters.numberOfClasses > 0;
}

SegmentationParameters runParameters(float beta, float gamma, int emIterations, int mpmIterations,
                                     int numberOfClasses)
{
    SegmentationParameters p;
    p.beta = beta;
    p.gamma = gamma;
    p.emIterations = emIterations;
    p.mpmIterations = mpmIterations;
    p.numberOfClasses = numberOfClasses;
    return p;
}
