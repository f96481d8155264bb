#pragma once

#include "report/ParticleReportRow.h"
#include "report/PixelCalibration.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// The particle table of a segmentation's label array: each page on its
// own, or a stack's pages as one volume, through report/ParticleCensus. It
// runs on a worker thread while the Python thread waits, and reads plain
// buffers only.
class ArrayParticles final
{
public:
    // Each page on its own, as an image.
    static constexpr int EachPage = 0;

    struct Request
    {
        // pages x height x width class labels, page after page, row-major:
        // startLabel + l for class l of classes; any other value is no
        // class.
        const unsigned char* labels = nullptr;
        // Laid out as labels, 0 outside the mask; may be null.
        const unsigned char* inside = nullptr;
        std::size_t pages = 1;
        std::size_t height = 0;
        std::size_t width = 0;
        int classes = 0;
        int startLabel = 0;
        // EachPage, or 6, 18 or 26 to take the pages as one volume.
        int neighbourhood = EachPage;
        std::uint64_t minimumSize = 0;
        PixelCalibration calibration;
        double pageSpacing = 0.0;
    };

    ArrayParticles() = delete;

    // The rows of request, page after page (or the volume's), class by
    // class; false, with no rows, when cancel (may be null) was set.
    static bool rows(const Request& request, const std::atomic<bool>* cancel,
                     std::vector<ParticleReportRow>* rows);
};
