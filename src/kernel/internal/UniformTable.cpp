#include "internal/UniformTable.h"

UniformTable::UniformTable(const ExponentTable& exponents)
    : m_Classes(exponents.numberOfClasses()),
      m_EntryWords(ThresholdTable::entryWords(m_Classes)),
      m_Words(new std::uint32_t[std::size_t(m_Classes) * GrayLevels * m_EntryWords]),
      m_Exponents(exponents)
{
}

void UniformTable::fill(unsigned first, unsigned last)
{
    constexpr int Entries = ExponentTable::NeighbourCounts;
    constexpr int AllDisagree = Entries - 1;
    double posteriors[MaximumClasses];
    for (unsigned gray = first; gray < last; ++gray) {
        const double* const values = m_Exponents.forGray(gray);
        for (int cls = 0; cls < m_Classes; ++cls) {
            for (int l = 0; l < m_Classes; ++l)
                posteriors[l] = values[l * Entries + (l == cls ? 0 : AllDisagree)];
            ThresholdTable::fillEntry(posteriors, m_Classes,
                                      m_Words.get() + offset(cls, gray, m_EntryWords));
        }
    }
}
