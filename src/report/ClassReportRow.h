#pragma once

#include "kernel/SegmentationParameters.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// One row of the per-class report: one class of one page of one input, or
// of the volume its pages formed in a volume run. Texts are UTF-8.
struct ClassReportRow
{
    std::string file; // the input as it was named
    // Counted from 1; 0 for the row of a volume, whose pages are depth.
    int page = 1;
    int width = 0;
    int height = 0;
    int depth = 1;
    int classIndex = 0; // 0 .. classes - 1
    int gray = 0; // the gray value the class is written as
    std::int64_t pixels = 0;
    // pixels / (width x height x depth).
    double fraction = 0.0;
    // The class's share of the pixels whose input is not 0, the pixels the
    // class model is estimated from; NaN when every input pixel is 0.
    double nonZeroFraction = 0.0;
    // The class model after the last EM update, as the kernel gives it (a
    // class that lost all its pixels keeps mean 0 and an infinite variance).
    double mean = 0.0;
    double variance = 0.0;
    // The run's parameters: with values chosen from the image, the chosen
    // ones (parameters.automatic says which), so that a run of these
    // numbers repeats the result.
    SegmentationParameters parameters;
    // The criterion of the chosen candidate (ParameterChoice); NaN (written
    // empty) when nothing was chosen.
    double criterion = std::nan("");
    std::int64_t seed = 0;
    // The raw values mapped onto the ends of the gray scale, for input of
    // more than 8 bits; hasRange false (written empty) for 8-bit input.
    bool hasRange = false;
    int rangeLow = 0;
    int rangeHigh = 0;
    // The class's mean and standard deviation in the input's own values;
    // NaN without a model.
    double rawMean = 0.0;
    double rawSigma = 0.0;
    // The input's pixel size and the class's area on a page (pixels x pixel
    // area, in unit squared; 0 on a volume's row); unit empty (all four
    // written empty) when the input states no pixel size.
    double pixelWidth = 0.0;
    double pixelHeight = 0.0;
    std::string unit;
    double area = 0.0;
    // The field the labels were drawn with: the 8 neighbours of a page
    // run, or a volume run's neighbourhood (6, 18 or 26) and out-of-plane
    // weight (0 on a page run's rows), on the rows of the volume and of each
    // of its pages alike.
    bool volumeRun = false;
    int neighbourhood = 8;
    double outOfPlaneWeight = 0.0;
    // A volume run's page spacing in unit, and on the volume's row the
    // class's volume (pixels x pixel area x pixelDepth, in unit cubed); 0
    // when the pixel size or the spacing is not known.
    double pixelDepth = 0.0;
    double volume = 0.0;
    // The texts of the run's warnings that concern this class, in the order
    // they were found.
    std::vector<std::string> warnings;

    // Whether the class has a model that describes pixels of the page: it
    // holds pixels whose input is not 0, which the model is estimated
    // from, and its model is finite. A class that holds none (it is empty,
    // or the page's input is all 0) has no mean, variance, raw mean or raw
    // sigma: whatever numbers the run left there describe no pixel.
    bool hasModel() const
    {
        return nonZeroFraction > 0.0 && std::isfinite(mean) && std::isfinite(variance);
    }
};
