#pragma once

#include "kernel/ClassCounts.h"

#include <vector>

// How well the grays of each class of a result follow one Gaussian: the
// figures of the fit warning (ClassWarnings), read from the histograms of
// ClassCounts. A class that holds two phases has grays that two Gaussians
// describe far better than one, that one Gaussian does not describe, and
// it is often much wider than the others.
//
// The image's lowest and highest non-zero grays are where clipping and
// saturated pixels sit, so they say nothing of a class's shape: a class's
// mean and deviation are those of its pixels between them ("inner"
// pixels), and its distribution counts the pixels at the ends as "at most
// the lowest" and "at least the highest".
struct ClassFit
{
    struct Class
    {
        // Whether the class is judged: it holds at least MinimumShare of the
        // non-zero pixels and at least MinimumPixels, and at most MostAtEnds
        // of its pixels lie at the lowest or highest gray.
        bool judged = false;
        // Its share of the non-zero pixels.
        double share = 0.0;
        // Mean and deviation of its inner pixels (the variance floored at
        // VarianceFloor); 0 for a class without inner pixels.
        double mean = 0.0;
        double deviation = 0.0;
        // The Kolmogorov-Smirnov distance: the largest difference, over
        // the grays v from the lowest to one below the highest, between the
        // share of its pixels at v or below and Phi((v + 1/2 - mean) /
        // deviation). 0 when not judged.
        double distance = 0.0;
        // Its inner grays split into two Gaussians (TwoGaussians): the share
        // of the smaller part, the two means in increasing order, and
        // Ashman's separation sqrt(2) |m1 - m2| / sqrt(v1 + v2), which is 0
        // for one Gaussian cut in two and about the phases' distance in
        // deviations for two phases. All 0 when not judged.
        double minorShare = 0.0;
        double lowerMean = 0.0;
        double upperMean = 0.0;
        double separation = 0.0;
    };

    // The split of a histogram into two Gaussians: a mixture of two fitted
    // by EM to the grays from first to last (included), started from the
    // two sides of the threshold that best separates their means (Otsu's,
    // the largest between-part variance, the lower threshold of equal
    // ones). Each round computes every gray's share in each part from the
    // parts' weights, means and variances, then new ones from those shares
    // (a variance floored at VarianceFloor, a weight kept within 1e-6 of 0
    // and 1); it stops after SplitRounds rounds, when the log-likelihood
    // rises by less than 1e-10 per pixel, or before a round that would
    // leave a part under one pixel. Sums run gray by gray in increasing
    // order.
    static void splitInTwo(const std::int64_t* histogram, int first, int last, Class& fit);
    static constexpr int SplitRounds = 300;

    // A class needs this share of the non-zero pixels to be judged.
    static constexpr double MinimumShare = 0.01;
    // And this many pixels: the shape of a smaller class is mostly the
    // chance of its few pixels (a distance of 0.08 is the 1% point of
    // chance at 415 pixels), or the rounding of a compressed file.
    static constexpr std::int64_t MinimumPixels = 1000;
    // A class with more of its pixels at the ends of the gray range is cut
    // off by them and cannot be judged by its shape.
    static constexpr double MostAtEnds = 0.02;
    // The variance below which a deviation is not taken: a quarter of a
    // gray level.
    static constexpr double VarianceFloor = 0.25;

    std::vector<Class> classes;
    // The lowest and highest non-zero input gray; 0 when there is none.
    int lowest = 0;
    int highest = 0;
    // The judged class of the largest distance, and the widest and the
    // narrowest judged class; -1 when no class is judged.
    int worst = -1;
    int widest = -1;
    int narrowest = -1;

    // The distance of worst (0 without one).
    double largestDistance() const;
    // The deviation of widest over that of narrowest (1 with fewer than two
    // judged classes).
    double deviationRatio() const;

    // The figures of the classes of counts; no class is judged when counts
    // holds no histograms.
    static ClassFit of(const ClassCounts& counts);
};
