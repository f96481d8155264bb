/*
 * Shows the course of a batch as cells of the table it is given. showFiles() rebuilds the rows
 * with the file names, and showWaiting() does so from a plan, so that row i then stands for entry
 * i. The later calls take that row number and go through setRow(), which replaces the state and
 * details cells and leaves the name cell alone. The list is kept nowhere but in the table, so
 * rows() and selectedRows() read it back from there.
 */
#include "app/BatchFileList.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>
#include <functional>

namespace {

// The values are the table's column indexes, so their order has to match the columns of the form.
enum Column {
    FileColumn,
    StateColumn,
    DetailsColumn
};

// Why a file failed, naming the file at fault when it is not the input.
QString failureText(const BatchPlan::Entry& entry, const SegmentationJob::Result& result)
{
    if (result.failedFile.isEmpty() || result.failedFile == entry.input)
        return result.reason;
    return QStringLiteral("%1: %2").arg(result.failedFile, result.reason);
}

} // namespace

BatchFileList::BatchFileList(QTableWidget* table) : m_Table(table)
{
    m_Table->horizontalHeader()->setSectionResizeMode(FileColumn, QHeaderView::Interactive);
    m_Table->setColumnWidth(FileColumn, 240);
    m_Table->setColumnWidth(StateColumn, 130);
    // Rows of one line of text, so that a long series shows many at once.
    m_Table->verticalHeader()->setDefaultSectionSize(m_Table->fontMetrics().height() + 8);
}

void BatchFileList::showFiles(const QStringList& paths)
{
    // Going down to no rows first deletes the old items; resizing alone would leave earlier states
    // and details in the rows that stay.
    m_Table->setRowCount(0);
    m_Table->setRowCount(int(paths.size()));
    for (int row = 0; row < paths.size(); ++row) {
        auto* file = new QTableWidgetItem(QFileInfo(paths[row]).fileName());
        file->setToolTip(paths[row]);
        m_Table->setItem(row, FileColumn, file);
    }
}

void BatchFileList::showWaiting(const QList<BatchPlan::Entry>& plan)
{
    QStringList inputs;
    for (const BatchPlan::Entry& entry : plan)
        inputs << entry.input;
    showFiles(inputs);
    for (int row = 0; row < plan.size(); ++row)
        setRow(row, tr("Waiting"), QString());
}

void BatchFileList::showStarted(int row)
{
    setRow(row, tr("Running"), tr("starting"));
    m_Table->scrollToItem(m_Table->item(row, FileColumn));
}

void BatchFileList::showProgress(int row, int page, int position, int count, int percent,
                                 bool choosing)
{
    const QString done = choosing ? tr("choosing parameters, %1%").arg(percent)
                                  : tr("%1%").arg(percent);
    // Page 7, taken as the second of three, at 40 percent reads "page 7 (2 of 3), 40%"; a single
    // page leaves just "40%".
    setRow(row, tr("Running"),
           count > 1 ? tr("page %1 (%2 of %3), %4").arg(page).arg(position).arg(count).arg(done)
                     : done);
}

void BatchFileList::showFinished(int row, const BatchPlan::Entry& entry,
                                 const SegmentationJob::Result& result, double seconds)
{
    // Tested before ok, so that a cancelled run does not show as a failure, whatever ok says.
    if (result.stopped) {
        setRow(row, tr("Not segmented"), tr("cancelled"));
        return;
    }
    if (!result.ok) {
        setRow(row, tr("Failed"), failureText(entry, result));
        return;
    }
    // For example "cells.tif, 3 pages, 2.5 s".
    const QString written = tr("%1, %2, %3 s")
                                .arg(QFileInfo(entry.output).fileName(),
                                     result.pages == 1 ? tr("1 page")
                                                       : tr("%1 pages").arg(result.pages))
                                .arg(seconds, 0, 'f', 1);
    const QString tip = QStringList(QStringList{entry.output} + result.warnings + result.choices)
                            .join(QLatin1Char('\n'));
    // The evidence of a choice is a table, whose columns line up only in a
    // fixed-width font.
    const QString shownTip = result.choices.isEmpty()
        ? tip
        : QStringLiteral("<pre>%1</pre>").arg(tip.toHtmlEscaped());
    // Warnings take the place of the written text in the cell; the output's path is then found in
    // the tip alone.
    if (result.warnings.isEmpty())
        setRow(row, tr("Done"), written, shownTip);
    else
        setRow(row, tr("Warned"), result.warnings.join(QStringLiteral("; ")), shownTip);
}

void BatchFileList::showNotStarted(int row)
{
    setRow(row, tr("Not segmented"), tr("cancelled before it started"));
}

int BatchFileList::rows() const
{
    return m_Table->rowCount();
}

QList<int> BatchFileList::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_Table->selectionModel()->selectedRows())
        rows << index.row();
    // Descending, so that a caller who removes these rows one by one does not shift those still to
    // come: after row 4 goes, rows 2 and 1 keep their numbers.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    return rows;
}

void BatchFileList::setRow(int row, const QString& state, const QString& details,
                           const QString& tip)
{
    auto* stateItem = new QTableWidgetItem(state);
    QStyle* style = m_Table->style();
    // The state is compared as translated text, so a caller's tr() string must be the same as the
    // one here, or the row loses its icon.
    if (state == tr("Done"))
        stateItem->setIcon(style->standardIcon(QStyle::SP_DialogApplyButton));
    else if (state == tr("Warned"))
        stateItem->setIcon(style->standardIcon(QStyle::SP_MessageBoxWarning));
    else if (state == tr("Failed"))
        stateItem->setIcon(style->standardIcon(QStyle::SP_MessageBoxCritical));
    auto* detailsItem = new QTableWidgetItem(details);
    detailsItem->setToolTip(tip.isEmpty() ? details : tip);
    // The table takes ownership of the items and deletes the ones they replace, hence a new pair
    // on each call.
    m_Table->setItem(row, StateColumn, stateItem);
    m_Table->setItem(row, DetailsColumn, detailsItem);
}
