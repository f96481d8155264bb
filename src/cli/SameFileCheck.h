#pragma once

#include "cli/BatchPlan.h"

#include <QList>
#include <QString>

class SegmentCommandLine;

// The files of one varnix-segment command that must not be one file
// (compared by FileIdentity), because writing one would destroy another
// before or while it is read: the one-input form's OUTPUT and its INPUT;
// the report and any input, the initial labels or an output; the initial
// labels and an output. Either form; the batch form's outputs that are
// inputs are refused by the plan, one input at a time.
class SameFileCheck final
{
public:
    SameFileCheck() = delete;

    // Why the command must not run, naming both files; empty when no two
    // of its files are one.
    static QString problem(const SegmentCommandLine& commandLine,
                           const QList<BatchPlan::Entry>& plan);
};
