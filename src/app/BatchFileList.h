#pragma once

#include "batch/BatchPlan.h"
#include "batch/SegmentationJob.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

class QTableWidget;

// The list of the batch dialog, over its table: a row per file with its
// name (the whole path in the tooltip), its state ("Waiting", "Running",
// "Done", "Warned", "Failed", "Not segmented") and what the state says of
// it (where the run stands, the result, the warnings, the reason), whole
// in the tooltip.
class BatchFileList final
{
    Q_DECLARE_TR_FUNCTIONS(BatchFileList)

public:
    // table: the form's, with its three columns.
    explicit BatchFileList(QTableWidget* table);

    // A row per file, with no state.
    void showFiles(const QStringList& paths);
    // A row per entry, waiting.
    void showWaiting(const QList<BatchPlan::Entry>& plan);
    // The run of row's file has started, or stands at percent of page
    // (position of count pages taken), or of the choice of its parameters.
    void showStarted(int row);
    void showProgress(int row, int page, int position, int count, int percent, bool choosing);
    // The file's run ended: its state and, in the tip of a segmented
    // file, its output, its warnings and the evidence of each choice of
    // parameters, as varnix-segment prints them.
    void showFinished(int row, const BatchPlan::Entry& entry, const SegmentationJob::Result& result,
                      double seconds);
    // A cancel kept the file from starting.
    void showNotStarted(int row);

    int rows() const;
    // The selected rows, last first.
    QList<int> selectedRows() const;

private:
    void setRow(int row, const QString& state, const QString& details,
                const QString& tip = QString());

    QTableWidget* const m_Table;
};
