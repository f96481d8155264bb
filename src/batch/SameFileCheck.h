#pragma once

#include "batch/BatchPlan.h"

#include <QList>
#include <QString>

struct BatchRequest;

// The files of one batch that must not be one file (compared by
// FileIdentity), because writing one would destroy another before or while
// it is read: the one-input form's output (or a mask of it) and its input;
// the report, the particle table or the page report and any input, the
// initial labels, an output or each other; the initial labels and an
// output. Either form; the folder form's outputs that are inputs are
// refused by the plan, one input at a time.
class SameFileCheck final
{
public:
    // How the message calls the files the user named: varnix-segment by
    // its arguments, the window by what they are.
    struct Naming
    {
        QString input;
        QString output;
        QString initialLabels;
        QString report;
        QString objects;
        QString pageReport;

        // INPUT, OUTPUT, --initial-labels, --report, --objects,
        // --page-report.
        static Naming commandLine();
        // the input, the output, the initial labels, the report, the particle
        // table, the page report.
        static Naming window();
    };

    SameFileCheck() = delete;

    // Why the batch must not run, naming both files; empty when no two of
    // its files are one.
    static QString problem(const BatchRequest& request, const QList<BatchPlan::Entry>& plan,
                           const Naming& naming);
};
