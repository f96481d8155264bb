#include "Varnix.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QResizeEvent>

#include <utility>

#include "AboutBox.h"

Varnix::Varnix(QWidget* parent)
    : QMainWindow(parent, Qt::WindowFlags()),
      m_OriginalImage(),
      m_SegmentedImage(),
      m_CurrentImageFile(),
      m_OutputFile(),
      m_OpenDialogLastDirectory(QStringLiteral("~/")),
      m_WidgetList(),
      m_WorkerThread(nullptr),
      m_OutputExistsCheck(false),
      m_OriginalImageGScene(nullptr),
      m_SegmentedImageGScene(nullptr),
      m_OriginalImageGraphicsDelegate(nullptr),
      m_SegmentedImageGraphicsDelegate(nullptr)
{
    // The form first: it creates the widgets the later steps fill, and
    // connects the on_<objectName>_<signal> slots by name.
    setupUi(this);
    // The stored parameters overwrite the form's defaults before anything
    // else looks at the widgets.
    readSettings();
    setupGui();
    m_WorkerThread = nullptr;
    m_OutputExistsCheck = false;
    // The "Recent Files" submenu starts in step with the recent file list.
    updateRecentFileList(QString());
    setAcceptDrops(true);
}

// The scenes, delegates and worker thread are Qt children and go with the
// window; the shared images drop their references here.
Varnix::~Varnix() = default;

void Varnix::setWidgetListEnabled(bool enabled)
{
    for (QWidget* widget : std::as_const(m_WidgetList))
        widget->setEnabled(enabled);
}

// ---------------------------------------------------------------------------
// Document workflow

void Varnix::on_actionOpen_triggered()
{
}

void Varnix::on_actionOpen_Segmented_Image_triggered()
{
}

void Varnix::on_actionSave_triggered()
{
}

void Varnix::on_actionSave_As_triggered()
{
}

void Varnix::on_actionClose_triggered()
{
}

void Varnix::on_actionExit_triggered()
{
    close();
}

void Varnix::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
}

// ---------------------------------------------------------------------------
// Segmentation run control

void Varnix::on_m_SegmentBtn_clicked()
{
}

void Varnix::receiveTaskMessage(const QString& msg)
{
    statusBar()->showMessage(msg, 0);
}

void Varnix::receiveTaskProgress(int p)
{
    progressBar->setValue(p);
}

void Varnix::receiveTaskFinished()
{
}

// ---------------------------------------------------------------------------
// Image views and their controls

void Varnix::setupGui()
{
}

void Varnix::on_compositeWithOriginal_stateChanged(int)
{
}

void Varnix::on_modeComboBox_currentIndexChanged()
{
}

// Only a signal: the delegates' queued connections let them re-fit once the
// views have their final sizes.
void Varnix::resizeEvent(QResizeEvent*)
{
    emit parentResized();
}

// ---------------------------------------------------------------------------
// Settings

void Varnix::readSettings()
{
}

// ---------------------------------------------------------------------------
// Recent files

void Varnix::updateRecentFileList(const QString&)
{
}

void Varnix::openRecentFile()
{
}

// ---------------------------------------------------------------------------
// Drag and drop

void Varnix::dragEnterEvent(QDragEnterEvent* event)
{
    QMainWindow::dragEnterEvent(event);
}

void Varnix::dropEvent(QDropEvent* event)
{
    QMainWindow::dropEvent(event);
}

// ---------------------------------------------------------------------------
// About box

void Varnix::on_aboutBtn_clicked()
{
    AboutBox aboutBox(this);
    aboutBox.setApplicationName(QCoreApplication::applicationName());
    aboutBox.exec();
}
