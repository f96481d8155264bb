#pragma once

#include "kernel/ParameterChoice.h"
#include "kernel/RangeMapping.h"
#include "kernel/SegmentationOutcome.h"
#include "kernel/SegmentationParameters.h"
#include "kernel/SweepProgress.h"
#include "report/ClassReportRow.h"
#include "report/PixelCalibration.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The segmentation of the pages of a stack (one page for an image), page
// after page, each by a kernel run of its own with a freshly seeded
// generator, so that page k gives exactly what it gives as an image of its
// own; with each finished page, its report rows (ClassCensus) and its
// warnings. varnix-segment and the Python module both run their pages
// through it: where the pages come from, where the results go and what
// memory a page holds are theirs, given as callbacks. Everything runs in
// the calling thread.
//
// With parameters.volume the pages taken form one volume instead, in the
// order taken, and one kernel run segments it
// (SegmentationKernel::segmentVolume): one class model, a field across the
// pages with parameters.neighbours and the out-of-plane weight of
// outOfPlaneWeight(). The pages must be of one size, which is checked
// before any is read when knownSize() tells them all. The pages are read
// one after the other into one volume, the run's memory claimed once for
// the whole volume; the finished pages then follow in order, each with its
// own rows, and the result holds the volume's rows besides.
//
// When the parameters mark values to choose from the image
// (SegmentationParameters::automatic), each page chooses its own through
// kernel/ParameterChoice, as it would as an image of its own, and its rows
// carry the chosen values and the criterion of the choice. A volume takes
// given values only: with values to choose it fails before any page is
// read.
//
// What is said of one page of an input of several pages (its warnings, the
// reason its run failed) begins with "page k: ", k counted from 1 in the
// input; nothing is put before it for an input of one page. A volume is one
// run: nothing is put before its warnings.
class StackSegmentation final
{
public:
    // One page of the input as the kernel segments it.
    struct InputPage
    {
        // width x height gray values, row-major; valid while owner is held
        // (or, with no owner, until the next call of Request::input).
        const unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        // How the page's samples became pixels, and its pixel size: both
        // go into its report rows.
        RangeMapping mapping = RangeMapping::unmapped();
        PixelCalibration calibration;
        std::shared_ptr<const void> owner;
    };

    // The buffer a page's run writes its result into, width x height bytes
    // of the input page's size, and the initial labels it starts from: the
    // buffer's own bytes, or seed's where it is given (the input's own
    // pixels for a plain run, so that the buffer need not hold a copy).
    struct LabelPage
    {
        unsigned char* pixels = nullptr;
        const unsigned char* seed = nullptr;
        std::shared_ptr<void> owner;
    };

    // The result of a volume run as a whole, while its pages are handed
    // on one by one.
    struct FinishedVolume
    {
        // The gray result of the whole volume: depth pages of width x
        // height, in the order taken, one after the other.
        const unsigned char* gray = nullptr;
        int depth = 0;
        // The run's neighbourhood (6, 18 or 26), page spacing (pageSpacing())
        // and out-of-plane weight.
        int neighbours = 26;
        double pageSpacing = 0.0;
        double outOfPlaneWeight = 1.0;
    };

    // A page whose run finished, as Request::finished receives it.
    struct FinishedPage
    {
        int page = 0; // counted from 0 in the input
        int position = 0; // counted from 0 among the pages taken
        const InputPage* input = nullptr;
        // The gray result, width x height bytes.
        const unsigned char* gray = nullptr;
        // The run of the page, or of the volume.
        const SegmentationOutcome* outcome = nullptr;
        // This page's rows, and its warnings after their prefix (none for a
        // page of a volume, whose run warns of the volume).
        const std::vector<ClassReportRow>* rows = nullptr;
        const std::vector<std::string>* warnings = nullptr;
        // The choice of the page's parameters; null when all were given.
        const ParameterChoice::Result* choice = nullptr;
        // The volume the page is part of; null for a page run.
        const FinishedVolume* volume = nullptr;
    };

    // Where a run stands: the page (from 1 in the input), its place among
    // the pages taken (from 1) and their number, and the page's own run:
    // sweep.currentIteration 0 (percent 0) once as the page starts, then
    // the kernel's report of every sweep. A volume run reports as one run
    // once its pages are read, volume set, with the first page's number
    // and place and count pages.
    // the kernel's report of every sweep. With parameters to choose,
    // automatic is true and choice tells where the choice and the final
    // run stand (sweep is then the final run's own).
    struct PageProgress
    {
        int page = 1;
        int position = 1;
        int count = 1;
        SweepProgress sweep;
        bool volume = false;
        bool automatic = false;
        ParameterChoice::Progress choice;
    };

