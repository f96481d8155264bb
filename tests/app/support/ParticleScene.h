#pragma once

#include <QString>
#include <QStringList>

class WindowUnderTest;

// The scene of the particle tab's and the label export's tests: bright
// discs on a dark ground (WindowFixtures::particleImage) as a TIFF of
// 0.5 µm pixels, segmented by the window and by varnix-segment with the
// same parameters.
namespace ParticleScene {

constexpr int Side = 96;
// The pixel size the file states, in µm.
constexpr double PixelSize = 0.5;

// Writes the scene to path; false when that fails.
bool write(const QString& path);
// The window's parameters for a run of classes classes.
void setParameters(WindowUnderTest& window, int classes);
// Runs varnix-segment with the same parameters and arguments after them;
// its exit code, -1 when it did not end in time.
int runTool(int classes, const QStringList& arguments);

} // namespace ParticleScene
