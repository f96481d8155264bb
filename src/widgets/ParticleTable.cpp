/*
 * Lays out four leading columns and then two groups of the same shape, area and diameter, each a
 * mean followed by one column per entry of ParticleReportRow::Percentiles. Column numbers and
 * headers both derive from that list, and setRows() places the cells in the same order, so a
 * change to the order has to be made in all three. The headers are rebuilt with the rows, because
 * they name the unit.
 */
#include "widgets/ParticleTable.h"

#include "widgets/ClassPalette.h"
#include "widgets/NumberText.h"

#include <QHeaderView>
#include <QStringList>

namespace {

enum Column {
    ClassColumn,
    RegionsColumn,
    BorderColumn,
    DroppedColumn,
    // The mean and percentiles of the area, then of the diameter.
    FirstSizeColumn,
    // Follows the length of the percentile list: with five entries, say, the area would take
    // columns 4 to 9, the diameter would start at 4 + 1 + 5 = 10, and ColumnCount would be 16.
    FirstDiameterColumn = FirstSizeColumn + 1 + int(ParticleReportRow::Percentiles.size()),
    ColumnCount = FirstDiameterColumn + 1 + int(ParticleReportRow::Percentiles.size())
};

// The second line of a summary's headers: "mean", "p10", ..., "median", ...
QStringList summaryNames()
{
    QStringList names{ParticleTable::tr("mean")};
    for (const int p : ParticleReportRow::Percentiles)
        names << (p == 50 ? ParticleTable::tr("median") : QStringLiteral("p%1").arg(p));
    return names;
}

// "Area (µm²)" or "Area (pixels)", and the same of the diameter.
QStringList headers(const std::string& unit)
{
    const QString area = ParticleTable::tr("Area (%1)").arg(NumberText::areaUnit(unit));
    const QString diameter = ParticleTable::tr("Diameter (%1)").arg(NumberText::lengthUnit(unit));
    QStringList names{ParticleTable::tr("Class"), ParticleTable::tr("Regions"),
                      ParticleTable::tr("Touching\nborder"),
                      ParticleTable::tr("Smaller\n(dropped)")};
    // The area's names come first, as its columns do. The line break gives a header of two lines,
    // which text() joins with a space.
    for (const QString& figure : {area, diameter}) {
        for (const QString& summary : summaryNames())
            names << figure + QLatin1Char('\n') + summary;
    }
    return names;
}

} // namespace

ParticleTable::ParticleTable(QWidget* parent) : CopyableTable(ColumnCount, parent)
{
    setObjectName(QStringLiteral("particleTable"));
    // Gives the table its headers before there are rows; an empty unit makes them say pixels.
    setHorizontalHeaderLabels(headers(std::string()));
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setSelectionBehavior(QAbstractItemView::SelectRows);
}

void ParticleTable::setRows(const std::vector<ParticleReportRow>& rows)
{
    // The first row's unit stands for the whole table, so the rows are expected to share one.
    setHorizontalHeaderLabels(headers(rows.empty() ? std::string() : rows.front().unit));
    setRowCount(int(rows.size()));
    for (int r = 0; r < rowCount(); ++r) {
        const ParticleReportRow& row = rows[std::size_t(r)];
        auto* name = cell(QString::number(row.classIndex), Qt::AlignLeft);
        name->setIcon(ClassPalette::swatchOf(row.classIndex));
        // The table has no column for the colour's name, so it is in the tooltip and the copied
        // text carries the number alone.
        name->setToolTip(ClassPalette::nameOf(row.classIndex));
        setItem(r, ClassColumn, name);
        setItem(r, RegionsColumn, cell(QString::number(row.regions)));
        setItem(r, BorderColumn, cell(QString::number(row.borderRegions)));
        setItem(r, DroppedColumn, cell(QString::number(row.droppedRegions)));
        const bool measured = row.measured();
        // Each pass fills one group: the mean goes to column first and percentile q to first + 1 +
        // q, so q = 2 of the area lands in column 7. A summary with more percentiles than the list
        // would run into the next group.
        for (const auto& [first, summary] : {std::pair{int(FirstSizeColumn), row.size},
                                             std::pair{int(FirstDiameterColumn), row.diameter}}) {
            setItem(r, first,
                    cell(measured ? NumberText::significant(summary.mean) : NumberText::none()));
            for (std::size_t q = 0; q < summary.percentiles.size(); ++q)
                setItem(r, first + 1 + int(q),
                        cell(measured ? NumberText::significant(summary.percentiles[q])
                                      : NumberText::none()));
        }
    }
}
