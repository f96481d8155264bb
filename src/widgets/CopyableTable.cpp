/*
 * Turns the shown cells into tab-separated text and puts it on the clipboard when the copy key is
 * pressed. The text is read from the header and the items as they stand, so a derived table only
 * has to fill them.
 */
#include "widgets/CopyableTable.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QStringList>

CopyableTable::CopyableTable(int columns, QWidget* parent) : QTableWidget(0, columns, parent)
{
}

QString CopyableTable::text() const
{
    QStringList lines;
    QStringList header;
    // Each shown column needs a header item by now, whereas a missing cell below just gives an
    // empty field.
    for (int c = 0; c < columnCount(); ++c) {
        if (!isColumnHidden(c))
            header.append(
                horizontalHeaderItem(c)->text().replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
    lines.append(header.join(QLatin1Char('\t')));
    for (int r = 0; r < rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < columnCount(); ++c) {
            // The same test as for the header, so that fields stay under their names.
            if (!isColumnHidden(c))
                cells.append(item(r, c) ? item(r, c)->text() : QString());
        }
        lines.append(cells.join(QLatin1Char('\t')));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void CopyableTable::copy() const
{
    QApplication::clipboard()->setText(text());
}

QTableWidgetItem* CopyableTable::cell(const QString& text, Qt::Alignment alignment)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    // Qt::ItemIsEditable is left out, which makes the cell read-only.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

void CopyableTable::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}
