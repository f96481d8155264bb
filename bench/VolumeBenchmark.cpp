/*
 * Compares the cost per voxel of segmenting a volume with the cost per pixel of segmenting flat
 * images, on one thread. The inputs are built once, before any timing; each round then times the
 * volume, times all the images in one span, and divides both by their elements and sweeps. A
 * failed run ends the benchmark at once, without a table.
 */
#include "VolumeBenchmark.h"

#include "BenchmarkParameters.h"
#include "ScalingBenchmark.h"
#include "SyntheticImage.h"
#include "SyntheticVolume.h"
#include "kernel/SegmentationKernel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace VolumeBenchmark {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t Seed = 20100211u;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

bool run(const Request& request)
{
    // The 1 is the number of threads; the same parameters serve the volume and the images.
    const SegmentationParameters p = benchmarkParameters(request.classes, 1);
    const double voxels = double(request.width) * double(request.height) * double(request.depth);
    const double pagePixels = double(request.page) * double(request.page);
    // Rounded to the nearest whole image, but at least one: 512 x 512 x 64 voxels against 2048 x
    // 2048 pages make 16777216 / 4194304 = 4 images.
    const int pages = std::max(1, int(std::lround(voxels / pagePixels)));
    // Each EM iteration has its own MPM sweeps, so 5 x 5 makes 25 sweeps over the data.
    const double sweeps = double(p.emIterations) * double(p.mpmIterations);

    const Bytes volume = SyntheticVolume::make(request.width, request.height, request.depth,
                                               request.classes, Seed);
    std::vector<Bytes> images;
    // Each image has its own seed, so the pages are different pictures, yet the same ones in each
    // benchmark.
    for (int k = 0; k < pages; ++k)
        images.push_back(
            SyntheticImage::make(request.page, request.page, request.classes, Seed + unsigned(k)));

    std::printf("%d x %d x %d volume, %d neighbours, w_z %g, against %d images of %d x %d; %d "
                "classes, beta 5.5, gamma 0.1, 5 EM x 5 MPM, one thread, %d rounds.\n\n",
                request.width, request.height, request.depth, request.volume.neighbours,
                request.volume.outOfPlaneWeight, pages, request.page, request.page, request.classes,
                request.rounds);
    std::vector<double> volumeCosts;
    std::vector<double> imageCosts;
    std::vector<double> ratios;
    for (int r = 0; r < request.rounds; ++r) {
        Bytes output = volume;
        auto start = Clock::now();
        const SegmentationOutcome outcome =
            SegmentationKernel::segmentVolume(volume.data(), output.data(), request.width,
                                              request.height, request.depth, p, request.volume);
        const double volumeSeconds = secondsSince(start);
        if (!outcome.finished()) {
            std::printf("The volume run failed: %s\n", outcome.message.c_str());
            return false;
        }
        start = Clock::now();
        for (const Bytes& image : images) {
            Bytes segmented = image;
            if (!SegmentationKernel::segment(image.data(), segmented.data(), request.page,
                                             request.page, p)
                     .finished()) {
                std::printf("An image run failed.\n");
                return false;
            }
        }
        const double imageSeconds = secondsSince(start);
        // Nanoseconds per voxel and sweep: 2 s for 16777216 voxels and 25 sweeps is about 4.77.
        volumeCosts.push_back(volumeSeconds * 1e9 / (voxels * sweeps));
        // Divides by the pixels really segmented, not by the voxel count, so rounding the number
        // of pages doesn't distort the ratio.
        imageCosts.push_back(imageSeconds * 1e9 / (pagePixels * pages * sweeps));
        // Uses the two costs just pushed, so each ratio compares runs of the same round.
        ratios.push_back(volumeCosts.back() / imageCosts.back());
    }
    std::printf("| ns per voxel-sweep | ns per pixel-sweep | ratio | lowest | highest |\n"
                "|---|---|---|---|---|\n| %.2f | %.2f | %.2f | %.2f | %.2f |\n",
                ScalingBenchmark::median(volumeCosts), ScalingBenchmark::median(imageCosts),
                ScalingBenchmark::median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    return true;
}

} // namespace VolumeBenchmark
