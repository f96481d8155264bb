#pragma once

#include <cmath>

// The field of a volume run (SegmentationKernel::segmentVolume): the pages of
// a stack form one volume, and a voxel's neighbours are its 8 neighbours in
// its page plus those on the pages above and below.
struct VolumeParameters
{
    // The neighbourhood by its usual name: 6 takes the voxel right above and
    // right below (2 out-of-plane neighbours), 18 adds their 4 edge
    // neighbours on each page (10), 26 the whole 3 x 3 block of each page
    // (18). The 8 in-plane neighbours count in all three.
    int neighbours = 26;
    // w_z: a class's disagreeing neighbours count as n_in + w_z x n_out.
    // Callers that know the pixel width and the page spacing may pass the
    // width divided by the spacing; 1 weighs every neighbour alike.
    double outOfPlaneWeight = 1.0;

    static constexpr int DefaultNeighbours = 26;

    static bool isNeighbourhood(int neighbours)
    {
        return neighbours == 6 || neighbours == 18 || neighbours == 26;
    }
    // A finite weight of 0 or more.
    static bool isWeight(double weight) { return std::isfinite(weight) && weight >= 0.0; }
};
