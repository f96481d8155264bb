// The range mode of input of more than 8 bits: the Range control in the
// status bar, reading the input through it, and converting the open input
// again when the mode changes.
#include "app/Varnix.h"

#include <QFileInfo>
#include <QImage>
#include <QStatusBar>

#include <cstring>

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

namespace {

// The 16-bit gray samples of a high-depth image, as the mapping read them;
// null when there is no memory for them.
QImage rawGrayOf(const QImage& decoded)
{
    // A gray image already holds them: shared, not copied.
    if (decoded.format() == QImage::Format_Grayscale16)
        return decoded;
    QImage raw(decoded.size(), QImage::Format_Grayscale16);
    if (raw.isNull())
        return raw;
    const std::size_t rowBytes = std::size_t(decoded.width()) * sizeof(std::uint16_t);
    GrayImageConversion::forEachGrayRow(decoded, [&raw, rowBytes](const std::uint16_t* row, int y) {
        std::memcpy(raw.scanLine(y), row, rowBytes);
    });
    return raw;
}

} // namespace

Varnix::InputReading Varnix::readInputImage(const QString& path)
{
    InputImageReader reader(path, m_RangeControl->mode());
    InputReading reading;
    reading.gray = reader.readGray(0);
    QImage image = reader.decodedImage();
    if (reading.gray) {
        // A high-depth image shows as the bytes it was mapped to: Qt would
        // show a 12-bit image almost black.
        if (GrayImageConversion::isHighDepth(image)) {
            reading.rawGray = rawGrayOf(image);
            image = GrayImageConversion::toDisplayImage(*reading.gray);
        } else {
            GrayImageConversion::applyGrayRamp(image);
        }
    }
    if (!reading.gray || image.isNull()) {
        m_LoadFailure += QStringLiteral(": ") + QFileInfo(path).fileName() + QStringLiteral(": ")
            + (reading.gray ? QStringLiteral("not enough memory to show the image")
                            : reader.reason());
        reading.gray.reset();
        return reading;
    }
    reading.shown = image;
    reading.mapping = reader.mappingText();
    reading.pixelSize = reader.file().pixelSize(0);
    reading.range = reader.mapping();
    return reading;
}

void Varnix::adoptInputReading(const InputReading& reading)
{
    // A document of a segmented file alone keeps the input it had: none.
    if (reading.gray)
        m_OriginalImage = reading.gray;
    m_InputMapping = reading.mapping;
    m_InputPixelSize = reading.pixelSize;
    m_InputRange = reading.range;
    m_InputRawGray = reading.rawGray;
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
    const InputReading reading = readInputImage(m_CurrentImageFile);
    const QImage& shown = reading.shown;
    QSharedPointer<NorvImage> seed;
    if (reading.gray && segmentedIsCopy)
        seed = convertLoadedImage(shown, m_CurrentImageFile);
    if (!reading.gray || (segmentedIsCopy && !seed)) {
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
    adoptInputReading(reading);
    if (segmentedIsCopy)
        m_SegmentedImage = seed;
    refreshComposite();
    // The panes have new delegates and the input new bytes: the histogram,
    // the linked views and the readout follow them. A kept result's class
    // model belongs to the bytes it was fitted to, so its rows go.
    showOpenedImageInsight();
    showInputMapping();
}
