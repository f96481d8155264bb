// Stacks in the main window: the page slider under the panes with Page Up
// and Page Down, how a stack is segmented (its pages one by one or as one
// volume), and the cuts across its pages in a dock of their own.
#include "app/Varnix.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QScrollBar>

#include "views/NorvImageGraphicsDelegate.h"
#include "views/OrthogonalCuts.h"
#include "views/PixelReadout.h"
#include "widgets/StackBar.h"
#include "widgets/VolumeOptions.h"

namespace {

QPoint scrollOf(const QGraphicsView* view)
{
    return {view->horizontalScrollBar()->value(), view->verticalScrollBar()->value()};
}

void scrollTo(QGraphicsView* view, QPoint place)
{
    view->horizontalScrollBar()->setValue(place.x());
    view->verticalScrollBar()->setValue(place.y());
}

QAction* pageAction(const QString& text, const char* name, Qt::Key key, QWidget* window)
{
    auto* action = new QAction(text, window);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(QKeySequence(key));
    // Wherever the focus is: a page is what Page Up and Page Down turn in
    // this window, the image panes' own scrolling included.
    action->setShortcutContext(Qt::WindowShortcut);
    action->setEnabled(false);
    window->addAction(action);
    return action;
}

} // namespace

void Varnix::setupStack()
{
    m_StackBar = new StackBar(centralwidget);
    m_StackBar->setObjectName(QStringLiteral("stackBar"));
    connect(m_StackBar, &StackBar::pageChosen, m_Document, &SegmentationDocument::setCurrentPage);
    connect(m_Document, &SegmentationDocument::pageChanged, this, &Varnix::showDocumentPage);
    m_VolumeOptions = new VolumeOptions(centralwidget);
    m_VolumeOptions->setObjectName(QStringLiteral("volumeOptions"));
    // Right under the panes whose page the slider chooses, and beside it
    // how the pages are segmented: a row that the slider's stretch keeps
    // within the width of the parameters.
    auto* stackRow = new QHBoxLayout;
    stackRow->setObjectName(QStringLiteral("stackRow"));
    stackRow->setSpacing(16);
    stackRow->addWidget(m_StackBar, 1);
    stackRow->addWidget(m_VolumeOptions);
    verticalLayout_2->insertLayout(verticalLayout_2->indexOf(splitter) + 1, stackRow);
    // Hidden until a stack opens, and so never in the size the window
    // takes at first; laid out at their own size all the same, so that
    // every control of the form always has the room its text needs.
    const QList<QWidget*> stackControls{m_StackBar, m_VolumeOptions};
    for (QWidget* controls : stackControls) {
        controls->hide();
        controls->resize(controls->sizeHint());
        controls->layout()->activate();
    }
    QLineEdit* weight = m_VolumeOptions->weightField();
    connect(weight, &QLineEdit::textChanged, this, [weight] { markField(weight, false); });

    m_PreviousPage = pageAction(tr("Previous Page"), "actionPrevious_Page", Qt::Key_PageUp, this);
    m_NextPage = pageAction(tr("Next Page"), "actionNext_Page", Qt::Key_PageDown, this);
    connect(m_PreviousPage, &QAction::triggered, this, &Varnix::showPreviousPage);
    connect(m_NextPage, &QAction::triggered, this, &Varnix::showNextPage);
    setupCutsDock();
    if (QMenu* view = findChild<QMenu*>(QStringLiteral("menuView"))) {
        view->addAction(m_CutsDock->toggleViewAction());
        view->addSeparator();
        view->addAction(m_PreviousPage);
        view->addAction(m_NextPage);
    }
}

void Varnix::setupCutsDock()
{
    m_Cuts = new OrthogonalCuts;
    m_CutsDock = new QDockWidget(tr("Cuts"), this);
    m_CutsDock->setObjectName(QStringLiteral("cutsDock"));
    m_CutsDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
                            | QDockWidget::DockWidgetFloatable);
    m_CutsDock->setWidget(m_Cuts);
    // Beside the panes whose cursor it follows, as tall as they are.
    addDockWidget(Qt::RightDockWidgetArea, m_CutsDock);
    // Hidden until a stack opens: the window's first size is that of an
    // image's window.
    m_CutsDock->hide();
    connect(m_PixelReadout, &PixelReadout::pixelHovered, m_Cuts, &OrthogonalCuts::setPosition);
    connect(m_Cuts, &OrthogonalCuts::pageChosen, m_Document, &SegmentationDocument::setCurrentPage);
}

void Varnix::showStackControls()
{
    const int pages = m_Document->pageCount();
    const bool stack = pages > 1;
    m_StackBar->setPages(pages);
    m_StackBar->setPage(m_Document->currentPage());
    m_StackBar->setVisible(stack);
    m_VolumeOptions->setVisible(stack);
    m_ClassScope->setVisible(stack);
    m_PreviousPage->setEnabled(stack);
    m_NextPage->setEnabled(stack);
    // The cuts come with a stack, a quarter of the window wide.
    if (stack && m_CutsDock->isHidden()) {
        m_CutsDock->show();
        resizeDocks({m_CutsDock}, {width() / 4}, Qt::Horizontal);
    } else if (!stack) {
        m_CutsDock->hide();
    }
    m_PixelReadout->setPages(pages);
    m_PixelReadout->setPage(m_Document->currentPage());
    // Pages far apart weigh less, and are drawn as far apart as they are.
    const PixelSize size = m_Document->input().pixelSize();
    m_VolumeOptions->showDefaultWeight(size.calibration(), size.spacing());
    m_Cuts->setPageScale(1.0 / VolumeOptions::defaultWeight(size.calibration(), size.spacing()));
    showCuts();
}

void Varnix::showCuts()
{
    if (m_Document->pageCount() < 2) {
        m_Cuts->setVolumes({}, {}, 1);
        return;
    }
    // In the segmented pane's colours, which showLabelColours() gives both.
    m_Cuts->setVolumes(m_Document->hasInput() ? m_Document->inputImage()
                                              : m_Document->segmentedImage(),
                       m_Document->segmentedImage(), m_Document->pageCount());
    m_Cuts->setPage(m_Document->currentPage());
}

void Varnix::showDocumentPage()
{
    // Another page is looked at in the same place and at the same zoom.
    const QPoint originalPlace = scrollOf(originalImageGView);
    const QPoint segmentedPlace = scrollOf(mountImageGView);
    if (m_OriginalImageGraphicsDelegate && m_Document->hasInput()) {
        m_OriginalImageGraphicsDelegate->setCachedImage(m_Document->inputShown());
        m_OriginalImageGraphicsDelegate->updateGraphicsScene(true);
    }
    if (m_SegmentedImageGraphicsDelegate)
        m_SegmentedImageGraphicsDelegate->setCachedImage(m_Document->segmentedShown());
    const int page = m_Document->currentPage();
    m_StackBar->setPage(page);
    m_Cuts->setPage(page);
    m_PixelReadout->setPage(page);
    // The page's classes, and the segmented pane drawn with them.
    showHistogramCounts();
    showClassInsight();
    scrollTo(originalImageGView, originalPlace);
    scrollTo(mountImageGView, segmentedPlace);
}

void Varnix::showPreviousPage()
{
    m_Document->setCurrentPage(m_Document->currentPage() - 1);
}

void Varnix::showNextPage()
{
    m_Document->setCurrentPage(m_Document->currentPage() + 1);
}
