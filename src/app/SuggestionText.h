#pragma once

#include "kernel/ParameterChoice.h"

#include <QCoreApplication>
#include <QString>

// What the window says of a choice of parameters (Suggest), in the words of
// the form: the values chosen, where the trial runs ran, and the criterion
// of the chosen candidate against that of the next best, so that a reader
// sees how clear the choice was.
class SuggestionText final
{
    Q_DECLARE_TR_FUNCTIONS(SuggestionText)

public:
    SuggestionText() = delete;

    // "Suggested 3 classes, Capillarity 0.1 and 20 EM loops, the best of 45
    // trial runs on the central 256 x 256 pixels by a criterion that ...
    // (smaller is better): 482001.9, against 483039.5 (1037.6 more) for the
    // next best, 4 classes, Capillarity 0.3 and 20 EM loops. ..." for
    // choice, made on an image of width x height; empty when choice has no
    // winner.
    static QString message(const ParameterChoice::Result& choice, int width, int height);
    // "3 classes, Capillarity 0.1 and 20 EM loops".
    static QString values(int classes, float beta, int emIterations);
};
