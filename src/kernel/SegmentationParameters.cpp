/*
 * Fills a new parameter set from ParameterTable's declarations; a field without one keeps its zero
 * initialiser.
 */
#include "kernel/SegmentationParameters.h"

#include "kernel/ParameterTable.h"

SegmentationParameters::SegmentationParameters()
{
    for (const ParameterTable::Declaration& parameter : ParameterTable::declarations())
        ParameterTable::setValue(*this, parameter, parameter.defaultValue);
}
