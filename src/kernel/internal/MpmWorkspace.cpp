#include "internal/MpmWorkspace.h"

MpmWorkspace::MpmWorkspace(int numberOfClasses, std::size_t width, std::size_t height, int sweeps,
                           bool rowEnds)
    : m_Labels(width, height, rowEnds),
      m_Counts(numberOfClasses, width * height, sweeps),
      m_Exponents(numberOfClasses)
{
    if (ThresholdTable::covers(numberOfClasses))
        m_Thresholds = std::make_unique<ThresholdTable>(m_Exponents);
    if (UniformTable::covers(numberOfClasses))
        m_Uniform = std::make_unique<UniformTable>(m_Exponents);
}
