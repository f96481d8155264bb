// Makes the README's picture of the main window: the noisy three-phase test
// image segmented with the form's defaults and three classes, labels in
// colour, counts on the log axis, the readout over a pixel of the segmented pane. Run by
// scripts/screenshot.sh; writes the PNG named by its one argument.
#include "app/screenshot/ScreenshotProgram.h"
#include "app/support/WindowUnderTest.h"
#include "reference/NoisyPhases.h"
#include "support/LibtiffWriter.h"

#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTest>

#include <cstdio>

namespace {

constexpr int ImageSize = 256;

// An 8-bit TIFF with the pixel size a microscope would state, 0.5 µm as
// ImageJ writes it, so that the class table shows areas.
QString writeInput(const QString& folder)
{
    const std::vector<unsigned char> pixels = NoisyPhases::image(ImageSize, 45.0, 12345);
    LibtiffWriter::Page page;
    page.width = ImageSize;
    page.height = ImageSize;
    page.xResolution = 2.0f;
    page.yResolution = 2.0f;
    page.resolutionUnit = 1;
    page.description = QByteArrayLiteral("ImageJ=1.54f\nunit=micron\n");
    page.samples = QByteArray(reinterpret_cast<const char*>(pixels.data()),
                              qsizetype(pixels.size()));
    const QString path = QDir(folder).filePath(QStringLiteral("three-phases.tif"));
    return LibtiffWriter::write(path, "w", {page}) ? path : QString();
}

void hover(QGraphicsView* view, QPointF scenePoint)
{
    const QPoint position = view->mapFromScene(scenePoint);
    QMouseEvent move(QEvent::MouseMove, position, view->viewport()->mapToGlobal(position),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &move);
}

} // namespace

int main(int argc, char** argv)
{
    return ScreenshotProgram::run(argc, argv, [](const QString& folder) {
        const QString input = writeInput(folder);
        if (input.isEmpty()) {
            std::fprintf(stderr, "cannot write the test image\n");
            return QPixmap();
        }
        WindowUnderTest window;
        window.resize(1180, 860);
        if (!window.showExposed())
            return QPixmap();
        window.resizeDocks({window.findChild<QDockWidget*>(QStringLiteral("classesDock"))}, {230},
                           Qt::Vertical);
        window.open(input);
        window.widget<QLineEdit>("m_Beta")->setText(QStringLiteral("5.5"));
        window.widget<QLineEdit>("m_Gamma")->setText(QStringLiteral("0.1"));
        window.setLoops(5, 5);
        window.widget<QSpinBox>("m_NumClasses")->setValue(3);
        if (!window.segmentAndWait()) {
            std::fprintf(stderr, "the run did not finish\n");
            return QPixmap();
        }
        window.widget<QCheckBox>("colourLabels")->setChecked(true);
        window.widget<QCheckBox>("logCounts")->setChecked(true);
        QTest::qWait(200);
        const QRectF drawn = window.segmentedView()->scene()->sceneRect();
        hover(window.segmentedView(), drawn.center() + QPointF(drawn.width() / 5, 0));
        QTest::qWait(100);
        return window.grab();
    });
}
