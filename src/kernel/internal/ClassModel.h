#pragma once

#include <vector>

// The Gaussian of every class: one entry per class in each table. The gamma
// table holds the same offset for every class.
struct ClassModel
{
    std::vector<double> means;
    std::vector<double> variances;
    std::vector<double> gamma;

    int numberOfClasses() const { return int(means.size()); }
};
