#pragma once

#include <QList>
#include <QString>

// The pages of --pages LIST: page numbers from 1 and ranges, such as
// "1,3-5", in the order listed. A range that runs backwards ("5-3") and a
// page listed twice (also inside two ranges) are refused: either would
// leave the order or the number of result pages to a guess. Without a
// list, every page of a file is taken.
class PageSelection final
{
public:
    // Every page.
    PageSelection() = default;

    // Reads text into selection; false with error (a sentence without the
    // option's name) when text is not such a list.
    static bool parse(const QString& text, PageSelection* selection, QString* error);

    bool takesEveryPage() const { return m_Ranges.isEmpty(); }

    // The pages, counted from 0, that the selection takes of a file of
    // pageCount pages. False with reason when it names a page the file
    // does not have ("has no page 7 (it has 5 pages)").
    bool resolve(int pageCount, QList<int>* pages, QString* reason) const;

private:
    struct Range
    {
        int first;
        int last;
    };
    QList<Range> m_Ranges;
};
