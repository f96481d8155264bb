#pragma once

#include "kernel/VolumeParameters.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The Markov field of a volume: which voxels are neighbours, and how a
// class's disagreeing neighbours become the digit of its exponent in the
// exponent table (ExponentTable).
//
// A class's smoothing term is (n_in + w_z x n_out) x beta, with n_in of the 8
// in-plane and n_out of the out-of-plane neighbours disagreeing. The digit
// of (n_in, n_out) is n_in x inUnit() + n_out, and its weighted count is
// double(n_in) + w_z x double(n_out). With w_z = 1 the digit is n_in + n_out
// (inUnit() 1), whose weighted count double(n_in + n_out) is exactly that sum
// for every pair; with any other weight each pair has a digit of its own
// (inUnit() one more than the most out-of-plane neighbours).
class VolumeField final
{
public:
    // The in-image neighbours of a voxel, in its page and on the others.
    struct Context
    {
        unsigned inPlane = 0;
        unsigned outOfPlane = 0;
        bool operator==(const Context& other) const
        {
            return inPlane == other.inPlane && outOfPlane == other.outOfPlane;
        }
    };

    // The most count vectors a threshold table of the volume may have.
    static constexpr std::size_t MaximumVectors = 32768;

    // parameters must hold a neighbourhood and a weight that
    // VolumeParameters accepts; the sides are at least 1.
    VolumeField(const VolumeParameters& parameters, std::size_t width, std::size_t height,
                std::size_t depth);

    std::size_t width() const { return m_Width; }
    std::size_t height() const { return m_Height; }
    std::size_t depth() const { return m_Depth; }
    int neighbours() const { return m_Neighbours; }
    double weight() const { return m_Weight; }

    // Out-of-plane neighbours of a voxel inside the volume: 2, 10 or 18.
    unsigned outOfPlaneMaximum() const { return m_OutOfPlaneMaximum; }
    static constexpr unsigned outOfPlaneMaximumOf(int neighbours)
    {
        return neighbours == 6 ? 2u : neighbours == 18 ? 10u : 18u;
    }
    // 1 with w_z = 1, else one more than the most out-of-plane neighbours.
    unsigned inUnit() const { return m_InUnit; }
    static constexpr unsigned pairUnitOf(int neighbours)
    {
        return outOfPlaneMaximumOf(neighbours) + 1;
    }
    unsigned digitOf(unsigned inPlane, unsigned outOfPlane) const
    {
        return inPlane * m_InUnit + outOfPlane;
    }
    unsigned digitOf(const Context& context) const
    {
        return digitOf(context.inPlane, context.outOfPlane);
    }
    // Digits of the exponent table, and the weighted count of each.
    int digits() const;
    std::vector<double> weightedCounts() const;

    // The context of the voxels of row y of page z: the inner columns, or
    // the first and the last (edgeColumn).
    Context context(std::size_t z, std::size_t y, bool edgeColumn) const;
    // A voxel whose neighbours all lie in the volume.
    Context inside() const { return {8, m_OutOfPlaneMaximum}; }
    // Every context some voxel of the volume has, each once.
    std::vector<Context> contexts() const;

    // Whether a threshold table serves classes classes: at most three, and
    // at most MaximumVectors count vectors.
    bool thresholdsServe(int classes) const;
    // The count vectors (ThresholdTable) of voxels whose in-image neighbours
    // all have a class, over every context.
    std::vector<std::uint32_t> completeVectors(int classes) const;

private:
    std::size_t m_Width;
    std::size_t m_Height;
    std::size_t m_Depth;
    int m_Neighbours;
    double m_Weight;
    unsigned m_OutOfPlaneMaximum;
    unsigned m_InUnit;
};
