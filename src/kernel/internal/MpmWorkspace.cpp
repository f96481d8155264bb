/*
 * Allocates the tables of one sampler run, for an image or a volume: the label grid, counts and
 * exponents in the initializer lists, then in the bodies the threshold or uniform table, which is
 * built from the finished m_Exponents.
 */
#include "internal/MpmWorkspace.h"

MpmWorkspace::MpmWorkspace(int numberOfClasses, std::size_t width, std::size_t height, int sweeps,
                           bool rowEnds)
    : m_Labels(width, height, 1, rowEnds),
      m_Counts(numberOfClasses, width * height, sweeps),
      m_Exponents(numberOfClasses)
{
    if (ThresholdTable::covers(numberOfClasses))
        m_Thresholds = std::make_unique<ThresholdTable>(m_Exponents);
    if (UniformTable::covers(numberOfClasses))
        m_Uniform = std::make_unique<UniformTable>(m_Exponents);
}

MpmWorkspace::MpmWorkspace(int numberOfClasses, const VolumeField& field, int sweeps)
    : m_Field(std::make_unique<VolumeField>(field)),
      m_Labels(field.width(), field.height(), field.depth()),
      m_Counts(numberOfClasses, field.width() * field.height() * field.depth(), sweeps),
      m_Exponents(numberOfClasses, field.weightedCounts())
{
    // At most one of the two tables is made here; with no threshold table and more than
    // UniformTable::MaximumClasses classes, both pointers stay null.
    if (field.thresholdsServe(numberOfClasses))
        m_Thresholds = std::make_unique<ThresholdTable>(m_Exponents,
                                                        field.completeVectors(numberOfClasses));
    else if (numberOfClasses <= UniformTable::MaximumClasses)
        m_Uniform = std::make_unique<UniformTable>(m_Exponents, int(field.digitOf(field.inside())));
}
