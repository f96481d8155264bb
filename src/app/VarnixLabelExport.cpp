// File > Export Labels...: the segmentation shown written as label files
// that other tools read (gray values, class numbers, class numbers in
// colour, a mask per class), as varnix-segment --labels and --masks write
// them, after one question about the files it would replace.
#include "app/Varnix.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>

#include "engine/RunController.h"
#include "imageio/LabelFileSet.h"
#include "imageio/LocalFileName.h"
#include "imageio/TiffDescription.h"

namespace {

// The files of a question or a message, by name, at most a screenful.
QString listOf(const QStringList& files)
{
    constexpr qsizetype Shown = 12;
    QStringList names;
    for (const QString& file : files.mid(0, Shown))
        names << QFileInfo(file).fileName();
    if (files.size() > Shown)
        names << Varnix::tr("and %1 more").arg(files.size() - Shown);
    return names.join(QLatin1Char('\n'));
}

} // namespace

QAction* Varnix::makeLabelExportAction()
{
    auto* action = new QAction(tr("Export Labels..."), this);
    action->setObjectName(QStringLiteral("actionExport_Labels"));
    action->setStatusTip(tr("Write the segmentation as class numbers, in colour or gray, with a "
                            "mask per class if asked"));
    connect(action, &QAction::triggered, this, &Varnix::exportLabels);
    return action;
}

void Varnix::exportLabels()
{
    const int classes = m_Document->numberOfClasses();
    if (classes <= 0 || m_Document->segmentedIsInputCopy()) {
        showFailure(ExportSource,
                    tr("There are no labels to export yet: segment the image or open a "
                       "segmented image"),
                    MessageArea::Kind::Warning);
        return;
    }
    // The run writes its result into the labels as it ends.
    if (m_Run->isRunning()) {
        showFailure(ExportSource,
                    tr("Cannot export the labels during a run: wait for it to end or cancel it"),
                    MessageArea::Kind::Warning);
        return;
    }
    LabelExportDialog::Choice choice = m_LabelExport;
    if (choice.fileName.isEmpty()) {
        const QString input = m_Document->hasInput() ? m_Document->inputPath() : QString();
        choice.fileName = besideDocument(QStringLiteral("-labels")
                                         + (TiffDescription::isOmeTiffName(input)
                                                ? TiffDescription::suffixOf(input)
                                                : QStringLiteral(".tif")));
    }
    if (!m_Dialogs->labelExport(this, classes, &choice))
        return;
    m_LabelExport = choice;
    writeLabels(choice, classes);
}

void Varnix::writeLabels(const LabelExportDialog::Choice& choice, int classes)
{
    const QString problem = labelFileProblem(choice, classes);
    if (!problem.isEmpty()) {
        showFailure(ExportSource,
                    tr("Cannot export the labels to %1: %2")
                        .arg(QDir::toNativeSeparators(choice.fileName), problem));
        return;
    }
    QStringList existing = LabelExportDialog::filesOf(choice, classes);
    existing.removeIf([](const QString& file) { return !QFileInfo::exists(file); });
    if (!existing.isEmpty() && !mayReplaceFiles(existing))
        return;
    // Without a yes, a file that another program makes meanwhile is kept.
    const LabelFileSet::Request request =
        LabelExportDialog::requestOf(choice, classes, m_Document->input().pixelSize(),
                                     existing.isEmpty() ? AtomicFileWriter::Existing::Keep
                                                        : AtomicFileWriter::Existing::Replace);
    const LabelFileSet::Result written = m_Document->writeLabels(request);
    if (!written.ok) {
        showLabelWriteFailure(written);
        return;
    }
    dismissMessagesFrom(ExportSource);
    const QString name = QFileInfo(choice.fileName).fileName();
    showStatus(choice.masks ? tr("Labels written to %1, with a mask per class").arg(name)
                            : tr("Labels written to %1").arg(name));
}

QString Varnix::labelFileProblem(const LabelExportDialog::Choice& choice, int classes)
{
    const QString problem = LabelExportDialog::problemOf(choice, classes);
    if (!problem.isEmpty())
        return problem;
    // The masks go into the result's folder: one look at it tells of all.
    return QString::fromLocal8Bit(
        AtomicFileWriter::unwritableReason(LocalFileName::path(choice.fileName)).c_str());
}

void Varnix::showLabelWriteFailure(const LabelFileSet::Result& written)
{
    QString text = tr("Cannot export the labels to %1: %2")
                       .arg(QDir::toNativeSeparators(written.failedFile),
                            written.exists ? tr("another program made the file meanwhile")
                                           : written.errorText);
    // Each file is whole, but the set is not: say which are in place.
    if (!written.placed.isEmpty())
        text += tr(" (written: %1)").arg(listOf(written.placed).replace('\n', ", "));
    showFailure(ExportSource, text);
}

bool Varnix::mayReplaceFiles(const QStringList& files)
{
    return m_Dialogs->warning(this, tr("Export Labels"),
                              tr("These files exist and would be replaced:\n%1\n\nReplace them?")
                                  .arg(listOf(files)),
                              QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel,
                              QMessageBox::Cancel)
        == QMessageBox::Yes;
}
