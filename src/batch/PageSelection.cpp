/*
 * Turns the text of a page list into ranges counted from 1, and later, when a file's page count is
 * known, into page indexes counted from 0. parse() stores its ranges only once the whole text has
 * passed, so a failed parse leaves the selection as it was. resolve() changes nothing in the
 * selection, which can thus serve one file after another.
 */
#include "batch/PageSelection.h"

#include <QStringList>

#include <algorithm>

namespace {

bool readPage(const QString& text, int* page)
{
    bool ok = false;
    *page = text.trimmed().toInt(&ok);
    return ok && *page >= 1;
}

QString pagesText(int count)
{
    return count == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(count);
}

} // namespace

bool PageSelection::parse(const QString& text, PageSelection* selection, QString* error)
{
    QList<Range> ranges;
    // Empty items are kept by the split, so "1,,3" and an empty text each give an item that
    // readPage() refuses.
    for (const QString& item : text.split(QLatin1Char(','))) {
        const QStringList ends = item.split(QLatin1Char('-'));
        Range range{0, 0};
        // A single number is both ends of its range: "4" becomes 4 to 4. "-3" has an empty first
        // end and is refused.
        if (ends.size() > 2 || !readPage(ends.first(), &range.first)
            || !readPage(ends.last(), &range.last)) {
            *error = QStringLiteral("\"%1\" is not a list of pages counted from 1, such as 1,3-5")
                         .arg(text);
            return false;
        }
        if (range.last < range.first) {
            *error = QStringLiteral("%1 runs backwards").arg(item.trimmed());
            return false;
        }
        for (const Range& earlier : ranges) {
            // Two ranges share pages when the later start is not beyond the earlier end: 1-4 and
            // 3-6 give 3 and 4, so page 3 is named.
            const int overlapStart = std::max(earlier.first, range.first);
            if (overlapStart <= std::min(earlier.last, range.last)) {
                *error = QStringLiteral("page %1 is listed twice").arg(overlapStart);
                return false;
            }
        }
        ranges.append(range);
    }
    selection->m_Ranges = ranges;
    return true;
}

bool PageSelection::resolve(int pageCount, QList<int>* pages, QString* reason) const
{
    pages->clear();
    if (takesEveryPage()) {
        for (int page = 0; page < pageCount; ++page)
            pages->append(page);
        return true;
    }
    for (const Range& range : m_Ranges) {
        // All ranges are checked before a page is appended, so a refusal leaves pages empty. The
        // message names the first page missing: of 5 pages, 3-9 lacks page 6 and 8-9 lacks page 8.
        if (range.last > pageCount) {
            *reason = QStringLiteral("has no page %1 (it has %2)")
                          .arg(std::max(range.first, pageCount + 1))
                          .arg(pagesText(pageCount));
            return false;
        }
    }
    for (const Range& range : m_Ranges) {
        for (int page = range.first; page <= range.last; ++page)
            pages->append(page - 1);
    }
    return true;
}
