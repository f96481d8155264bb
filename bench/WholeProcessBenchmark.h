#pragma once

#include <string>
#include <vector>

// varnix-segment as a user runs it: whole processes that read the
// benchmark's image from a file, segment it and write the result, timed
// from their start to their end. The image is written once into a
// temporary folder as TIFF and PGM; every result must be identical.
namespace WholeProcessBenchmark {

struct Request
{
    int size = 0; // the synthetic image is size x size
    int classes = 2;
    // The values of T; 0 stands for varnix-segment's default (every core).
    std::vector<int> threads;
    int rounds = 7;
    // The segmentation options; empty for varnix-segment's defaults.
    std::vector<std::string> options;
};

// The efficiency of one image on T threads, as ScalingBenchmark measures
// the engine's, for TIFF and PGM files: one run with --threads T pinned to
// T cores against T runs with --threads 1 started together, one pinned to
// each of those cores.
bool scaling(const Request& request);

// One run per thread count in turns, rounds times, with the process free to
// use every core it may; the medians, each against the first thread count's
// and the one before it. With other (another varnix-segment) each run is
// followed by the same run of other, and the table shows both.
bool threadCounts(const Request& request, const std::string& other);

// One thread against the literal reference transcription: each round runs
// the reference on the image in this process and then varnix-segment with
// --threads 1 on its PGM file, whole, from its start to its end; the
// median of the rounds' ratios. The outputs must be identical.
bool versus(const Request& request);

// One image while busy processes occupy busy cores. With T = threads[0]
// above 0: T cores, a process spinning on each of the last busy of them;
// one run with --threads T on all T cores against one with T - busy threads
// on the free cores. With T = 0: busy unpinned spinners; the default
// thread count against busy threads fewer. In turns, rounds times; the
// median of the ratios.
bool busy(const Request& request, int busyCores);

} // namespace WholeProcessBenchmark
