/*
 * Runs each dialog modally on a local object or through Qt's static file dialogs, so a call
 * returns only once the user has answered and nothing is kept between calls.
 */
#include "app/WindowDialogs.h"

#include <QFileDialog>

// Out of line, which gives compilers that place the vtable by the first non-inline virtual
// function a single home for it.
WindowDialogs::~WindowDialogs() = default;

QMessageBox::StandardButton WindowDialogs::warning(QWidget* parent, const QString& title,
                                                   const QString& text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton,
                                                   QMessageBox::StandardButton escapeButton)
{
    QMessageBox box(QMessageBox::Warning, title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    if (escapeButton != QMessageBox::NoButton)
        box.setEscapeButton(escapeButton);
    box.exec();
    // A box closed without any button it knows counts as its escape button.
    const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
    // With Yes and No shown and No as escapeButton, a close that yields no known button returns
    // No; if escapeButton is NoButton too, the caller gets NoButton.
    return clicked != QMessageBox::NoButton ? clicked : escapeButton;
}

QString WindowDialogs::openFileName(QWidget* parent, const QString& caption,
                                    const QString& startPath, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, startPath, filter);
}

QString WindowDialogs::saveFileName(QWidget* parent, const QString& caption,
                                    const QString& startPath, const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, startPath, filter);
}

QStringList WindowDialogs::openFileNames(QWidget* parent, const QString& caption,
                                         const QString& startPath, const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, startPath, filter);
}

QString WindowDialogs::existingFolder(QWidget* parent, const QString& caption,
                                      const QString& startPath)
{
    // Qt's default option here is ShowDirsOnly, which asks for folders without their files.
    return QFileDialog::getExistingDirectory(parent, caption, startPath);
}

bool WindowDialogs::labelExport(QWidget* parent, int classes, LabelExportDialog::Choice* choice)
{
    // choice is read before the dialog opens, so it must not be null.
    LabelExportDialog dialog(classes, *choice, parent);
    // Leaving before the assignment keeps the caller's *choice untouched on cancel.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *choice = dialog.choice();
    return true;
}
