#pragma once

#include "kernel/RangeMapping.h"
#include "kernel/SegmentationOutcome.h"
#include "report/ClassReportRow.h"
#include "report/PixelCalibration.h"

#include <string>
#include <vector>

// The report rows of one segmented page: for every class the pixels
// written at its gray value, counted over all pixels and over the pixels
// whose input is not 0, with the class model the run ended with. Every
// pixel of the result carries the gray value of one class (a pixel that no
// sweep labelled is written as the top class), so the counts of a page add
// up to width x height. The class model also comes back in the input's own
// values through the mapping the page was converted with (NaN for a class
// without a model, ClassReportRow::hasModel), and the pixel counts as
// areas through the input's pixel size.
// Each row carries the texts of the run's warnings (kernel/ClassWarnings)
// that concern its class.
class ClassCensus final
{
public:
    ClassCensus() = delete;

    // file: the input as named, UTF-8; page: counted from 1. input and
    // segmented: width x height bytes; outcome: the finished run that made
    // segmented from input with parameters; mapping: how the file's page
    // became input. warnings, when given, gets the text of every warning
    // once, in the order they were found.
    static std::vector<ClassReportRow>
    count(const std::string& file, int page, const unsigned char* input,
          const unsigned char* segmented, int width, int height, const SegmentationOutcome& outcome,
          const SegmentationParameters& parameters,
          const RangeMapping& mapping = RangeMapping::unmapped(),
          const PixelCalibration& calibration = PixelCalibration(),
          std::vector<std::string>* warnings = nullptr);
};
