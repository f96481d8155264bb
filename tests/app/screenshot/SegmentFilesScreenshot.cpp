// Makes the README's picture of File > Segment Files... after a run: a
// folder of noisy three-phase micrographs, a stack of sections, a frame of
// one gray value and a file cut short, segmented with three classes into
// a folder beside them with a CSV report. Run by
// scripts/screenshot-segment-files.sh; writes the PNG named by its one
// argument.
#include "app/screenshot/ScreenshotProgram.h"
#include "app/support/SegmentFilesDriver.h"
#include "app/support/WindowUnderTest.h"
#include "reference/NoisyPhases.h"
#include "support/LibtiffWriter.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QSpinBox>
#include <QTest>

#include <cstdio>

namespace {

constexpr int ImageSize = 320;

LibtiffWriter::Page micrograph(double sigma, std::uint32_t seed)
{
    const std::vector<unsigned char> pixels = NoisyPhases::image(ImageSize, sigma, seed);
    LibtiffWriter::Page page;
    page.width = ImageSize;
    page.height = ImageSize;
    page.samples = QByteArray(reinterpret_cast<const char*>(pixels.data()),
                              qsizetype(pixels.size()));
    return page;
}

bool writeFolder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    const QDir dir(folder);
    for (int i = 1; i <= 6; ++i) {
        const QString name = QStringLiteral("grains-%1.tif").arg(i, 2, 10, QLatin1Char('0'));
        if (!LibtiffWriter::write(dir.filePath(name), "w", {micrograph(12.0 + 3 * i, 100 + i)}))
            return false;
    }
    if (!LibtiffWriter::write(dir.filePath(QStringLiteral("sections.tif")), "w",
                              {micrograph(20, 7), micrograph(20, 8), micrograph(20, 9)}))
        return false;
    LibtiffWriter::Page flat = micrograph(0, 1);
    flat.samples.fill('\x5a');
    if (!LibtiffWriter::write(dir.filePath(QStringLiteral("blank-frame.tif")), "w", {flat}))
        return false;
    const QByteArray whole = TestFiles::readAll(dir.filePath(QStringLiteral("grains-01.tif")));
    return TestFiles::write(dir.filePath(QStringLiteral("broken.tif")),
                            whole.left(whole.size() / 3));
}

} // namespace

int main(int argc, char** argv)
{
    return ScreenshotProgram::run(argc, argv, [](const QString& base) {
        const QString folder = QDir(base).filePath(QStringLiteral("micrographs"));
        if (!writeFolder(folder)) {
            std::fprintf(stderr, "cannot write the test images\n");
            return QPixmap();
        }
        WindowUnderTest window;
        window.widget<QSpinBox>("m_NumClasses")->setValue(3);
        SegmentFilesDriver batch(window);
        if (!batch.isShown())
            return QPixmap();
        batch.dialog()->resize(820, 720);
        batch.chooseFolder(folder);
        batch.chooseReport(QDir(folder).filePath(QStringLiteral("segmented/classes.csv")));
        if (!batch.segmentAndWait()) {
            std::fprintf(stderr, "the batch did not finish\n");
            return QPixmap();
        }
        QTest::qWait(200);
        return batch.dialog()->grab();
    });
}
