/*
 * Decides from image size and loop counts how much of an image a run may cover within a fixed
 * budget of work.
 */
#include "app/LiveTuningPlan.h"

#include <algorithm>
#include <cmath>

QRect LiveTuningPlan::region(int width, int height, int emIterations, int mpmIterations)
{
    // Computed in double, since products of this size can overflow an int.
    const double sweeps = double(std::max(1, emIterations)) * double(std::max(1, mpmIterations));
    const double pixels = double(width) * double(height);
    if (width <= 0 || height <= 0 || pixels * sweeps <= PixelSweepBudget)
        return QRect(0, 0, std::max(0, width), std::max(0, height));
    // The same share of each side keeps the image's proportions.
    const double share = std::sqrt(PixelSweepBudget / (pixels * sweeps));
    // At 10 x 10 loops a 4096 x 4096 image gets a share of about 0.386, so each side becomes 1581
    // and the crop starts at 1257. The minimum side can lift a narrow crop above the budget.
    const auto side = [share](int full) {
        const int scaled = int(std::floor(double(full) * share));
        return std::min(full, std::max(scaled, SmallestPreviewSide));
    };
    const int cropWidth = side(width);
    const int cropHeight = side(height);
    return QRect((width - cropWidth) / 2, (height - cropHeight) / 2, cropWidth, cropHeight);
}

bool LiveTuningPlan::runsWhole(int width, int height, int emIterations, int mpmIterations)
{
    return region(width, height, emIterations, mpmIterations) == QRect(0, 0, width, height);
}
