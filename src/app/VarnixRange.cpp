// The range mode of input of more than 8 bits: the Range control in the
// status bar, reading the input through it, and converting the open input
// again when the mode changes.
#include "app/Varnix.h"

#include <QFileInfo>
#include <QImage>
#include <QStatusBar>

#include "imageio/GrayImageConversion.h"
#include "imageio/InputImageReader.h"
#include "views/NorvImageGraphicsDelegate.h"
#include "widgets/RangeControl.h"

void Varnix::setupRangeControl()
{
    m_RangeControl = new RangeControl(this);
    m_RangeControl->setObjectName(QStringLiteral("rangeControl"));
    statusBar()->addPermanentWidget(m_RangeControl);
    connect(m_RangeControl, SIGNAL(modeChanged()), this, SLOT(receiveRangeModeChanged()));
}

QSharedPointer<NorvImage> Varnix::readInputImage(const QString& path, QImage* shown,
                                                 QString* mapping, PixelSize* pixelSize)
{
    InputImageReader reader(path, m_RangeControl->mode());
    QSharedPointer<NorvImage> gray = reader.readGray(0);
    QImage image = reader.decodedImage();
    if (gray) {
        // A high-depth image shows as the bytes it was mapped to: Qt would
        // show a 12-bit image almost black.
        if (GrayImageConversion::isHighDepth(image))
            image = GrayImageConversion::toDisplayImage(*gray);
        else
            GrayImageConversion::applyGrayRamp(image);
    }
    if (!gray || image.isNull()) {
        m_LoadFailure += QStringLiteral(": ") + QFileInfo(path).fileName() + QStringLiteral(": ")
            + (gray ? QStringLiteral("not enough memory to show the image") : reader.reason());
        return {};
    }
    *shown = image;
    *mapping = reader.mappingText();
    *pixelSize = reader.file().pixelSize(0);
    return gray;
}

void Varnix::showInputMapping()
{
    showStatus(m_InputMapping.isEmpty() ? tr("Input Image Loaded") : m_InputMapping);
    m_RangeControl->setNote(m_CurrentImageFile.isEmpty() || !m_InputMapping.isEmpty()
                                ? m_InputMapping
                                : tr("8-bit input: not mapped"));
}

void Varnix::receiveRangeModeChanged()
{
    if (m_CurrentImageFile.isEmpty() || !m_OriginalImageGraphicsDelegate
        || !m_SegmentedImageGraphicsDelegate)
        return;
    // A run's result would belong to the bytes it was given.
    stopRun();
    // The two panes share one image while the segmented pane shows the
    // input's gray copy; a result or a segmented file is an image of its
    // own and stays.
    const bool segmentedIsCopy = m_SegmentedImageGraphicsDelegate->cachedImage().cacheKey()
        == m_OriginalImageGraphicsDelegate->cachedImage().cacheKey();
    m_LoadFailure = tr("Error Loading Original Image");
    QImage shown;
    QString mapping;
    PixelSize pixelSize;
    const QSharedPointer<NorvImage> original = readInputImage(m_CurrentImageFile, &shown, &mapping,
                                                              &pixelSize);
    QSharedPointer<NorvImage> seed;
    if (original && segmentedIsCopy)
        seed = convertLoadedImage(shown, m_CurrentImageFile);
    if (!original || (segmentedIsCopy && !seed)) {
        showStatus(m_LoadFailure);
        return;
    }
    // Both panes get new delegates, the segmented one last as on every
    // open; it keeps its image unless that was the input's copy.
    const QImage segmented = segmentedIsCopy ? shown
                                             : m_SegmentedImageGraphicsDelegate->cachedImage();
    replacePane(originalImageGView, m_OriginalImageGScene, m_OriginalImageGraphicsDelegate, shown,
                zoomIn, zoomOut, fitToWindow);
    replacePane(mountImageGView, m_SegmentedImageGScene, m_SegmentedImageGraphicsDelegate,
                segmented, zoomIn_mount, zoomOut_mount, fitToWindow_mount);
    m_OriginalImage = original;
    if (segmentedIsCopy)
        m_SegmentedImage = seed;
    refreshComposite();
    m_InputMapping = mapping;
    m_InputPixelSize = pixelSize;
    showInputMapping();
}
