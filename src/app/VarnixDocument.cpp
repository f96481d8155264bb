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
    if (imageFile.isEmpty() || !mayReplaceDocument())
        return;
    // A segmented file belongs to the input it was opened or saved for:
    // another input starts a new document from its own gray copy, so that
    // no result is ever shown, seeded or saved as another image's.
    const bool sameInput = !m_CurrentImageFile.isEmpty()
        && QFileInfo(imageFile) == QFileInfo(m_CurrentImageFile);
    const bool keepSegmentedFile = sameInput && QFileInfo::exists(m_OutputFile);
    if (initWithFile(imageFile, keepSegmentedFile ? m_OutputFile : QString()))
        QRecentFileList::instance()->addFile(imageFile);
    // An open during a run leaves the parameter fields off until it ends.
    setWidgetListEnabled(!isRunActive());
}

void Varnix::_openSegmentedImage(QString file)
{
    if (file.isEmpty() || !mayReplaceDocument())
        return;
    initWithFile(m_CurrentImageFile, file);
    setWidgetListEnabled(!isRunActive());
}

bool Varnix::mayReplaceDocument()
{
    // Only a run's result is worth a question: the gray copy of an input
    // that was just opened can be made again at any time.
    return !m_RunResultUnsaved || _checkDirtyDocument() > 0;
}

bool Varnix::initWithFile(QString imageFile, QString segmentedFile)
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
        showStatus(m_LoadFailure);
        return false;
    }
    m_RunResultUnsaved = false;
    originalImageTitle->setText(m_CurrentImageFile);
    if (!m_OutputFile.isEmpty()) {
        mountImageTitle->setText(m_OutputFile);
    } else {
        // The segmented view shows a gray copy of the input that has no file.
        mountImageTitle->setText(tr("Unsaved Segmented Image"));
        setWindowModified(true);
    }
    showInputMapping();
    return true;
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
    return saveSegmentedImageTo(m_OutputFile);
}

int Varnix::saveSegmentedImageTo(QString file)
{
    if (!m_SegmentedImageGraphicsDelegate) {
        showStatus(tr("There is no segmented image to save"));
        return -1;
    }
    const QImage image = m_SegmentedImageGraphicsDelegate->cachedImage();
    if (file.isEmpty()) {
        file = askSegmentedFileName();
        if (file.isEmpty())
            return -1;
    }

    // Written to a temporary file first, so that a failed write leaves the
    // earlier file as it was. The document takes the name only once the
    // file is written: a name that failed is no file to open or pair.
    const AtomicImageWriter::Result written = AtomicImageWriter::write(image, file,
                                                                       m_InputPixelSize);
    if (!written.ok) {
        showStatus(tr("Error saving segmented image to %1: %2")
                       .arg(QDir::toNativeSeparators(file), written.errorText));
        return -1;
    }
    m_OutputFile = file;
    mountImageTitle->setText(m_OutputFile);
    setWindowModified(false);
    m_RunResultUnsaved = false;
    showStatus(tr("Saved %1").arg(QDir::toNativeSeparators(m_OutputFile)));
    return 0;
}

QString Varnix::askSegmentedFileName()
{
    return m_Dialogs->saveFileName(this, tr("Save Segmented Image As ..."),
                                   m_OpenDialogLastDirectory + QDir::separator()
                                       + QStringLiteral("Segmented.tif"),
                                   tr("tif (*.tif *.tiff)"));
}

void Varnix::on_actionSave_triggered()
{
    saveSegmentedImage();
}

void Varnix::on_actionSave_As_triggered()
{
    // Always asks. A cancelled dialog leaves the document without a file,
    // so that the next "Save" asks again; a write that fails keeps the file
    // the document had, since the name tried is no file to open or pair.
    if (!m_SegmentedImageGraphicsDelegate) {
        saveSegmentedImageTo(QString());
        return;
    }
    const QString file = askSegmentedFileName();
    if (file.isEmpty()) {
        m_OutputFile.clear();
        return;
    }
    saveSegmentedImageTo(file);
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
