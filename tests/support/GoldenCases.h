#pragma once

#include "kernel/SegmentationParameters.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

// The reference segmentations of tests/data/golden (see its README): one
// run each, with its input, its initial output buffer and the exact result.
struct GoldenCase
{
    QString name;
    QString inputPath;
    QString seedPath; // empty: a gray copy of the input
    QString expectedPath;
    QString beta; // as typed, parsed with QString::toFloat
    QString gamma;
    int emIterations = 0;
    int mpmIterations = 0;
    int numberOfClasses = 0;
};

// A binary 8-bit PGM (P5) file's size and pixels.
struct PgmImage
{
    int width = 0;
    int height = 0;
    QByteArray pixels;

    bool isValid() const { return width > 0 && height > 0; }
};

// The five parameters of a run, as the window shows them, the threads left
// at their default.
SegmentationParameters runParameters(float beta, float gamma, int emIterations, int mpmIterations,
                                     int numberOfClasses);

// A golden case read: its images and the parameters of its run.
struct GoldenRun
{
    PgmImage input;
    QByteArray seed; // the initial output buffer
    PgmImage expected;
    SegmentationParameters parameters; // threads left at their default

    // Every image read, of one size, and every number parsed.
    bool isValid() const;
    const unsigned char* inputBytes() const
    {
        return reinterpret_cast<const unsigned char*>(input.pixels.constData());
    }
};

namespace GoldenData {

QString directory();
QList<GoldenCase> cases();
// For a Qt Test _data() function: the column "golden" and one row per case.
void addTestRows();
// An invalid image when the file cannot be read as a P5 PGM with maximum 255.
PgmImage readPgm(const QString& path);
// The images and the run of golden.
GoldenRun load(const GoldenCase& golden);

} // namespace GoldenData

Q_DECLARE_METATYPE(GoldenCase)
