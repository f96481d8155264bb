/*
 * Works the batch dialog through its own widgets, looked up by object name, and reads the results
 * back from the text in its table. The constructor opens the dialog and keeps the pointer it
 * finds; the methods that reach for widgets use that pointer unchecked, so isShown has to be
 * tested first. In the table, column 0 is the file, column 1 its state and column 2 the details.
 */
#include "app/support/SegmentFilesDriver.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

namespace {

// A batch of the tests' small files ends within seconds; a loaded machine
// may take longer.
constexpr int BatchTimeout = 120000;

} // namespace

SegmentFilesDriver::SegmentFilesDriver(WindowUnderTest& window) : m_Window(window)
{
    window.trigger("actionSegment_Files");
    m_Dialog = window.findChild<SegmentFilesDialog*>();
    // Laid out, so that clicks land on the rows they aim at.
    m_Shown = m_Dialog && QTest::qWaitForWindowExposed(m_Dialog);
}

void SegmentFilesDriver::chooseFolder(const QString& folder, const QString& pattern)
{
    widget<QLineEdit>("m_Pattern")->setText(pattern);
    // The answer has to be queued before the click, because click emits its signal synchronously
    // and a file dialog that finds the queue empty counts as cancelled.
    m_Window.dialogs->pick(folder);
    widget<QPushButton>("m_BrowseInputFolder")->click();
}

void SegmentFilesDriver::chooseOutputFolder(const QString& folder)
{
    m_Window.dialogs->pick(folder);
    widget<QPushButton>("m_BrowseOutputFolder")->click();
}

void SegmentFilesDriver::chooseReport(const QString& path)
{
    m_Window.dialogs->pick(path);
    widget<QPushButton>("m_BrowseReport")->click();
}

QPushButton* SegmentFilesDriver::startButton() const
{
    return widget<QPushButton>("m_Start");
}

bool SegmentFilesDriver::segmentAndWait()
{
    startButton()->click();
    // The batch must be running by the time click returns; otherwise this is false at once, so a
    // refused start does not pass for a batch that has ended.
    return m_Dialog->isRunning() && waitUntilEnded();
}

bool SegmentFilesDriver::waitUntilEnded()
{
    // qWaitFor processes events between its checks, so the dialog stays alive during the wait.
    // With no batch running it returns true immediately.
    return QTest::qWaitFor([this] { return !m_Dialog->isRunning(); }, BatchTimeout);
}

int SegmentFilesDriver::rows() const
{
    return widget<QTableWidget>("m_Files")->rowCount();
}

QString SegmentFilesDriver::file(int row) const
{
    return cell(row, 0);
}

QString SegmentFilesDriver::state(int row) const
{
    return cell(row, 1);
}

QString SegmentFilesDriver::details(int row) const
{
    return cell(row, 2);
}

QString SegmentFilesDriver::detailsTip(int row) const
{
    const QTableWidgetItem* item = widget<QTableWidget>("m_Files")->item(row, 2);
    return item ? item->toolTip() : QString();
}

int SegmentFilesDriver::rowOf(const QString& fileName) const
{
    for (int row = 0; row < rows(); ++row) {
        // Compares the whole text, case included; of two rows with the same name the first is
        // returned.
        if (file(row) == fileName)
            return row;
    }
    return -1;
}

QStringList SegmentFilesDriver::states() const
{
    QStringList states;
    for (int row = 0; row < rows(); ++row)
        states << state(row);
    return states;
}

QString SegmentFilesDriver::summary() const
{
    return widget<QLabel>("m_Summary")->text();
}

void SegmentFilesDriver::doubleClick(int row)
{
    auto* table = widget<QTableWidget>("m_Files");
    // The rectangle is in viewport coordinates, which is why the clicks go to the viewport and not
    // to the table. The row has to be scrolled into view for them to hit it.
    const QRect cell = table->visualItemRect(table->item(row, 0));
    // An item view takes a double-click on the item its press went to.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

QString SegmentFilesDriver::cell(int row, int column) const
{
    const QTableWidgetItem* item = widget<QTableWidget>("m_Files")->item(row, column);
    // The table has no item for a cell never filled or a row out of range; both read as an empty
    // string.
    return item ? item->text() : QString();
}

bool SegmentFilesDriver::isWritten(int row) const
{
    const QString shown = state(row);
    return shown == QLatin1String("Done") || shown == QLatin1String("Warned");
}

int SegmentFilesDriver::writtenRows() const
{
    int written = 0;
    for (int row = 0; row < rows(); ++row)
        written += isWritten(row) ? 1 : 0;
    return written;
}
