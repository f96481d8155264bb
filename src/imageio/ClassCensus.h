#pragma once

#include "imageio/ClassReportRow.h"
#include "kernel/SegmentationOutcome.h"

#include <QList>

// The report rows of one segmented page: for every class the pixels
// written at its gray value, counted over all pixels and over the pixels
// whose input is not 0, with the class model the run ended with. Every
// pixel of the result carries the gray value of one class (a pixel that no
// sweep labelled is written as the top class), so the counts of a page add
// up to width x height. Each row carries the texts of the run's warnings
// (kernel/ClassWarnings) that concern its class.
class ClassCensus final
{
public:
    ClassCensus() = delete;

    // input and segmented: width x height bytes; outcome: the finished run
    // that made segmented from input with parameters. warnings, when given,
    // gets the text of every warning once, in the order they were found.
    static QList<ClassReportRow> count(const QString& file, int page, const unsigned char* input,
                                       const unsigned char* segmented, int width, int height,
                                       const SegmentationOutcome& outcome,
                                       const SegmentationParameters& parameters,
                                       QStringList* warnings = nullptr);
};
