#include "MpmWorkspace.h"

MpmWorkspace::MpmWorkspace(int numberOfClasses, std::size_t pixelCount)
    : m_Classes(numberOfClasses),
      m_Pixels(pixelCount),
      m_Constants(std::size_t(numberOfClasses)),
      m_Scales(std::size_t(numberOfClasses)),
      m_Posteriors(std::size_t(numberOfClasses)),
      m_Disagreeing(std::size_t(numberOfClasses))
{
    m_Marginals.reserve(std::size_t(numberOfClasses));
    m_Likelihoods.reserve(std::size_t(numberOfClasses));
    // Plain array new: the sampler overwrites every entry, and leaving the
    // pages untouched until then keeps a large image from committing memory
    // it may never get to use.
    for (int l = 0; l < numberOfClasses; ++l) {
        m_Marginals.emplace_back(new double[pixelCount]);
        m_Likelihoods.emplace_back(new double[pixelCount]);
    }
}
