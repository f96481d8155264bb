/*
 * Turns gray pixels and their labels into report rows and warning texts, once per page and, for
 * two or more pages, once more over all pages together. The constructor does the counting with the
 * models it is given; ofLabels() first estimates those models from the labels and then goes
 * through the same constructor. Page rows lie in one flat vector, so pageRows() finds a page by
 * arithmetic on the class count, while warnings are kept as one list per page. The image pointers
 * are read only during construction.
 */
#include "app/StackCensus.h"

#include "app/LabelCensus.h"
#include "kernel/ClassCounts.h"
#include "kernel/ClassWarnings.h"
#include "report/ClassCensus.h"

#include <algorithm>

namespace {

// The warnings of the count pixels of a segmentation, one text per cause
// (ClassWarningGroup).
QStringList groupedWarnings(const unsigned char* input, const unsigned char* labels,
                            std::size_t count, int classes, const SegmentationOutcome& model)
{
    // The pixels are counted afresh here, then checked against the means and variances of the
    // model passed in.
    const ClassCounts counts = SegmentationKernel::countClasses(input, labels, count, classes);
    QStringList texts;
    for (const ClassWarningGroup& group : SegmentationKernel::groupWarnings(
             SegmentationKernel::checkClasses(counts, model.means, model.variances), classes))
        texts.append(QString::fromStdString(group.text));
    return texts;
}

// Both factors are widened before multiplying, so the product is not limited to the range of int.
std::size_t pageBytes(const StackCensus::Pages& pages)
{
    return std::size_t(pages.width) * std::size_t(pages.height);
}

} // namespace

StackCensus::StackCensus(const Pages& pages, const Source& source,
                         const std::vector<SegmentationOutcome>& models,
                         const SegmentationOutcome& whole, const SegmentationParameters& parameters)
    : m_Classes(parameters.numberOfClasses)
{
    const std::size_t bytes = pageBytes(pages);
    // Stops at the shorter of the pages and the models: with 5 pages and 3 models, pages 3 and 4
    // get neither rows nor warnings.
    for (int page = 0; page < pages.pages && std::size_t(page) < models.size(); ++page) {
        const unsigned char* input = pages.input + bytes * std::size_t(page);
        const unsigned char* labels = pages.labels + bytes * std::size_t(page);
        const SegmentationOutcome& model = models[std::size_t(page)];
        const std::vector<ClassReportRow> rows =
            ClassCensus::count(source.file, page + 1, input, labels, pages.width, pages.height,
                               model, parameters, source.mapping, source.calibration);
        m_Rows.insert(m_Rows.end(), rows.begin(), rows.end());
        m_PageWarnings.push_back(groupedWarnings(input, labels, bytes, m_Classes, model));
    }
    if (pages.pages < 2)
        return;
    // Pages are contiguous, so the stack counts as one tall image: 5 pages of 4 x 3 become 4 x 15.
    m_StackRows = ClassCensus::count(source.file, 1, pages.input, pages.labels, pages.width,
                                     pages.height * pages.pages, whole, parameters, source.mapping,
                                     source.calibration);
    m_StackWarnings = groupedWarnings(pages.input, pages.labels, bytes * std::size_t(pages.pages),
                                      m_Classes, whole);
}

StackCensus StackCensus::ofLabels(const Pages& pages, const Source& source,
                                  const SegmentationParameters& parameters)
{
    const int classes = parameters.numberOfClasses;
    const std::size_t bytes = pageBytes(pages);
    std::vector<SegmentationOutcome> models;
    for (int page = 0; page < pages.pages; ++page)
        models.push_back(LabelCensus::modelOf(pages.input + bytes * std::size_t(page),
                                              pages.labels + bytes * std::size_t(page), bytes,
                                              classes));
    // For one page an empty model suffices, since the constructor returns before using it.
    const SegmentationOutcome whole = pages.pages > 1
        ? LabelCensus::modelOf(pages.input, pages.labels, bytes * std::size_t(pages.pages), classes)
        : SegmentationOutcome();
    return StackCensus(pages, source, models, whole, parameters);
}

std::vector<ClassReportRow> StackCensus::pageRows(int page) const
{
    // Relies on each page having added exactly one row per class. With 3 classes, page 2 starts at
    // row 6 and needs 9 rows in all; fewer give an empty result.
    const std::size_t classes = std::size_t(std::max(m_Classes, 0));
    const std::size_t first = std::size_t(std::max(page, 0)) * classes;
    if (page < 0 || first + classes > m_Rows.size())
        return {};
    return std::vector<ClassReportRow>(m_Rows.begin() + std::ptrdiff_t(first),
                                       m_Rows.begin() + std::ptrdiff_t(first + classes));
}

QStringList StackCensus::pageWarnings(int page) const
{
    return page >= 0 && std::size_t(page) < m_PageWarnings.size()
        ? m_PageWarnings[std::size_t(page)]
        : QStringList();
}
