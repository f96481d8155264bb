#include "widgets/ClassTable.h"

#include "report/ReadableArea.h"
#include "widgets/ClassPalette.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <cstdint>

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

// A cell with no value, as the report leaves it empty.
QString noValue()
{
    return QStringLiteral("-");
}

QString percent(double share)
{
    return std::isfinite(share) ? QString::number(share * 100.0, 'f', 2) + QLatin1Char('%')
                                : noValue();
}

QString number(double value)
{
    return std::isfinite(value) ? QString::number(value, 'f', 2) : noValue();
}

// An area with about four significant digits in its readable unit, never in
// powers of ten: "6829 µm²", "62.5 µm²", "0.0250 mm²".
QString area(const ClassReportRow& row)
{
    const ReadableArea readable = ReadableArea::of(
        std::uint64_t(row.pixels), std::uint64_t(row.width) * std::uint64_t(row.height),
        {row.pixelWidth, row.pixelHeight, row.unit});
    const double value = readable.value;
    const int digits = value > 0.0 ? std::clamp(3 - int(std::floor(std::log10(value))), 0, 9) : 0;
    return QString::number(value, 'f', digits) + QLatin1Char(' ')
        + QString::fromStdString(readable.unit);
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
        // 8 bits, the gray values themselves otherwise. A class without a
        // model (no pixel of non-zero input) shows neither, as the report
        // leaves both empty.
        const bool modelled = std::isfinite(row.rawMean) && std::isfinite(row.rawSigma);
        setItem(r, MeanColumn, cell(modelled ? number(row.rawMean) : noValue()));
        setItem(r, SigmaColumn, cell(modelled ? number(row.rawSigma) : noValue()));
        const bool known = !row.unit.empty();
        setItem(r, AreaColumn, cell(known ? area(row) : QString()));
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
