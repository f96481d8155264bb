#pragma once

#include <cstdint>
#include <string>

// The cost of choosing the parameters from the image: an automatic run
// (ParameterChoice::segment, every parameter it can choose) against a
// default run of the chosen number of classes (5.5, 0.1, 5 x 5), both on
// every core, in alternate rounds; each round's ratio compares two runs
// seconds apart, so that a change in the machine's load cancels, and the
// median of the ratios is the figure. The automatic result is checked byte
// for byte against a fixed run of the values it chose.
namespace AutoCost {

struct Request
{
    // A binary PGM (P5, 8 bits) to measure; empty for the synthetic image
    // of size x size with phases phases.
    std::string file;
    int size = 2048;
    int phases = 3;
    std::uint32_t seed = 0; // of the synthetic image
    int rounds = 5;
};

// Prints the figures on standard output; false when the image cannot be
// read or the fixed run differs.
bool run(const Request& request);

} // namespace AutoCost
