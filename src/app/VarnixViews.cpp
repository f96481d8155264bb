// The two image views of the main window: the composition-mode list, loading
// the input and segmented images into their panes, and the composite
// controls.
#include "app/Varnix.h"

#include <QFileInfo>
#include <QGraphicsScene>
#include <QImage>
#include <QStatusBar>

#include <iostream>
#include <iterator>

#include "imageio/GrayImageConversion.h"
#include "imageio/ImageFileReader.h"
#include "views/NorvImageGraphicsDelegate.h"

namespace {

// The items of the mode list and the delegate slot each selects, by index.
struct CompositionModeItem
{
    const char* text;
    void (NorvImageGraphicsDelegate::*select)();
};

const CompositionModeItem compositionModeItems[] = {
    {"Exclusion", &NorvImageGraphicsDelegate::setExclusionMode},
    {"Source", &NorvImageGraphicsDelegate::setSourceMode},
    {"Destination", &NorvImageGraphicsDelegate::setDestinationMode},
    {"Source Over", &NorvImageGraphicsDelegate::setSourceOverMode},
    {"Destination Over", &NorvImageGraphicsDelegate::setDestinationOverMode},
    {"Source In", &NorvImageGraphicsDelegate::setSourceInMode},
    {"Dest In", &NorvImageGraphicsDelegate::setDestInMode},
    {"Difference", &NorvImageGraphicsDelegate::setDifferenceMode},
    {"Dest Out", &NorvImageGraphicsDelegate::setDestOutMode},
    {"Source Atop", &NorvImageGraphicsDelegate::setSourceAtopMode},
    {"Dest Atop", &NorvImageGraphicsDelegate::setDestAtopMode},
    {"Plus", &NorvImageGraphicsDelegate::setPlusMode},
    {"Multiply", &NorvImageGraphicsDelegate::setMultiplyMode},
    {"Screen", &NorvImageGraphicsDelegate::setScreenMode},
    {"Overlay", &NorvImageGraphicsDelegate::setOverlayMode},
    {"Darken", &NorvImageGraphicsDelegate::setDarkenMode},
    {"Lighten", &NorvImageGraphicsDelegate::setLightenMode},
    {"Color Dodge", &NorvImageGraphicsDelegate::setColorDodgeMode},
    {"Color Burn", &NorvImageGraphicsDelegate::setColorBurnMode},
    {"Hard Light", &NorvImageGraphicsDelegate::setHardLightMode},
    {"Soft Light", &NorvImageGraphicsDelegate::setSoftLightMode},
};

constexpr int compositionModeCount = int(std::size(compositionModeItems));

} // namespace

void Varnix::setupGui()
{
    resize(width(), height() - 30);
    m_OriginalImageGScene = nullptr;
    m_SegmentedImageGScene = nullptr;

    // Filled silently: the window has nothing to react to yet.
    modeComboBox->blockSignals(true);
    // Sized to the items as they go in, so that the list's minimum below
    // holds its longest mode name; layouts give a combo box only its
    // minimum, which otherwise ignores the items.
    modeComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (int i = 0; i < compositionModeCount; ++i)
        modeComboBox->insertItem(i, QString::fromLatin1(compositionModeItems[i].text));
    modeComboBox->setCurrentIndex(0);
    modeComboBox->blockSignals(false);
    modeComboBox->setMinimumWidth(modeComboBox->sizeHint().width());
}

int Varnix::initGraphicViews()
{
    m_LoadFailure = tr("Error Loading Original Image");
    // Both images are read and converted before either pane changes, so that
    // a file that fails leaves the document that was open as it was.
    InputReading input;
    if (!m_CurrentImageFile.isEmpty()) {
        input = readInputImage(m_CurrentImageFile);
        if (!input.gray) {
            showStatus(tr("Error loading image from file"));
            return -1;
        }
    }

    QImage segmented;
    QSharedPointer<NorvImage> segmentedGray;
    if (!m_OutputFile.isEmpty() || !input.gray) {
        // An empty name names no file: there is nothing to show then.
        if (!m_OutputFile.isEmpty())
            segmented = readImageFile(m_OutputFile);
        if (segmented.isNull()) {
            showStatus(tr("Error loading Segmented image from file"));
            return -1;
        }
        segmentedGray = convertLoadedImage(segmented, m_OutputFile);
        if (!segmentedGray) {
            std::cout << "Error loading Segmented image from file" << std::endl;
            return -1;
        }
        // A segmentation labels the pixels of its image one for one.
        if (input.gray && segmented.size() != input.shown.size()) {
            m_LoadFailure =
                tr("Cannot use %1 as the segmentation of %2: it is %3 x %4 pixels, the image "
                   "%5 x %6")
                    .arg(QFileInfo(m_OutputFile).fileName(),
                         QFileInfo(m_CurrentImageFile).fileName())
                    .arg(segmented.width())
                    .arg(segmented.height())
                    .arg(input.shown.width())
                    .arg(input.shown.height());
            return -1;
        }
    } else {
        // Before any run the segmented view shows the input image, and a
        // separate gray copy of it seeds the first run.
        segmented = input.shown;
        segmentedGray = convertLoadedImage(segmented, m_CurrentImageFile);
        if (!segmentedGray)
            return -1;
    }

    if (input.gray)
        replacePane(originalImageGView, m_OriginalImageGScene, m_OriginalImageGraphicsDelegate,
                    input.shown, zoomIn, zoomOut, fitToWindow);
    adoptInputReading(input);
    m_SegmentedImage = segmentedGray;
    m_SegmentedIsInputCopy = m_OutputFile.isEmpty();
    replacePane(mountImageGView, m_SegmentedImageGScene, m_SegmentedImageGraphicsDelegate,
                segmented, zoomIn_mount, zoomOut_mount, fitToWindow_mount);
    showOpenedImageInsight();
    return 0;
}

