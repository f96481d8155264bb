// The document workflow of the main window, over its SegmentationDocument:
// opening the input image and its segmented image, the unsaved-changes
// question, saving and closing.
#include "app/Varnix.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QStatusBar>

#include "engine/RunController.h"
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
    // Another input starts a new document from its own gray copy, so that
    // no result is ever shown, seeded or saved as another image's.
    if (initWithFile(imageFile, m_Document->segmentedPathFor(imageFile)))
        QRecentFileList::instance()->addFile(imageFile);
    // An open during a run leaves the parameter fields off until it ends.
    setWidgetListEnabled(!m_Run->isRunning());
}

void Varnix::_openSegmentedImage(QString file)
{
    if (file.isEmpty() || !mayReplaceDocument())
        return;
    initWithFile(m_Document->inputPath(), file);
    setWidgetListEnabled(!m_Run->isRunning());
}

bool Varnix::mayReplaceDocument()
{
    // Only a run's result is worth a question: the gray copy of an input
    // that was just opened can be made again at any time.
    return !m_Document->hasUnsavedRunResult() || _checkDirtyDocument() > 0;
}

bool Varnix::initWithFile(QString imageFile, QString segmentedFile)
{
    m_Run->stop(); // a run's result must never land in the document that replaces its own
    // The next dialog starts where this file lies, even when it fails.
    m_OpenDialogLastDirectory = QFileInfo(imageFile).path();
    QString failure;
    QString note;
    if (openDocument(imageFile, segmentedFile, &failure, &note) < 0) {
        showFailure(OpenSource, failure);
        return false;
    }
    dismissMessagesFrom(OpenSource);
    if (!note.isEmpty())
        showFailure(OpenSource, note, MessageArea::Kind::Warning);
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
    return saveSegmentedImageTo(m_Document->segmentedPath());
}

int Varnix::saveSegmentedImageTo(QString file)
{
    // What the pane shows is not what the document would write.
    if (m_LivePreviewShown) {
        showFailure(SaveSource,
                    tr("The segmented pane shows a Live preview of the image's centre: Segment "
                       "runs the whole image, which can then be saved"),
                    MessageArea::Kind::Warning);
        return -1;
    }
    const QString problem = m_Document->saveProblem();
    if (!problem.isEmpty()) {
        showFailure(SaveSource, problem, MessageArea::Kind::Warning);
        return -1;
    }
    if (file.isEmpty()) {
        file = askSegmentedFileName();
        if (file.isEmpty())
            return -1;
    }
    const SegmentationDocument::Outcome saved = m_Document->save(file);
    if (!saved.ok) {
        showFailure(SaveSource, saved.reason);
        return -1;
    }
    dismissMessagesFrom(SaveSource);
    showStatus(tr("Saved %1").arg(QDir::toNativeSeparators(file)));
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
    if (!m_Document->saveProblem().isEmpty()) {
        saveSegmentedImageTo(QString());
        return;
    }
    const QString file = askSegmentedFileName();
    if (file.isEmpty()) {
        m_Document->setSegmentedPath(QString());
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
    // A run still active is cancelled and its thread ended before the
    // questions, so that no result lands behind them and the answer is
    // about what the window shows.
    m_Run->stop();
    if (!mayCloseDuringBatch() || _checkDirtyDocument() < 0) {
        event->ignore();
        return;
    }
    // The close goes ahead: a batch still running is cancelled and its
    // threads ended, since the window takes the dialog with it; so is a
    // choice of parameters, whose values would land in a closed window.
    stopBatch();
    dropSuggestion();
    writeSettings();
    event->accept();
}
