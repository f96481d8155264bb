// Batches from the main window: File > Segment Files... opens the batch
// dialog, whose files run on threads of their own beside the window's runs,
// the two sharing the cores; a segmented file of it opens here with its
// result and class rows; closing the window during a batch asks first, and
// stops the batch before the window goes.
#include "app/Varnix.h"

#include <QAction>
#include <QKeySequence>

#include "app/DecimalText.h"
#include "app/SegmentFilesDialog.h"
#include "engine/RunController.h"
#include "kernel/ParameterTable.h"
#include "widgets/QRecentFileList.h"
#include "widgets/RangeControl.h"

void Varnix::setupBatch()
{
    auto* segmentFiles = new QAction(tr("Segment Files..."), this);
    segmentFiles->setObjectName(QStringLiteral("actionSegment_Files"));
    segmentFiles->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    segmentFiles->setStatusTip(tr("Segment a folder of images with the form's parameters"));
    connect(segmentFiles, &QAction::triggered, this, &Varnix::showSegmentFilesDialog);
    menuFile->insertAction(actionSave, segmentFiles);
    menuFile->insertSeparator(actionSave);
}

void Varnix::showSegmentFilesDialog()
{
    if (!m_SegmentFiles) {
        m_SegmentFiles = new SegmentFilesDialog(this);
        m_SegmentFiles->setObjectName(QStringLiteral("segmentFilesDialog"));
        m_SegmentFiles->setDialogs(m_Dialogs.get());
        m_SegmentFiles->setParameterSource(
            [this](SegmentationParameters* parameters) { return formParameters(parameters); });
        m_SegmentFiles->setWindowRunActive(m_Run->isRunning());
        connect(m_SegmentFiles, &SegmentFilesDialog::openRequested, this, &Varnix::openBatchResult);
    }
    // Each time as the window stands now, unless a batch runs.
    m_SegmentFiles->setRangeMode(m_RangeControl->mode());
    m_SegmentFiles->showParameters();
    m_SegmentFiles->show();
    m_SegmentFiles->raise();
    m_SegmentFiles->activateWindow();
}

QString Varnix::formParameters(SegmentationParameters* parameters) const
{
    for (const ParameterTable::Declaration& parameter : ParameterTable::declarations()) {
        // A parameter chosen from each image needs no field, nor a valid one.
        if (!parameter.settingsKey || ParameterTable::isAutomatic(*parameters, parameter))
            continue;
        const QString key = QString::fromLatin1(parameter.settingsKey);
        double value = 0.0;
        std::string problem;
        if (parameter.kind == ParameterTable::Kind::Real) {
            problem = DecimalText::parameterProblem(findChild<QLineEdit*>(key)->text(), parameter,
                                                    &value);
        } else {
            value = findChild<QSpinBox*>(key)->value();
            problem = ParameterTable::check(parameter, value);
        }
        if (!problem.empty())
            return QString::fromStdString(problem);
        ParameterTable::setValue(*parameters, parameter, value);
    }
    return QString();
}

void Varnix::openBatchResult(const QString& input, const QString& output,
                             const RangeMapping::Mode& mode,
                             const std::vector<ClassReportRow>& rows)
{
    if (!mayReplaceDocument())
        return;
    // The input as the batch read it, so that the rows fit what is shown.
    m_RangeControl->setMode(mode);
    if (initWithFile(input, output)) {
        QRecentFileList::instance()->addFile(input);
        m_Document->setClassRows(rows);
        showClassInsight();
    }
    setWidgetListEnabled(!m_Run->isRunning());
    raise();
    activateWindow();
}

bool Varnix::mayCloseDuringBatch()
{
    if (!m_SegmentFiles || !m_SegmentFiles->isRunning())
        return true;
    const QMessageBox::StandardButton answer = m_Dialogs->warning(
        this, tr("Varnix"),
        tr("Segment Files is running: %1 of %2 files finished.\nStop it and close the window? "
           "The files done stay and the report lists them; the running ones are not written.")
            .arg(m_SegmentFiles->finishedFiles())
            .arg(m_SegmentFiles->plannedFiles()),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

void Varnix::stopBatch()
{
    if (m_SegmentFiles)
        m_SegmentFiles->stopBatch();
}

int Varnix::threadsBesideBatch() const
{
    return m_SegmentFiles ? m_SegmentFiles->threadsForWindowRun() : 0;
}

void Varnix::noteWindowRun(bool active)
{
    if (m_SegmentFiles)
        m_SegmentFiles->setWindowRunActive(active);
}
