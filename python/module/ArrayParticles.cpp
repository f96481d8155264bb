/*
 * Finds the connected regions of a label array and turns them into table rows, with one census per
 * page or a single census over all pages. The rows gather in a local vector that replaces the
 * caller's only after the last census is complete, so a cancelled call leaves the caller's vector
 * untouched.
 */
#include "module/ArrayParticles.h"

#include "report/ConnectedRegions.h"
#include "report/ParticleCensus.h"

bool ArrayParticles::rows(const Request& request, const std::atomic<bool>* cancel,
                          std::vector<ParticleReportRow>* rows)
{
    const bool volume = request.neighbourhood != EachPage;
    const std::size_t pagePixels = request.width * request.height;
    const std::size_t censuses = volume ? 1 : request.pages;
    ConnectedRegions::Options options;
    // EachPage is 0 and names no connectivity, so page-wise runs keep the default neighbourhood of
    // the options.
    if (volume)
        options.neighbourhood = request.neighbourhood;
    options.cancel = cancel;
    ParticleCensus::Context context;
    context.minimumSize = request.minimumSize;
    context.calibration = request.calibration;
    context.pageSpacing = request.pageSpacing;

    std::vector<ParticleReportRow> found;
    for (std::size_t k = 0; k < censuses; ++k) {
        // For pages of 4 x 5 pixels, k = 2 starts at byte 40; a volume has only k = 0.
        const std::size_t offset = k * pagePixels;
        LabelVolume labels = LabelVolume::ofClassIndices(request.labels + offset,
                                                         int(request.width), int(request.height),
                                                         volume ? int(request.pages) : 1,
                                                         request.classes, request.startLabel);
        if (request.inside)
            labels.inside = request.inside + offset;
        const RegionCensus census = ConnectedRegions::census(labels, options);
        if (!census.complete)
            return false;
        // Rows count pages from 1; 0 stands for the volume.
        context.page = volume ? 0 : int(k) + 1;
        const std::vector<ParticleReportRow> pageRows = ParticleCensus::rows(census, context);
        found.insert(found.end(), pageRows.begin(), pageRows.end());
    }
    *rows = std::move(found);
    return true;
}
