#pragma once

#include "kernel/ParameterChoice.h"
#include "kernel/RangeMapping.h"
#include "kernel/SegmentationOutcome.h"
#include "kernel/SegmentationParameters.h"
#include "report/ClassReportRow.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The segmentation of an image array's pages (one page for a 2-D array)
// through report/StackSegmentation, as varnix-segment runs the pages of a
// multi-page file: page k gives exactly what it gives as an image of its
// own, or with parameters.volume the pages form one volume of one run. The
// pages come from plain buffers and the results go into the output arrays;
// it runs on a worker thread while the Python thread waits.
class ArraySegmentation final
{
public:
    // Page page as width x height 8-bit gray values, row-major: the
    // samples themselves or a copy in scratch.
    using PageReader =
        std::function<const unsigned char*(std::size_t page, std::vector<unsigned char>& scratch)>;
    // How many sweeps of the whole stack are done, called whenever that
    // grows, on the computing thread.
    using SweepReport = std::function<void(std::int64_t sweepsDone)>;

    struct Request
    {
        // The array's first axis for a stack, 1 for an image: it decides
        // whether warnings begin with "page k: ".
        std::size_t pages = 1;
        std::size_t width = 0;
        std::size_t height = 0;
        SegmentationParameters parameters;
        // How the array's samples became the pages' gray values.
        RangeMapping mapping = RangeMapping::unmapped();
        PageReader input;
        // The initial labels: a page's zero pixels start in class 0, every
        // other pixel draws a label. Empty: a gray copy of the input page.
        PageReader seed;
        // pages x height x width bytes each, written page by page.
        unsigned char* gray = nullptr;
        unsigned char* labels = nullptr;
    };

    struct Result
    {
        // Finished when every page finished; else how the first page that
        // did not finish ended, and why.
        SegmentationOutcome::Status status = SegmentationOutcome::Status::Finished;
        std::string message;
        // The report rows of every page, page after page, class by class;
        // of a volume, the volume's, class by class.
        std::vector<ClassReportRow> rows;
        // The rows of every page, page after page, class by class: rows
        // itself, or the pages' rows of a volume.
        std::vector<ClassReportRow> pageRows;
        // From the rows, pages x classes each, page after page (classes for
        // a volume): the class model the run of each page ended with, and
        // each class's share of the page's pixels (by its gray value, as the
        // report counts it).
        std::vector<double> means;
        std::vector<double> variances;
        std::vector<double> fractions;
        // The class warnings of every page, in page order, each text after
        // "page k: " (counted from 1) when there are several pages.
        std::vector<std::string> warnings;
        // With parameters to choose: each page's choice, in page order.
        std::vector<ParameterChoice::Result> choices;

        bool finished() const { return status == SegmentationOutcome::Status::Finished; }
    };

    ArraySegmentation() = delete;

    // The sweeps of a whole run: pages x EM iterations x MPM sweeps, or
    // those of one run for a volume; with parameters to choose, whose
    // sweeps are not known before, percents: pages x 100 (SweepReport then
    // counts those).
    static std::int64_t totalSweeps(std::size_t pages, const SegmentationParameters& parameters);

    // Segments request's pages in order and stops at the first that does
    // not finish. cancel (may be null) stops the run within a sweep; report
    // may be empty.
    static Result run(const Request& request, const std::atomic<bool>* cancel,
                      const SweepReport& report);

    // The class indices 0 .. classes - 1 of count gray values written by
    // the kernel's final mapping (its inverse: the gray values of distinct
    // classes differ). labels may be gray itself.
    static void labelsFromGray(const unsigned char* gray, unsigned char* labels, std::size_t count,
                               int classes);
};
