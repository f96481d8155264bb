#pragma once

#include "app/WindowDialogs.h"

#include <QList>
#include <QStringList>

#include <functional>

class Varnix;

// Answers the window's questions and file dialogs from a script, in the
// order they come, and records every one of them. A question with no answer
// left is recorded too and gets Cancel or an empty file name, as if the
// user had backed out.
class ScriptedDialogs final : public WindowDialogs
{
public:
    enum class Kind {
        Warning,
        OpenFile,
        SaveFile,
        OpenFiles,
        Folder,
        LabelExport
    };

    struct Call
    {
        Kind kind = Kind::Warning;
        QWidget* parent = nullptr;
        // The box title or the dialog caption.
        QString title;
        // The box text.
        QString text;
        // The dialog's start path and filter.
        QString start;
        QString filter;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
        // The choice the label export dialog was opened with, and its
        // classes.
        LabelExportDialog::Choice proposed;
        int classes = 0;
        bool answered = false;
    };

    // Replaces the window's dialogs with a new script and returns it; the
    // window owns it.
    static ScriptedDialogs* installOn(Varnix& window);

    // The answer to the next warning box.
    void answer(QMessageBox::StandardButton button) { m_Buttons.append(button); }
    // The answer to the next file or folder dialog; an empty path cancels
    // it.
    void pick(const QString& path) { m_Files.append(path); }
    // The answer to the next dialog of several files; none cancels it.
    void pickFiles(const QStringList& paths) { m_FileLists.append(paths); }
    // The answer to the next label export dialog.
    void chooseLabels(const LabelExportDialog::Choice& choice) { m_LabelChoices.append(choice); }

    QList<Call> calls;
    // Called as each warning box is asked, before it is answered: a test
    // sees there what the window shows while the question stands.
    std::function<void()> onWarning;

    // The calls of one kind.
    QList<Call> callsOf(Kind kind) const;

    QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton,
                                        QMessageBox::StandardButton escapeButton) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& startPath,
                         const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& startPath,
                         const QString& filter) override;
    QStringList openFileNames(QWidget* parent, const QString& caption, const QString& startPath,
                              const QString& filter) override;
    QString existingFolder(QWidget* parent, const QString& caption,
                           const QString& startPath) override;
    bool labelExport(QWidget* parent, int classes, LabelExportDialog::Choice* choice) override;

private:
    Call& record(Kind kind, QWidget* parent, const QString& title, bool answered);
    QString fileAnswer(Kind kind, QWidget* parent, const QString& caption, const QString& startPath,
                       const QString& filter);

    QList<QMessageBox::StandardButton> m_Buttons;
    QStringList m_Files;
    QList<QStringList> m_FileLists;
    QList<LabelExportDialog::Choice> m_LabelChoices;
};
