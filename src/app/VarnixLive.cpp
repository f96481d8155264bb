// Live tuning: with "Live" ticked, the form's values are run again once
// typing pauses, on the whole image or, for a large one, as a preview of its
// central crop.
#include "app/Varnix.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>

#include <cstring>
#include <new>

#include "app/LiveTuningPlan.h"
#include "app/SegmentFilesDialog.h"
#include "engine/ParameterSuggestion.h"
#include "engine/RunController.h"
#include "image/NorvImage.h"
#include "imageio/GrayImageConversion.h"
#include "views/NorvImageGraphicsDelegate.h"
#include "widgets/ClassPalette.h"

namespace {

// The rows of region of image, as an image of its own; null when there is
// no memory for it.
QSharedPointer<NorvImage> cropOf(const NorvImage& image, const QRect& region)
{
    auto crop = QSharedPointer<NorvImage>::create();
    unsigned char* pixels = nullptr;
    try {
        pixels = crop->allocateImageBuffer(region.width(), region.height(), true);
    } catch (const std::bad_alloc&) {
        return {};
    }
    const auto width = std::size_t(region.width());
    for (int y = 0; y < region.height(); ++y)
        std::memcpy(pixels + std::size_t(y) * width,
                    image.getPointer((unsigned long)(region.y() + y)
                                         * (unsigned long)(image.getImagePixelWidth())
                                     + (unsigned long)(region.x())),
                    width);
    return crop;
}

} // namespace

void Varnix::setupLive()
{
    m_LiveBox = new QCheckBox(tr("Live"), this);
    m_LiveBox->setObjectName(QStringLiteral("liveTuning"));
    m_LiveBox->setFocusPolicy(Qt::ClickFocus);
    m_LiveBox->setToolTip(tr("Segment again as the parameters change; a large image gets a "
                             "preview of its centre until Segment runs the whole image"));
    horizontalLayout_3->insertWidget(horizontalLayout_3->indexOf(m_SuggestBtn), m_LiveBox);
    connect(m_LiveBox, &QCheckBox::toggled, this, &Varnix::toggleLive);

    m_LiveTimer = new QTimer(this);
    m_LiveTimer->setSingleShot(true);
    m_LiveTimer->setInterval(LiveTuningPlan::PauseMilliseconds);
    connect(m_LiveTimer, &QTimer::timeout, this, &Varnix::startLiveRun);
    for (QLineEdit* weight : {m_Beta, m_Gamma})
        connect(weight, &QLineEdit::textChanged, this, &Varnix::scheduleLiveRun);
    for (QSpinBox* loops : {m_EmIterations, m_MpmIterations, m_NumClasses})
        connect(loops, &QSpinBox::valueChanged, this, &Varnix::scheduleLiveRun);
    // A preview belongs to the image it was made of.
    connect(m_Document, &SegmentationDocument::opened, this, &Varnix::endLivePreview);
    connect(m_Document, &SegmentationDocument::inputRemapped, this, &Varnix::endLivePreview);
}

void Varnix::toggleLive(bool live)
{
    if (live) {
        m_LiveTimer->start();
        return;
    }
    m_LiveTimer->stop();
    if (m_LiveRun != LiveRun::None)
        m_Run->stop();
    endLivePreview();
}

void Varnix::scheduleLiveRun()
{
    if (!m_LiveBox->isChecked())
        return;
    // Cancelled now rather than when the pause ends: its cores go to the
    // next run, and its end is passed on before that run starts.
    if (m_LiveRun != LiveRun::None)
        m_Run->cancel();
    m_LiveTimer->start();
}

void Varnix::startLiveRun()
{
    // A stack is tuned on its own page by Segment: its run is of every page.
    const bool batchOrStack = (m_SegmentFiles && m_SegmentFiles->isRunning())
        || m_Document->pageCount() > 1;
    const bool segmentRuns = m_Run->isRunning() && m_LiveRun == LiveRun::None;
    SegmentationParameters parameters;
    if (!m_LiveBox->isChecked() || batchOrStack || segmentRuns || m_Suggestion->isRunning()
        || !segmentationProblem().isEmpty() || !formParameters(&parameters).isEmpty())
        return;
    m_Run->stop();
    const QSharedPointer<NorvImage> input = m_Document->inputImage();
    const int width = input->getImagePixelWidth();
    const int height = input->getImagePixelHeight();
    m_LiveRegion = LiveTuningPlan::region(width, height, parameters.emIterations,
                                          parameters.mpmIterations);
    const bool whole = m_LiveRegion == QRect(0, 0, width, height);
    const QSharedPointer<NorvImage> liveInput = whole ? input : cropOf(*input, m_LiveRegion);
    // The labels start from the image itself, never from the last result.
    m_LiveOutput = liveInput
        ? cropOf(*liveInput,
                 QRect(0, 0, liveInput->getImagePixelWidth(), liveInput->getImagePixelHeight()))
        : QSharedPointer<NorvImage>();
    parameters.threads = threadsBesideBatch();
    if (!m_LiveOutput || !m_Run->start(liveInput, m_LiveOutput, parameters)) {
        m_LiveOutput.reset();
        return;
    }
    m_LiveRun = whole ? LiveRun::Whole : LiveRun::Preview;
    noteWindowRun(true);
    m_ProgressReports = 0;
}

