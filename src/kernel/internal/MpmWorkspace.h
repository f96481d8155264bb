#pragma once

#include "internal/ExponentTable.h"
#include "internal/LabelGrid.h"
#include "internal/MarginalCounts.h"
#include "internal/ThresholdTable.h"
#include "internal/UniformTable.h"
#include "internal/VolumeField.h"

#include <cstddef>
#include <memory>

// The sampler's tables for one run: the label grid, the marginal counts, the
// exponent table, and the threshold table for up to three classes or the
// uniform table for four to sixteen. Allocated once before anything of the
// run is written, so that a std::bad_alloc from the constructor leaves the
// caller's buffers untouched. Beyond the two images a run needs one byte per
// pixel for the labels and, per class, one byte per pixel for the counts
// (two beyond 255 sweeps, four beyond 65535), plus tables whose size does
// not depend on the image.
//
// A volume's tables hold every voxel, page after page, and follow its field
// (VolumeField): the exponent table has the field's digits, the threshold
// table, where the field allows one, holds the count vectors of voxels whose
// neighbours all have a class, and otherwise the uniform table serves up to
// sixteen classes.
class MpmWorkspace final
{
public:
    // rowEnds false leaves the border cells at the ends of the label rows to
    // the caller (LabelGrid).
    MpmWorkspace(int numberOfClasses, std::size_t width, std::size_t height, int sweeps,
                 bool rowEnds = true);
    MpmWorkspace(int numberOfClasses, const VolumeField& field, int sweeps);

    int numberOfClasses() const { return m_Counts.numberOfClasses(); }
    std::size_t width() const { return m_Labels.width(); }
    std::size_t height() const { return m_Labels.height(); }
    std::size_t depth() const { return m_Labels.depth(); }
    std::size_t pixelCount() const { return m_Counts.pixelCount(); }
    int sweeps() const { return m_Counts.sweeps(); }
    // The field of a volume's tables; null for an image's.
    const VolumeField* volume() const { return m_Field.get(); }

    // The fraction of the last sampler call's sweeps in which pixel took
    // class cls: exactly the double count / sweeps.
    double marginal(int cls, std::size_t pixel) const { return m_Counts.marginal(cls, pixel); }

    LabelGrid& labels() { return m_Labels; }
    const LabelGrid& labels() const { return m_Labels; }
    MarginalCounts& counts() { return m_Counts; }
    const MarginalCounts& counts() const { return m_Counts; }
    ExponentTable& exponents() { return m_Exponents; }
    const ExponentTable& exponents() const { return m_Exponents; }
    // Null beyond ThresholdTable::MaximumClasses classes.
    ThresholdTable* thresholds() { return m_Thresholds.get(); }
    // Null unless UniformTable::covers() the classes.
    UniformTable* uniform() { return m_Uniform.get(); }

private:
    std::unique_ptr<VolumeField> m_Field;
    LabelGrid m_Labels;
    MarginalCounts m_Counts;
    ExponentTable m_Exponents;
    std::unique_ptr<ThresholdTable> m_Thresholds;
    std::unique_ptr<UniformTable> m_Uniform;
};
