/*
 * Writes one synthetic image and prepares two ways of segmenting it, through the window's fields
 * and through the varnix-segment command line. setParameters and runTool each spell out the same
 * numbers, so a change in one has to be made in the other, or the two results can no longer be
 * compared.
 */
#include "app/support/ParticleScene.h"

#include "app/support/WindowFixtures.h"
#include "app/support/WindowUnderTest.h"
#include "support/DepthFixtures.h"

#include <QLineEdit>
#include <QProcess>
#include <QSpinBox>

namespace ParticleScene {

bool write(const QString& path)
{
    const QImage image = WindowFixtures::particleImage(Side, Side);
    std::vector<std::uint8_t> samples;
    // QImage may pad a scan line to a multiple of four bytes, so just the first Side bytes of each
    // are taken.
    for (int y = 0; y < Side; ++y)
        samples.insert(samples.end(), image.constScanLine(y), image.constScanLine(y) + Side);
    LibtiffWriter::Page page = DepthFixtures::page8(Side, Side, samples);
    // 2 pixels per micrometre, as ImageJ states it.
    page.xResolution = float(1.0 / PixelSize);
    page.yResolution = float(1.0 / PixelSize);
    page.resolutionUnit = 1;
    page.description = QByteArrayLiteral("ImageJ=1.54f\nunit=micron\n");
    return LibtiffWriter::write(path, "w", {page});
}

void setParameters(WindowUnderTest& window, int classes)
{
    window.widget<QLineEdit>("m_Beta")->setText(QStringLiteral("1.5"));
    window.widget<QLineEdit>("m_Gamma")->setText(QStringLiteral("0.1"));
    window.setLoops(3, 3);
    window.widget<QSpinBox>("m_NumClasses")->setValue(classes);
}

int runTool(int classes, const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral(VARNIX_BIN_DIR "/varnix-segment"),
               QStringList{QStringLiteral("--quiet"), QStringLiteral("--beta=1.5"),
                           QStringLiteral("--gamma=0.1"), QStringLiteral("--em=3"),
                           QStringLiteral("--mpm=3"), QStringLiteral("--classes=%1").arg(classes)}
                   + arguments);
    // waitForFinished is also false when the tool could not be started, so a missing executable
    // gives -1 just as a timeout or a crash does.
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit)
        return -1;
    return tool.exitCode();
}

} // namespace ParticleScene