void Varnix::receiveLiveResult(const SegmentationOutcome& outcome)
{
    const QSharedPointer<NorvImage> segmented = m_Document->segmentedImage();
    if (m_LiveRun == LiveRun::Whole && segmented && m_LiveOutput
        && segmented->getTotalPixels() == m_LiveOutput->getTotalPixels()) {
        std::memcpy(segmented->getImageBuffer(), m_LiveOutput->getImageBuffer(),
                    std::size_t(segmented->getTotalPixels()));
        const SegmentationDocument::Outcome adopted =
            m_Document->adoptRunResult(segmented, outcome, m_Run->parameters());
        if (adopted.ok)
            showStatus(tr("Live: ") + runFinishedText(false));
        else
            showFailure(SegmentSource, adopted.reason);
    } else if (m_LiveRun == LiveRun::Preview) {
        showLivePreview();
    }
    m_LiveRun = LiveRun::None;
    m_LiveOutput.reset();
}

void Varnix::showLivePreview()
{
    const QSharedPointer<NorvImage> input = m_Document->inputImage();
    if (!m_SegmentedImageGraphicsDelegate || !input || !m_LiveOutput)
        return;
    // The crop's labels over the input's gray, so that the pane keeps the
    // image's size and stays linked with the input pane.
    const int width = input->getImagePixelWidth();
    const QSharedPointer<NorvImage> shown =
        cropOf(*input, QRect(0, 0, width, input->getImagePixelHeight()));
    for (int y = 0; shown && y < m_LiveRegion.height(); ++y)
        std::memcpy(shown->getPointer((unsigned long)(m_LiveRegion.y() + y) * (unsigned long)(width)
                                      + (unsigned long)(m_LiveRegion.x())),
                    m_LiveOutput->getPointer((unsigned long)(y)
                                             * (unsigned long)(m_LiveRegion.width())),
                    std::size_t(m_LiveRegion.width()));
    const QImage display = shown ? GrayImageConversion::toDisplayImage(*shown) : QImage();
    if (display.isNull())
        return;
    m_LivePreviewShown = true;
    const int classes = m_Run->parameters().numberOfClasses;
    m_SegmentedImageGraphicsDelegate->setDisplayColours(
        m_ColourLabels->isChecked() ? ClassPalette::colourTable(classes) : QList<QRgb>());
    m_SegmentedImageGraphicsDelegate->setCachedImage(display);
    refreshComposite();
    const QString part =
        tr("the central %1 x %2 pixels").arg(m_LiveRegion.width()).arg(m_LiveRegion.height());
    // Short enough to be read whole in a narrow pane; the status bar says
    // what runs the whole image.
    mountImageTitle->setText(tr("Live preview of %1, not saved").arg(part));
    showStatus(
        tr("Live preview of %1 in %2 s; Segment runs the whole image")
            .arg(part, QString::number(double(m_Run->elapsedMilliseconds()) / 1000.0, 'f', 1)));
}

void Varnix::endLivePreview()
{
    if (!m_LivePreviewShown)
        return;
    m_LivePreviewShown = false;
    mountImageTitle->setText(segmentedPaneTitle());
    if (!m_SegmentedImageGraphicsDelegate)
        return;
    m_SegmentedImageGraphicsDelegate->setCachedImage(m_Document->segmentedShown());
    showLabelColours();
}

QString Varnix::segmentedPaneTitle() const
{
    // Without a file the segmented view shows the input's gray copy.
    return m_Document->segmentedPath().isEmpty() ? tr("Unsaved Segmented Image")
                                                 : m_Document->segmentedPath();
}
