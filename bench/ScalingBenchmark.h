#pragma once

#include "kernel/VolumeParameters.h"

#include <vector>

// The efficiency of one image on T threads against the capacity of the
// same T cores at the same moment: a is the time of one run on T threads
// pinned to T cores, b the time of T one-thread runs of the same image
// started together, one pinned to each of those cores; the efficiency
// b / (T x a) is 1.0 when the threads of one run lose nothing. a and b
// alternate rounds times; the table shows the median of the rounds'
// efficiencies and the median times. Every output must be identical.
namespace ScalingBenchmark {

struct Request
{
    int size = 0; // the synthetic image is size x size
    int depth = 0; // pages of a synthetic volume of size x size pages; 0: an image
    VolumeParameters volume; // the volume's field
    int classes = 2;
    std::vector<int> threads; // the values of T
    int rounds = 7;
    int emIterations = 10;
};

// Prints the table on standard output; false when some output differed.
bool run(const Request& request);

// The median of values (the mean of the middle two for an even count); values
// must not be empty.
double median(std::vector<double> values);

} // namespace ScalingBenchmark
