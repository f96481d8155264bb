/*
 * Fills the class table from report rows: each figure is turned to text by a local helper, then
 * cell() makes a read-only item of it. setRows() can be called again for another page, as it
 * resizes the table and replaces the items. The area column stays hidden until some row names a
 * unit, and as the copied text leaves hidden columns out, it is absent there too.
 */
#include "widgets/ClassTable.h"

#include "report/ReadableArea.h"
#include "widgets/ClassPalette.h"
#include "widgets/NumberText.h"

#include <QHeaderView>

#include <cmath>
#include <cstdint>

namespace {

// The order is that of the header labels in the constructor, so the two must change together.
// ColumnCount stays last, since its value is the number of columns.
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

// The share is a fraction of 1, so 0.1234 gives "12.34%"; one that is not finite gives "-".
QString percent(double share)
{
    return std::isfinite(share) ? QString::number(share * 100.0, 'f', 2) + QLatin1Char('%')
                                : NumberText::none();
}

QString number(double value)
{
    return std::isfinite(value) ? QString::number(value, 'f', 2) : NumberText::none();
}

// An area with about four significant digits in its readable unit, never in
// powers of ten: "6829 µm²", "62.50 µm²", "0.02500 mm²".
QString area(const ClassReportRow& row)
{
    // Width and height are widened before they are multiplied, so that 70000 by 70000, which is
    // 4900000000, is not cut to 32 bits.
    const ReadableArea readable = ReadableArea::of(
        std::uint64_t(row.pixels), std::uint64_t(row.width) * std::uint64_t(row.height),
        {row.pixelWidth, row.pixelHeight, row.unit});
    return NumberText::significant(readable.value) + QLatin1Char(' ')
        + QString::fromStdString(readable.unit);
}

} // namespace

ClassTable::ClassTable(QWidget* parent) : CopyableTable(ColumnCount, parent)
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
        auto* colour = cell(ClassPalette::nameOf(row.classIndex), Qt::AlignLeft);
        colour->setIcon(ClassPalette::swatchOf(row.classIndex));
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
        setItem(r, MeanColumn, cell(modelled ? number(row.rawMean) : NumberText::none()));
        setItem(r, SigmaColumn, cell(modelled ? number(row.rawSigma) : NumberText::none()));
        // Without a unit the area cell is empty text, not "-". One row with a unit is enough to
        // show the column.
        const bool known = !row.unit.empty();
        setItem(r, AreaColumn, cell(known ? area(row) : QString()));
        sized = sized || known;
    }
    // Set on every call, so that rows without a unit hide the column that earlier rows had shown.
    setColumnHidden(AreaColumn, !sized);
}