QImage Varnix::readImageFile(const QString& path)
{
    // The status bar is narrow: the file's name says which file it was.
    ImageFileReader reader(path);
    const QImage image = reader.read();
    if (image.isNull())
        m_LoadFailure += QStringLiteral(": ") + QFileInfo(path).fileName() + QStringLiteral(": ")
            + reader.reason();
    return image;
}

QSharedPointer<NorvImage> Varnix::convertLoadedImage(const QImage& image, const QString& path)
{
    QSharedPointer<NorvImage> gray = convertQImageToGrayScaleNorvImage(image);
    if (!gray)
        m_LoadFailure += QStringLiteral(": ") + QFileInfo(path).fileName()
            + QStringLiteral(": not enough memory to convert the image to gray");
    return gray;
}

void Varnix::replacePane(QGraphicsView* view, QGraphicsScene*& scene,
                         NorvImageGraphicsDelegate*& delegate, const QImage& image,
                         QToolButton* zoomInButton, QToolButton* zoomOutButton,
                         QToolButton* fitButton)
{
    // Deleting the earlier delegate also drops its connections to the
    // buttons and to parentResized(); kept alive, every open would add one
    // more receiver to each button and one more redraw to each resize.
    delete delegate;
    delegate = nullptr;
    QGraphicsScene* const earlierScene = scene;

    scene = new QGraphicsScene(this);
    view->setScene(scene);
    delete earlierScene;

    delegate = new NorvImageGraphicsDelegate(this);
    delegate->setGraphicsView(view);
    delegate->setGraphicsScene(scene);
    delegate->setCachedImage(image);
    delegate->fitToWindow();

    connect(this, SIGNAL(parentResized()), delegate, SLOT(on_parentResized()),
            Qt::QueuedConnection);
    connect(zoomInButton, SIGNAL(clicked()), delegate, SLOT(increaseZoom()));
    connect(zoomOutButton, SIGNAL(clicked()), delegate, SLOT(decreaseZoom()));
    connect(fitButton, SIGNAL(clicked()), delegate, SLOT(fitToWindow()));
}

QSharedPointer<NorvImage> Varnix::convertQImageToGrayScaleNorvImage(QImage image)
{
    QSharedPointer<NorvImage> gray = GrayImageConversion::toNorvImage(image);
    if (!gray)
        showStatus(tr("Error creating NorvImage object from QImage"));
    return gray;
}

void Varnix::on_modeComboBox_currentIndexChanged()
{
    if (!m_SegmentedImageGraphicsDelegate)
        return;
    int index = modeComboBox->currentIndex();
    if (index < 0 || index >= compositionModeCount)
        index = 0;
    (m_SegmentedImageGraphicsDelegate->*compositionModeItems[index].select)();
    refreshComposite();
}

void Varnix::on_compositeWithOriginal_stateChanged(int)
{
    if (!m_SegmentedImageGraphicsDelegate)
        return;
    refreshComposite();
}

void Varnix::refreshComposite()
{
    m_SegmentedImageGraphicsDelegate->setOverlayImage(
        m_OriginalImageGraphicsDelegate ? m_OriginalImageGraphicsDelegate->cachedImage()
                                        : QImage());
    m_SegmentedImageGraphicsDelegate->setCompositeImages(compositeWithOriginal->isChecked());
    m_SegmentedImageGraphicsDelegate->updateGraphicsScene(true);
}

// Only a signal: the delegates' queued connections let them re-fit once the
// views have their final sizes.
void Varnix::resizeEvent(QResizeEvent*)
{
    emit parentResized();
}
