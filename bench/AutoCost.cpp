/*
 * Times an automatic segmentation against a default one on the same pixels, which are either read
 * from a PGM or generated. In each round the automatic run goes first, because the default run
 * needs the number of classes it settled on, and a progress callback splits off the time spent
 * choosing. After the rounds the last choice is run once more with its values fixed, untimed, and
 * the byte comparison of the two outputs decides what run returns.
 */
#include "AutoCost.h"

#include "BenchmarkParameters.h"
#include "ScalingBenchmark.h"
#include "SyntheticImage.h"
#include "kernel/ParameterChoice.h"
#include "kernel/ParameterTable.h"
#include "kernel/SegmentationKernel.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace AutoCost {

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Image
{
    int width = 0;
    int height = 0;
    Bytes pixels;
};

// A binary 8-bit PGM without comments.
bool readPgm(const std::string& path, Image* image)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int top = 0;
    // The stream skips whitespace between the fields, so they may stand on one line or several. A
    // comment line would not parse as a number, and the file is refused.
    if (!(in >> magic >> image->width >> image->height >> top) || magic != "P5" || top != 255
        || image->width < 1 || image->height < 1)
        return false;
    // One whitespace byte separates the header from the pixels. It is taken with get, since
    // skipping whitespace here would also swallow leading pixels of value 10 or 32.
    in.get();
    image->pixels.resize(std::size_t(image->width) * std::size_t(image->height));
    // A file with fewer than width x height bytes left puts the stream in its fail state, so a
    // truncated image is refused.
    return bool(in.read(reinterpret_cast<char*>(image->pixels.data()),
                        std::streamsize(image->pixels.size())));
}

double seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Switches on automatic choice for the three parameters by their table names; the rest stay as
// SegmentationParameters initialises them.
SegmentationParameters automatic()
{
    SegmentationParameters parameters;
    for (const char* name : {"classes", "beta", "em"})
        ParameterTable::setAutomatic(parameters, ParameterTable::declaration(name), true);
    return parameters;
}

} // namespace

bool run(const Request& request)
{
    Image image;
    if (request.file.empty()) {
        image.width = image.height = request.size;
        image.pixels = SyntheticImage::make(request.size, request.size, request.phases,
                                            request.seed);
    } else if (!readPgm(request.file, &image)) {
        std::fprintf(stderr, "%s: not a binary 8-bit PGM\n", request.file.c_str());
        return false;
    }

    std::vector<double> autoTimes;
    std::vector<double> defaultTimes;
    std::vector<double> ratios;
    std::vector<double> choiceTimes;
    ParameterChoice::Result chosen;
    Bytes autoOutput;
    for (int r = 0; r < request.rounds; ++r) {
        autoOutput = image.pixels;
        double choosing = 0.0;
        const auto start = std::chrono::steady_clock::now();
        ParameterChoice::Callbacks callbacks;
        callbacks.progress = [&](const ParameterChoice::Progress& progress) {
            // Only the first report of the segmenting phase counts: choosing then leaves 0.0 and
            // later reports don't touch it. It stays 0.0 when no such report arrives.
            if (progress.phase == ParameterChoice::Progress::Phase::Segmenting && choosing == 0.0)
                choosing = seconds(start);
        };
        chosen = ParameterChoice::segment(image.pixels.data(), autoOutput.data(), image.width,
                                          image.height, automatic(), callbacks);
        autoTimes.push_back(seconds(start));
        choiceTimes.push_back(choosing);
        if (!chosen.finished()) {
            std::fprintf(stderr, "automatic run failed: %s\n", chosen.outcome.message.c_str());
            return false;
        }

        // Taking over the chosen number of classes keeps the ratio from reflecting a different
        // class count.
        const SegmentationParameters defaults =
            benchmarkParameters(chosen.parameters.numberOfClasses, 0);
        Bytes output = image.pixels;
        const auto begun = std::chrono::steady_clock::now();
        SegmentationKernel::segment(image.pixels.data(), output.data(), image.width, image.height,
                                    defaults);
        defaultTimes.push_back(seconds(begun));
        // Both times come from this round: 6 s automatic against 1.5 s default gives 4.0.
        ratios.push_back(autoTimes.back() / defaultTimes.back());
    }

    // The chosen values stay and only the automatic flags are cleared, so this run has nothing
    // left to choose. It is compared with autoOutput, which holds the last round's result.
    SegmentationParameters fixed = chosen.parameters;
    fixed.automatic = 0;
    Bytes output = image.pixels;
    SegmentationKernel::segment(image.pixels.data(), output.data(), image.width, image.height,
                                fixed);
    const bool same = output == autoOutput;
    std::printf("%d x %d%s%s: chose classes %d, beta %g, em %d (%zu candidates on %d x %d); "
                "auto %.2f s (choice %.2f s), default run of %d classes %.2f s (medians of %d "
                "rounds in turn); auto / default x %.1f (median; %.1f to %.1f); a fixed run of "
                "the chosen values %s\n",
                image.width, image.height, request.file.empty() ? "" : " ", request.file.c_str(),
                chosen.parameters.numberOfClasses,
                double(ParameterTable::shortestDecimal(chosen.parameters.beta)),
                chosen.parameters.emIterations, chosen.candidates.size(), chosen.reduced.width,
                chosen.reduced.height, ScalingBenchmark::median(autoTimes),
                ScalingBenchmark::median(choiceTimes), chosen.parameters.numberOfClasses,
                ScalingBenchmark::median(defaultTimes), request.rounds,
                ScalingBenchmark::median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()),
                same ? "gives the same bytes" : "DIFFERS");
    return same;
}

} // namespace AutoCost
