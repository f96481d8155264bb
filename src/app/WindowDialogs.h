#pragma once

#include "app/LabelExportDialog.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

// The one place through which the main window asks the user a question or
// lets them pick a file. The window owns one; tests hand it a scripted
// subclass so that no person has to answer.
class WindowDialogs
{
public:
    WindowDialogs() = default;
    virtual ~WindowDialogs();

    WindowDialogs(const WindowDialogs&) = delete;
    WindowDialogs& operator=(const WindowDialogs&) = delete;

    // A modal warning box with the given standard buttons. escapeButton is
    // the answer when the box is closed without a button; NoButton lets the
    // box choose it. Returns the button that ended the box.
    virtual QMessageBox::StandardButton warning(QWidget* parent, const QString& title,
                                                const QString& text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton,
                                                QMessageBox::StandardButton escapeButton);

    // The native file dialogs, with no options. An empty result means the
    // user cancelled.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& startPath,
                                 const QString& filter);
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& startPath,
                                 const QString& filter);
    // Several files to open; empty when the user cancelled.
    virtual QStringList openFileNames(QWidget* parent, const QString& caption,
                                      const QString& startPath, const QString& filter);
    // An existing folder; empty when the user cancelled.
    virtual QString existingFolder(QWidget* parent, const QString& caption,
                                   const QString& startPath);

    // File > Export Labels... (LabelExportDialog) for a segmentation of
    // classes classes, starting from *choice; false when cancelled,
    // otherwise *choice is what was chosen.
    virtual bool labelExport(QWidget* parent, int classes, LabelExportDialog::Choice* choice);
};
