#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// The sampler's tables for one run: the marginal table and the likelihood
// table (numberOfClasses arrays of pixelCount doubles each) and the
// per-class working entries of one pixel. Allocated once before anything of
// the run is written, so that a std::bad_alloc from the constructor leaves
// the caller's buffers untouched. The arrays start uninitialised; the
// sampler fills them.
class MpmWorkspace final
{
public:
    MpmWorkspace(int numberOfClasses, std::size_t pixelCount);

    int numberOfClasses() const { return m_Classes; }
    std::size_t pixelCount() const { return m_Pixels; }

    // The fraction of the last sampler call's sweeps in which pixel took
    // class cls.
    double marginal(int cls, std::size_t pixel) const { return m_Marginals[cls][pixel]; }

    double* marginals(int cls) { return m_Marginals[cls].get(); }
    const double* marginals(int cls) const { return m_Marginals[cls].get(); }
    double* likelihoods(int cls) { return m_Likelihoods[cls].get(); }

    // Per-class normalising constant, scale -2 variance, unnormalised
    // posterior of the current pixel and its count of disagreeing neighbours.
    double* constants() { return m_Constants.data(); }
    double* scales() { return m_Scales.data(); }
    double* posteriors() { return m_Posteriors.data(); }
    unsigned* disagreeing() { return m_Disagreeing.data(); }

private:
    int m_Classes;
    std::size_t m_Pixels;
    std::vector<std::unique_ptr<double[]>> m_Marginals;
    std::vector<std::unique_ptr<double[]>> m_Likelihoods;
    std::vector<double> m_Constants;
    std::vector<double> m_Scales;
    std::vector<double> m_Posteriors;
    std::vector<unsigned> m_Disagreeing;
};
