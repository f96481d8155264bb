#include "widgets/ClassTable.h"

#include "widgets/ClassPalette.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPixmap>

#include <cmath>

namespace {

enum Column {
    ClassColumn,
    GrayColumn,
    ColourColumn,
    PixelsColumn,
    ShareColumn,
    NonZeroShareColumn,
    MeanColumn,
    SigmaColumn,
    AreaColumn,
    ColumnCount
};

QString percent(double share)
{
    return std::isfinite(share) ? QString::number(share * 100.0, 'f', 2) + QLatin1Char('%')
                                : QStringLiteral("-");
}

QString number(double value)
{
    return std::isfinite(value) ? QString::number(value, 'f', 2) : QStringLiteral("-");
}

// An area in the square of the input's unit; a large one in micrometres
// reads better in square millimetres.
QString area(double value, const QString& unit)
{
    if (unit == QStringLiteral("µm") && value >= 1e6)
        return QString::number(value / 1e6, 'g', 4) + QStringLiteral(" mm²");
    return QString::number(value, 'g', 4) + QLatin1Char(' ') + unit + QStringLiteral("²");
}

QTableWidgetItem* cell(const QString& text, Qt::Alignment alignment = Qt::AlignRight)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

ClassTable::ClassTable(QWidget* parent) : QTableWidget(0, ColumnCount, parent)
{
    setObjectName(QStringLiteral("classTable"));
    setHorizontalHeaderLabels({tr("Class"), tr("Gray"), tr("Colour"), tr("Pixels"), tr("Share"),
                               tr("Non-zero share"), tr("Mean"), tr("σ"), tr("Area")});
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setColumnHidden(AreaColumn, true);
}

void ClassTable::setRows(const std::vector<ClassReportRow>& rows)
{
    bool sized = false;
    setRowCount(int(rows.size()));
    for (int r = 0; r < rowCount(); ++r) {
        const ClassReportRow& row = rows[std::size_t(r)];
        QPixmap swatch(12, 12);
        swatch.fill(ClassPalette::colourOf(row.classIndex));
        auto* colour = cell(ClassPalette::nameOf(row.classIndex), Qt::AlignLeft);
        colour->setIcon(QIcon(swatch));
        setItem(r, ClassColumn, cell(QString::number(row.classIndex)));
        setItem(r, GrayColumn, cell(QString::number(row.gray)));
        setItem(r, ColourColumn, colour);
        setItem(r, PixelsColumn, cell(QString::number(row.pixels)));
        setItem(r, ShareColumn, cell(percent(row.fraction)));
        setItem(r, NonZeroShareColumn, cell(percent(row.nonZeroFraction)));
        // In the input's own values: camera counts for input of more than
        // 8 bits, the gray values themselves otherwise.
        setItem(r, MeanColumn, cell(number(row.rawMean)));
        setItem(r, SigmaColumn, cell(number(row.rawSigma)));
        const bool known = !row.unit.empty();
        setItem(r, AreaColumn,
                cell(known ? area(row.area, QString::fromStdString(row.unit)) : QString()));
        sized = sized || known;
    }
    setColumnHidden(AreaColumn, !sized);
}

QString ClassTable::text() const
{
    QStringList lines;
    QStringList header;
    for (int c = 0; c < columnCount(); ++c) {
        if (!isColumnHidden(c))
            header.append(horizontalHeaderItem(c)->text());
    }
    lines.append(header.join(QLatin1Char('\t')));
    for (int r = 0; r < rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < columnCount(); ++c) {
            if (!isColumnHidden(c))
                cells.append(item(r, c) ? item(r, c)->text() : QString());
        }
        lines.append(cells.join(QLatin1Char('\t')));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void ClassTable::copy() const
{
    QApplication::clipboard()->setText(text());
}

void ClassTable::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}
