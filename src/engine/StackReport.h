#pragma once

#include "kernel/SegmentationOutcome.h"

#include <QMetaType>

#include <vector>

// What a finished run of a stack (StackRun) found: the class model of
// every page, in page order, each page's own run's, or the volume's for
// every page. The counts and report rows follow from the labels and these
// models (ClassCensus).
struct StackReport
{
    std::vector<SegmentationOutcome> models;
};

Q_DECLARE_METATYPE(StackReport)
