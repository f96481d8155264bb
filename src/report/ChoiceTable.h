#pragma once

#include "kernel/ParameterChoice.h"

#include <string>
#include <vector>

// The evidence of a choice of parameters (kernel/ParameterChoice) as text
// for a console, in lines without line breaks: what was chosen, on which
// part of the image, and the criterion of every candidate, one line per
// number of classes and Capillarity with a column per number of EM loops,
// the chosen one marked with "*":
//
//   chose classes 3, beta 0.1, em 40: the smallest criterion of 45
//   candidates run on the central 256 x 256 pixels (smaller is better)
//     classes   beta          em 5         em 10         em 20         em 40
//           2    0.1                                  530789.0
//           3    0.1     512340.2      498211.7      483039.5     *482001.9
class ChoiceTable final
{
public:
    ChoiceTable() = delete;

    // Empty when nothing was chosen (choice has no winner).
    static std::vector<std::string> lines(const ParameterChoice::Result& choice, int imageWidth,
                                          int imageHeight);

    // "classes 3, beta 0.1, em 40": the chosen values of the parameters
    // that were chosen, as a run would be given them.
    static std::string chosenValues(const SegmentationParameters& parameters);

    // A criterion as the table gives it, to a tenth ("483039.5").
    static std::string criterionText(double value);
    // Where the candidates ran on an image of width x height: "the whole
    // image" or "the central 256 x 256 pixels".
    static std::string regionText(const ParameterChoice::Region& region, int width, int height);
};
