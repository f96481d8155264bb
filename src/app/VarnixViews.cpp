// The two image views of the main window: the composition-mode list, opening
// the document and showing its input and segmented images in their panes,
// and the composite controls.
#include "app/Varnix.h"

#include <QEvent>
#include <QGraphicsScene>
#include <QImage>
#include <QStatusBar>

#include <iostream>
#include <iterator>

#include "imageio/GrayImageConversion.h"
#include "views/NorvImageGraphicsDelegate.h"
#include "widgets/RangeControl.h"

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

// What the status bar says when an image cannot be converted to gray.
const char* const conversionFailure = "Error creating NorvImage object from QImage";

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
    return openDocument(m_Document->inputPath(), m_Document->segmentedPath(), nullptr);
}

int Varnix::openDocument(const QString& input, const QString& segmented, QString* failure,
                         QString* note)
{
    const SegmentationDocument::Outcome opened = m_Document->open(input, segmented,
                                                                  m_RangeControl->mode());
    if (opened.ok && note)
        *note = opened.note;
    if (opened.ok)
        return 0;
    const QString stepFailure = openStepFailureText(opened.failedStep);
    if (!stepFailure.isEmpty())
        showStatus(stepFailure);
    if (opened.failedStep == SegmentationDocument::Outcome::Step::ConvertingSegmented)
        std::cout << "Error loading Segmented image from file" << std::endl;
    if (failure)
        *failure = opened.reason;
    return -1;
}

QString Varnix::openStepFailureText(SegmentationDocument::Outcome::Step step)
{
    using Step = SegmentationDocument::Outcome::Step;
    switch (step) {
    case Step::ReadingInput:
        return tr("Error loading image from file");
    case Step::ReadingSegmented:
        return tr("Error loading Segmented image from file");
    case Step::ConvertingSegmented:
    case Step::CopyingInput:
        return tr(conversionFailure);
    default:
        return QString();
    }
}

void Varnix::showOpenedDocument()
{
    replacePanes();
    showStackControls();
    showOpenedImageInsight();
    originalImageTitle->setText(m_Document->inputPath());
    mountImageTitle->setText(segmentedPaneTitle());
}

void Varnix::showRunResult()
{
    endLivePreview();
    if (!m_SegmentedImageGraphicsDelegate)
        return;
    m_SegmentedImageGraphicsDelegate->setCachedImage(m_Document->segmentedShown());
    refreshComposite();
    showClassInsight();
    showCuts();
}

void Varnix::showSavedDocument()
{
    mountImageTitle->setText(m_Document->segmentedPath());
}

void Varnix::replacePanes()
{
    // A document of a segmented file alone sets up only the segmented view.
    if (m_Document->hasInput())
        replacePane(originalImageGView, m_OriginalImageGScene, m_OriginalImageGraphicsDelegate,
                    m_Document->inputShown(), zoomIn, zoomOut, fitToWindow);
    replacePane(mountImageGView, m_SegmentedImageGScene, m_SegmentedImageGraphicsDelegate,
                m_Document->segmentedShown(), zoomIn_mount, zoomOut_mount, fitToWindow_mount);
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
        showFailure(OpenSource, tr(conversionFailure));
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

bool Varnix::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize
        && (watched == originalImageGView || watched == mountImageGView))
        emit parentResized();
    return QMainWindow::eventFilter(watched, event);
}
