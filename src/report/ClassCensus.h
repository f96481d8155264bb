#pragma once

#include "kernel/RangeMapping.h"
#include "kernel/SegmentationOutcome.h"
#include "report/ClassReportRow.h"
#include "report/PixelCalibration.h"

#include <string>
#include <vector>

// The report rows of one segmented page, or of the pages of a volume run:
// for every class the pixels written at its gray value, counted over all
// pixels and over the pixels whose input is not 0, with the class model the
// run ended with. Every pixel of the result carries the gray value of one
// class (a pixel that no sweep labelled is written as the top class), so
// the counts of a page add up to width x height. The class model also comes
// back in the input's own values through the mapping the page was converted
// with (NaN for a class without a model, ClassReportRow::hasModel), and the
// pixel counts as areas (a volume's as volumes) through the input's pixel
// size. Each row carries the texts of the run's warnings
// (kernel/ClassWarnings) that concern its class.
class ClassCensus final
{
public:
    // How a volume run drew its labels, as its rows state it.
    struct VolumeRun
    {
        int neighbourhood = 26;
        double outOfPlaneWeight = 1.0;
        // The distance between the pages in the calibration's unit; 0 when
        // not known.
        double pageSpacing = 0.0;
    };

    // The rows of a volume run: the volume's, and those of each of its
    // pages, class by class.
    struct VolumeRows
    {
        std::vector<ClassReportRow> volume;
        std::vector<ClassReportRow> pages;
    };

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

    // The same of a volume run over pages.size() pages of width x height,
    // page after page in input and segmented; pages: their numbers in the
    // input, counted from 1. The volume's row has page 0 and the depth, and
    // carries the warnings of the run (into warnings, when given, too); a
    // page's rows count that page alone, with the volume's class model and
    // no warnings, since a class may well leave some pages of a volume.
    static VolumeRows countVolume(const std::string& file, const std::vector<int>& pages,
                                  const unsigned char* input, const unsigned char* segmented,
                                  int width, int height, const SegmentationOutcome& outcome,
                                  const SegmentationParameters& parameters, const VolumeRun& run,
                                  const RangeMapping& mapping, const PixelCalibration& calibration,
                                  std::vector<std::string>* warnings = nullptr);
};
