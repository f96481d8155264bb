/*
 * The constructor only allocates; fill() then turns the current exponents into entries through
 * ThresholdTable::fillEntry(), one per class and gray value.
 */
#include "internal/UniformTable.h"

// The words stay uninitialised until fill() has run over their gray values.
UniformTable::UniformTable(const ExponentTable& exponents, int allDisagree)
    : m_Classes(exponents.numberOfClasses()),
      m_EntryWords(ThresholdTable::entryWords(m_Classes)),
      m_AllDisagree(allDisagree),
      m_Words(new std::uint32_t[std::size_t(m_Classes) * GrayLevels * m_EntryWords]),
      m_Exponents(exponents)
{
}

void UniformTable::fill(unsigned first, unsigned last)
{
    const int digits = m_Exponents.digits();
    double posteriors[MaximumClasses];
    for (unsigned gray = first; gray < last; ++gray) {
        const double* const values = m_Exponents.forGray(gray);
        for (int cls = 0; cls < m_Classes; ++cls) {
            // With 4 classes, cls = 1 and m_AllDisagree = 8, the digits picked are 8, 0, 8, 8.
            for (int l = 0; l < m_Classes; ++l)
                posteriors[l] = values[l * digits + (l == cls ? 0 : m_AllDisagree)];
            ThresholdTable::fillEntry(posteriors, m_Classes,
                                      m_Words.get() + offset(cls, gray, m_EntryWords));
        }
    }
}
