/*
 * Stands in for the window's message boxes and file dialogs: each request is appended to calls and
 * answered from a queue that the test filled beforehand, first in, first out. Warnings, single
 * paths, lists of paths and label choices have separate queues, so the order of answers counts
 * within a queue but not between them. The overrides record the request first, then take the front
 * entry if there is one.
 */
#include "app/support/ScriptedDialogs.h"

#include "app/Varnix.h"

#include <memory>

ScriptedDialogs* ScriptedDialogs::installOn(Varnix& window)
{
    auto* dialogs = new ScriptedDialogs;
    window.setDialogs(std::unique_ptr<WindowDialogs>(dialogs));
    return dialogs;
}

QList<ScriptedDialogs::Call> ScriptedDialogs::callsOf(Kind kind) const
{
    QList<Call> found;
    for (const Call& call : calls) {
        if (call.kind == kind)
            found.append(call);
    }
    return found;
}

QMessageBox::StandardButton ScriptedDialogs::warning(QWidget* parent, const QString& title,
                                                     const QString& text,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton,
                                                     QMessageBox::StandardButton escapeButton)
{
    // Runs before the request is recorded: calls does not hold this warning yet, and an answer
    // queued from inside the hook still serves it.
    if (onWarning)
        onWarning();
    Call& call = record(Kind::Warning, parent, title, !m_Buttons.isEmpty());
    call.text = text;
    call.buttons = buttons;
    call.defaultButton = defaultButton;
    call.escapeButton = escapeButton;
    return call.answered ? m_Buttons.takeFirst() : QMessageBox::Cancel;
}

QString ScriptedDialogs::openFileName(QWidget* parent, const QString& caption,
                                      const QString& startPath, const QString& filter)
{
    return fileAnswer(Kind::OpenFile, parent, caption, startPath, filter);
}

QString ScriptedDialogs::saveFileName(QWidget* parent, const QString& caption,
                                      const QString& startPath, const QString& filter)
{
    return fileAnswer(Kind::SaveFile, parent, caption, startPath, filter);
}

QStringList ScriptedDialogs::openFileNames(QWidget* parent, const QString& caption,
                                           const QString& startPath, const QString& filter)
{
    Call& call = record(Kind::OpenFiles, parent, caption, !m_FileLists.isEmpty());
    call.start = startPath;
    call.filter = filter;
    return call.answered ? m_FileLists.takeFirst() : QStringList();
}

QString ScriptedDialogs::existingFolder(QWidget* parent, const QString& caption,
                                        const QString& startPath)
{
    // Shares its queue with the open and save dialogs: after pick(a) and pick(b), a folder dialog
    // followed by a save dialog gets a, then b.
    return fileAnswer(Kind::Folder, parent, caption, startPath, QString());
}

bool ScriptedDialogs::labelExport(QWidget* parent, int classes, LabelExportDialog::Choice* choice)
{
    Call& call = record(Kind::LabelExport, parent, QStringLiteral("Export Labels"),
                        !m_LabelChoices.isEmpty());
    // Copied before the answer overwrites choice, so the record keeps what the dialog was opened
    // with. With no answer left, choice stays untouched.
    call.proposed = *choice;
    call.classes = classes;
    if (call.answered)
        *choice = m_LabelChoices.takeFirst();
    return call.answered;
}

QString ScriptedDialogs::fileAnswer(Kind kind, QWidget* parent, const QString& caption,
                                    const QString& startPath, const QString& filter)
{
    Call& call = record(kind, parent, caption, !m_Files.isEmpty());
    call.start = startPath;
    call.filter = filter;
    // A picked empty path and an exhausted queue both return an empty name; the record's answered
    // flag tells them apart.
    return call.answered ? m_Files.takeFirst() : QString();
}

ScriptedDialogs::Call& ScriptedDialogs::record(Kind kind, QWidget* parent, const QString& title,
                                               bool answered)
{
    Call call;
    call.kind = kind;
    call.parent = parent;
    call.title = title;
    call.answered = answered;
    calls.append(call);
    // The reference points into calls and holds until that list next changes, so callers fill in
    // the remaining fields at once.
    return calls.last();
}
