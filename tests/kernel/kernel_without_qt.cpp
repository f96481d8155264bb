// Segments every golden case through the kernel alone. The target links
// varnix_kernel and no Qt library, so a Qt header or symbol that creeps into
// the kernel fails the build here; the byte comparison shows that the kernel
// on its own gives the reference results, on one thread and on several, for
// each image and for each image as a volume of one page.

#include "kernel/SegmentationKernel.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct GrayImage
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};

// Reads a binary PGM (P5) with a maximum value of 255.
bool readPgm(const std::string& path, GrayImage& image)
{
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    if (!(file >> magic >> image.width >> image.height >> maximum) || magic != "P5"
        || maximum != 255 || image.width < 1 || image.height < 1)
        return false;
    file.get(); // the one white-space byte before the raster
    image.pixels.resize(std::size_t(image.width) * std::size_t(image.height));
    file.read(reinterpret_cast<char*>(image.pixels.data()), std::streamsize(image.pixels.size()));
    return bool(file);
}

std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, '\t'))
        fields.push_back(field);
    return fields;
}

// Runs one row of cases.tsv with the given thread count; an empty string when
// the result equals the expected image.
std::string runCase(const std::string& folder, const std::vector<std::string>& row, int threads)
{
    GrayImage input, seed, expected;
    if (!readPgm(folder + "/" + row[1], input) || !readPgm(folder + "/" + row[8], expected))
        return "cannot read its images";
    seed = input;
    if (row[2] != "-" && !readPgm(folder + "/" + row[2], seed))
        return "cannot read its seed";

    SegmentationParameters parameters;
    parameters.beta = std::stof(row[3]);
    parameters.gamma = std::stof(row[4]);
    parameters.emIterations = std::stoi(row[5]);
    parameters.mpmIterations = std::stoi(row[6]);
    parameters.numberOfClasses = std::stoi(row[7]);
    parameters.threads = threads;

    std::vector<unsigned char> output = seed.pixels;
    const SegmentationOutcome outcome = SegmentationKernel::segment(
        input.pixels.data(), output.data(), input.width, input.height, parameters);
    if (!outcome.finished())
        return "did not finish: " + outcome.message;
    if (output != expected.pixels)
        return "differs from the expected image";
    // The same image as a volume of one page, through the volume's sweeps.
    output = seed.pixels;
    const SegmentationOutcome page = SegmentationKernel::segmentVolume(
        input.pixels.data(), output.data(), input.width, input.height, 1, parameters);
    if (!page.finished())
        return "did not finish as a volume: " + page.message;
    if (output != expected.pixels)
        return "differs from the expected image as a volume";
    return {};
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::cerr << "usage: kernel_without_qt GOLDEN_FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    std::ifstream table(folder + "/cases.tsv");
    std::string line;
    std::getline(table, line); // the header
    int passed = 0, failed = 0;
    while (std::getline(table, line)) {
        const std::vector<std::string> row = splitTabs(line);
        if (row.size() != 9)
            continue;
        for (int threads : {1, 2, 3, 4, 8, 16}) {
            const std::string problem = runCase(folder, row, threads);
            if (problem.empty()) {
                ++passed;
            } else {
                ++failed;
                std::cerr << row[0] << " on " << threads << " threads: " << problem << '\n';
            }
        }
    }
    std::cout << passed << " passed, " << failed << " failed\n";
    return failed == 0 && passed > 0 ? 0 : 1;
}
