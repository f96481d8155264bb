// The document of the main window: opening the input image and its
// segmented image, the unsaved-changes question, saving and closing.
#include "app/Varnix.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QStatusBar>

#include "imageio/AtomicImageWriter.h"
#include "views/NorvImageGraphicsDelegate.h"
#include "widgets/QRecentFileList.h"

void Varnix::on_actionOpen_triggered()
{
    QString file = m_Dialogs->openFileName(this, tr("Open Image File"), m_OpenDialogLastDirectory,
                                           tr("Images (*.tif *.tiff)"));
    if (!file.isEmpty())
        _openFile(file);
}

void Varnix::on_actionOpen_Segmented_Image_triggered()
{
    const QString file = m_Dialogs->openFileName(this, tr("Open Segmented Image File"),
                                                 m_OpenDialogLastDirectory,
                                                 tr("Images (*.tif *.tiff)"));
    if (!file.isEmpty())
        _openSegmentedImage(file);
}

void Varnix::_openFile(QString& imageFile)
{
    if (imageFile.isEmpty())
        return;
    // The segmented file opened or saved earlier stays the document's.
    initWithFile(imageFile, m_OutputFile);
    QRecentFileList::instance()->addFile(imageFile);
    // An open during a run leaves the parameter fields off until it ends.
    setWidgetListEnabled(!isRunActive());
}

void Varnix::_openSegmentedImage(QString file)
{
    if (file.isEmpty())
        return;
    initWithFile(m_CurrentImageFile, file);
    setWidgetListEnabled(!isRunActive());
}

void Varnix::initWithFile(QString imageFile, QString segmentedFile)
{
    stopRun(); // a run's result must never land in the document that replaces its own
    // The next dialog starts where this file lies, even when it fails.
    m_OpenDialogLastDirectory = QFileInfo(imageFile).path();
    const QString previousImageFile = m_CurrentImageFile;
    const QString previousOutputFile = m_OutputFile;
    m_CurrentImageFile = imageFile;
    m_OutputFile = segmentedFile;

    if (initGraphicViews() < 0) {
        // The document that was open stays the document, paths included, so
        // that a later save cannot write its image under the failed name.
        m_CurrentImageFile = previousImageFile;
        m_OutputFile = previousOutputFile;
        const QString failed = tr("Error Loading Original Image");
        showStatus(m_LoadFailure.isEmpty() ? failed
                                           : failed + QStringLiteral(": ") + m_LoadFailure);
        return;
    }
    originalImageTitle->setText(m_CurrentImageFile);
    if (!m_OutputFile.isEmpty()) {
        mountImageTitle->setText(m_OutputFile);
    } else {
        // The segmented view shows a gray copy of the input that has no file.
        mountImageTitle->setText(tr("Unsaved Segmented Image"));
        setWindowModified(true);
    }
    showInputMapping();
}

int Varnix::_checkDirtyDocument()
{
    if (!isWindowModified())
        return 1;
    const QMessageBox::StandardButton answer = m_Dialogs->warning(
        this, tr("ZO-ZER"), tr("The Image has been modified.\nDo you want to save your changes?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save,
        QMessageBox::Cancel);
    if (answer == QMessageBox::Discard)
        return 1;
    // "Save" goes ahead only once the file has really been written.
    if (answer == QMessageBox::Save)
        return saveSegmentedImage() == 0 ? 1 : -1;
    return -1;
}

int Varnix::saveSegmentedImage()
{
    if (!m_SegmentedImageGraphicsDelegate) {
        showStatus(tr("There is no segmented image to save"));
        return -1;
    }
    const QImage image = m_SegmentedImageGraphicsDelegate->cachedImage();
    if (m_OutputFile.isEmpty()) {
        const QString file = m_Dialogs->saveFileName(this, tr("Save Segmented Image As ..."),
                                                     m_OpenDialogLastDirectory + QDir::separator()
                                                         + QStringLiteral("Segmented.tif"),
                                                     tr("tif (*.tif *.tiff)"));
        if (file.isEmpty())
            return -1;
        m_OutputFile = file;
    }

    // Written to a temporary file first, so that a failed write leaves the
    // earlier file as it was.
    const AtomicImageWriter::Result written = AtomicImageWriter::write(image, m_OutputFile,
                                                                       m_InputPixelSize);
    if (!written.ok) {
        showStatus(tr("Error saving segmented image to %1: %2")
                       .arg(QDir::toNativeSeparators(m_OutputFile), written.errorText));
        return -1;
    }
    mountImageTitle->setText(m_OutputFile);
    setWindowModified(false);
    return 0;
}

void Varnix::on_actionSave_triggered()
{
    saveSegmentedImage();
}

void Varnix::on_actionSave_As_triggered()
{
    // An empty name makes the save ask for one.
    m_OutputFile = QString();
    saveSegmentedImage();
}

void Varnix::on_actionClose_triggered()
{
    QWidget* window = QApplication::activeWindow();
    (window ? window : this)->close();
}

void Varnix::on_actionExit_triggered()
{
    close();
}

void Varnix::closeEvent(QCloseEvent* event)
{
    if (_checkDirtyDocument() < 0) {
        event->ignore();
        return;
    }
    // The close goes ahead: a run still active is cancelled and its thread
    // ended first, since the window takes the thread with it.
    stopRun();
    writeSettings();
    event->accept();
}