    // The callbacks return false to stop the stack: the caller has then
    // noted why, and run() ends with Status::Stopped.
    struct Request
    {
        // The input as named in the rows, UTF-8.
        std::string file;
        // The input's number of pages, which decides the prefix.
        int inputPages = 1;
        // The pages to run, counted from 0 in the input, in order.
        std::vector<int> pages;
        SegmentationParameters parameters;
        // For a volume: the distance the input states between the pages
        // taken in the unit of their pixel size (PixelSize::ofPages); 0 when
        // it states none.
        double statedSpacing = 0.0;
        // Stops a run within a sweep, and the stack before its next page;
        // may be null.
        const std::atomic<bool>* cancel = nullptr;

        // The size of a page when it is known before its pixels are read
        // (false when it is not); may be empty.
        std::function<bool(int page, int* width, int* height)> knownSize;
        // Claims the memory a run of depth pages of width x height needs
        // (depth 1 for a page, the volume's pages from page on for a
        // volume); what it puts in held is kept until the page (the volume)
        // is finished and its buffers dropped. Called before the page (the
        // first page) is read when knownSize() tells the size, right after
        // otherwise. May be empty.
        std::function<bool(int page, int width, int height, int depth, std::shared_ptr<void>* held)>
            claim;
        // The page's pixels; must be given.
        std::function<bool(int page, InputPage* input)> input;
        // The buffer the page's run starts from; must be given.
        std::function<bool(int page, const InputPage& input, LabelPage* labels)> initialLabels;
        // Each finished page, in order; may be empty.
        std::function<bool(const FinishedPage& page)> finished;
        // May be empty.
        std::function<void(const PageProgress& progress)> progress;
    };

    enum class Status {
        Finished, // every page finished
        Stopped, // a callback returned false
        Cancelled, // the cancel flag was set
        Failed // a kernel run failed; message says why
    };

    struct Result
    {
        Status status = Status::Finished;
        // The page (counted from 0 in the input) at which the stack stopped;
        // -1 when it finished, or when the volume as a whole stopped it (its
        // run, its pages of several sizes).
        int page = -1;
        // The kernel's reason, as it gave it, when a run did not finish, or
        // why a volume could not run.
        std::string message;
        // The rows of every finished page, page by page, class by class
        // (for a volume the volume's, class by class), and the warnings of
        // every finished page, in order, after their prefix (of the volume).
        std::vector<ClassReportRow> rows;
        std::vector<std::string> warnings;
        // The rows of every finished page, page by page, class by class:
        // rows itself, or the pages' rows of a volume.
        std::vector<ClassReportRow> pageRows;
        // A volume run's page spacing (pageSpacing()) and out-of-plane
        // weight; 0 for pages.
        double pageSpacing = 0.0;
        double outOfPlaneWeight = 0.0;
        // With parameters to choose, the choice of every finished page, in
        // order.
        std::vector<ParameterChoice::Result> choices;

        bool finished() const { return status == Status::Finished; }
    };

    StackSegmentation() = delete;

    // "page k: " (k = page + 1) for an input of several pages, else empty.
    static std::string pagePrefix(int page, int inputPages);

    // The distance between consecutive pages of a volume run, in the unit
    // of their pixel size (in pixel widths when they state none): the run's
    // zSpacing when it is given (above 0), which takes the place of what
    // the input states; else stated, what the input states for the pages
    // taken (0: nothing).
    static double pageSpacing(const SegmentationParameters& parameters, double stated);
    // The out-of-plane weight of a volume run whose pages lie spacing
    // apart: the pixel width of calibration (1 when it states none) divided
    // by the spacing, or 1, every neighbour alike, when the spacing is not
    // known (0).
    static double outOfPlaneWeight(const PixelCalibration& calibration, double spacing);
    // Why the pages of a volume cannot form one: page a is w x h pixels,
    // page b another size (pages counted from 0 in the input).
    static std::string mixedSizesMessage(int page, int width, int height, int otherPage,
                                         int otherWidth, int otherHeight);

    static Result run(const Request& request);
};
