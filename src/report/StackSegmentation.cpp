/*
 * Runs the segmentation over the pages of a request, either page by page or as one volume, and
 * collects the report rows. For a page, run() claims memory, reads the input, fetches the initial
 * labels, runs the kernel or the parameter choice, counts the classes and then calls finished. For
 * a volume, VolumeGathering first copies the pages into two contiguous buffers, the kernel runs
 * once over them, and finished is called for each page afterwards. An early end goes through
 * stopped(), which keeps what the result holds so far. input and initialLabels must be set;
 * knownSize, claim, progress, finished and cancel may be left out.
 */
#include "report/StackSegmentation.h"

#include "kernel/SegmentationCallbacks.h"
#include "kernel/SegmentationKernel.h"
#include "report/ClassCensus.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// One page of a stack: what it holds while it runs, released in the
// reverse order of its taking when the page is done.
struct PageHold
{
    // Has to stay the first member: members are destroyed from last to first, so what claim() put
    // here outlives the input and the labels it was claimed for.
    std::shared_ptr<void> memory;
    StackSegmentation::InputPage input;
    StackSegmentation::LabelPage labels;
};

// Takes the result by value and hands it back marked, so rows and warnings of pages already done
// survive. page counts from 0, and is -1 where no single page is the cause, as for a volume whose
// pages differ in size.
StackSegmentation::Result stopped(StackSegmentation::Result result, int page,
                                  StackSegmentation::Status status, std::string message = {})
{
    result.status = status;
    result.page = page;
    result.message = std::move(message);
    return result;
}

// One page's run: with given parameters a kernel run, else the choice and
// the run of the chosen values.
struct PageRun
{
    // Selects which of the members below hold the run: choice when true, fixed and given when
    // false.
    bool automatic = false;
    SegmentationOutcome fixed;
    ParameterChoice::Result choice;
    SegmentationParameters given;

    // The reference points into this object, so the PageRun must outlive its use.
    const SegmentationOutcome& outcome() const { return automatic ? choice.outcome : fixed; }
    // The parameters the page ran with.
    const SegmentationParameters& parameters() const
    {
        return automatic ? choice.parameters : given;
    }
};

// Runs one page and leaves its labels in labelPage.pixels. state comes by value: the progress
// functions below each keep a copy of their own, which they update from call to call.
PageRun runPage(const StackSegmentation::Request& request,
                const StackSegmentation::InputPage& input,
                const StackSegmentation::LabelPage& labelPage,
                StackSegmentation::PageProgress state)
{
    unsigned char* const labels = labelPage.pixels;
    PageRun ran;
    ran.given = request.parameters;
    ran.automatic = request.parameters.automatic != 0;
    state.automatic = ran.automatic;
    // Reported once before the work starts, so that the page and its mode are known before the
    // first sweep ends.
    if (request.progress)
        request.progress(state);
    if (ran.automatic) {
        // The choice starts from the labels in the result's buffer.
        if (labelPage.seed && labelPage.seed != labels)
            std::copy_n(labelPage.seed, std::size_t(input.width) * std::size_t(input.height),
                        labels);
        ParameterChoice::Callbacks callbacks;
        callbacks.cancel = request.cancel;
        if (request.progress) {
            // request is held by reference, which is enough as long as the callback is used only
            // during the call below. The sweep is copied out of the choice so that state.sweep is
            // filled in both modes.
            callbacks.progress = [&request,
                                  state](const ParameterChoice::Progress& choice) mutable {
                state.choice = choice;
                state.sweep = choice.sweep;
                request.progress(state);
            };
        }
        ran.choice = ParameterChoice::segment(input.pixels, labels, input.width, input.height,
                                              request.parameters, callbacks);
        return ran;
    }
    SegmentationCallbacks callbacks;
    callbacks.cancel = request.cancel;
    if (request.progress) {
        callbacks.progress = [&request, state](const SweepProgress& sweep) mutable {
            state.sweep = sweep;
            request.progress(state);
        };
    }
    // Here the seed can be passed as it is, because the kernel takes the initial labels and the
    // result buffer separately. Without a seed the result buffer serves as both, so it must
    // already hold the initial labels.
    ran.fixed = SegmentationKernel::segment(input.pixels, labelPage.seed ? labelPage.seed : labels,
                                            labels, input.width, input.height, request.parameters,
                                            callbacks);
    return ran;
}

// A request without claim is always granted. Whatever claim stores in held stays with the caller
// for as long as it keeps the pointer.
bool claimed(const StackSegmentation::Request& request, int page, int width, int height, int depth,
             std::shared_ptr<void>* held)
{
    return !request.claim || request.claim(page, width, height, depth, held);
}

bool cancelled(const StackSegmentation::Request& request)
{
    // Relaxed order is enough, as only the flag itself is read and no other data is taken to be
    // ready because of it.
    return request.cancel && request.cancel->load(std::memory_order_relaxed);
}

// Where a volume run of depth pages from page (counted from 1) stands
// before its first sweep.
StackSegmentation::PageProgress volumeProgress(int page, int depth)
{
    StackSegmentation::PageProgress state;
    state.page = page;
    state.count = depth;
    state.volume = true;
    return state;
}

// The kernel's callbacks for a run that reports as state.
SegmentationCallbacks callbacksOf(const StackSegmentation::Request& request,
                                  StackSegmentation::PageProgress state)
{
    SegmentationCallbacks callbacks;
    callbacks.cancel = request.cancel;
    if (request.progress) {
        // The starting state is reported right here, so this function should be called just before
        // the run it is meant for.
        request.progress(state);
        callbacks.progress = [&request, state](const SweepProgress& sweep) mutable {
            state.sweep = sweep;
            request.progress(state);
        };
    }
    return callbacks;
}

// Meant for an outcome that is not finished: anything but a cancelled one becomes Failed.
StackSegmentation::Status statusOf(const SegmentationOutcome& outcome)
{
    return outcome.cancelled() ? StackSegmentation::Status::Cancelled
                               : StackSegmentation::Status::Failed;
}

// A volume's pages gathered into one input and one label buffer, page
// after page, and what its rows say of the input.
class VolumeGathering final
{
public:
    // Only a reference is kept, so the request must outlive this object.
    explicit VolumeGathering(const StackSegmentation::Request& request) : m_Request(request) { }

    // Reads every page; false with why in result.
    bool gather(StackSegmentation::Result& result);

    const unsigned char* input() const { return m_Input.get(); }
    unsigned char* labels() { return m_Labels.get(); }
    int width() const { return m_Width; }
    int height() const { return m_Height; }
    std::size_t pagePixels() const { return std::size_t(m_Width) * std::size_t(m_Height); }
    const RangeMapping& mapping() const { return m_Mapping; }
    const PixelCalibration& calibration() const { return m_Calibration; }

private:
    bool knownSizes(StackSegmentation::Result& result);
    bool add(std::size_t position, const StackSegmentation::InputPage& input,
             StackSegmentation::Result& result);
    // Marks result as stopped and always returns false, so that a caller can return the call
    // itself.
    bool fail(StackSegmentation::Result& result, int page, StackSegmentation::Status status,
              std::string message = {});

    const StackSegmentation::Request& m_Request;
    // Declared before the two buffers and therefore released after them.
    std::shared_ptr<void> m_Memory;
    std::unique_ptr<unsigned char[]> m_Input;
    std::unique_ptr<unsigned char[]> m_Labels;
    int m_Width = 0;
    int m_Height = 0;
    // True once the sizes of all pages are known and equal before any is read. It decides where
    // the memory is claimed: in gather() when true, else in add() at the first page.
    bool m_Sized = false;
    RangeMapping m_Mapping = RangeMapping::unmapped();
    PixelCalibration m_Calibration;
};

bool VolumeGathering::fail(StackSegmentation::Result& result, int page,
                           StackSegmentation::Status status, std::string message)
{
    result = stopped(std::move(result), page, status, std::move(message));
    return false;
}

// Returns false only when two pages are known to differ in size. True does not mean that the sizes
// are known; m_Sized tells that.
bool VolumeGathering::knownSizes(StackSegmentation::Result& result)
{
    if (!m_Request.knownSize)
        return true;
    const std::vector<int>& pages = m_Request.pages;
    for (std::size_t k = 0; k < pages.size(); ++k) {
        int width = 0;
        int height = 0;
        // One unknown size leaves the whole question to add(). The first page's size may already
        // be stored by then, which does no harm: with m_Sized false, add() sets it anew.
        if (!m_Request.knownSize(pages[k], &width, &height))
            return true;
        if (k == 0) {
            m_Width = width;
            m_Height = height;
        } else if (width != m_Width || height != m_Height) {
            return fail(result, -1, StackSegmentation::Status::Failed,
                        StackSegmentation::mixedSizesMessage(pages.front(), m_Width, m_Height,
                                                             pages[k], width, height));
        }
    }
    m_Sized = true;
    return true;
}

// Checks the page's size, makes the buffers at the first page, and copies the pixels to their
// place. Pages must come in order from position 0, since the later ones rely on what the first
// sets up.
bool VolumeGathering::add(std::size_t position, const StackSegmentation::InputPage& input,
                          StackSegmentation::Result& result)
{
    const std::vector<int>& pages = m_Request.pages;
    const int page = pages[position];
    if (position == 0 && !m_Sized) {
        m_Width = input.width;
        m_Height = input.height;
    }
    if (input.width != m_Width || input.height != m_Height)
        return fail(result, -1, StackSegmentation::Status::Failed,
                    StackSegmentation::mixedSizesMessage(pages.front(), m_Width, m_Height, page,
                                                         input.width, input.height));
    if (position == 0) {
        // The claim comes before the buffers are made, so a refused volume allocates neither. It
        // covers all pages at once, with the depth as the number of pages.
        if (!m_Sized && !claimed(m_Request, page, m_Width, m_Height, int(pages.size()), &m_Memory))
            return fail(result, page, StackSegmentation::Status::Stopped);
        const std::size_t voxels = pagePixels() * pages.size();
        // The nothrow form gives null instead of an exception, so that a lack of memory ends as a
        // failed result with a message. Three pages of 1000 x 800 need 2400000 bytes for each
        // buffer.
        m_Input.reset(new (std::nothrow) unsigned char[voxels]);
        m_Labels.reset(new (std::nothrow) unsigned char[voxels]);
        if (!m_Input || !m_Labels)
            return fail(result, -1, StackSegmentation::Status::Failed,
                        SegmentationKernel::VolumeOutOfMemoryMessage);
        // One mapping serves every page of a file; the first page's size
        // stands for the volume's.
        m_Mapping = input.mapping;
        m_Calibration = input.calibration;
    }
    // Pixels are one byte each and rows follow without padding. With pages of 1000 x 800, the page
    // at position 2 starts at byte 1600000.
    if (input.pixels && pagePixels() > 0)
        std::memcpy(m_Input.get() + position * pagePixels(), input.pixels, pagePixels());
    return true;
}

bool VolumeGathering::gather(StackSegmentation::Result& result)
{
    using Status = StackSegmentation::Status;
    const std::vector<int>& pages = m_Request.pages;
    // Known sizes are compared before anything is claimed or read, so pages that do not match are
    // told at once.
    if (!knownSizes(result))
        return false;
    if (m_Sized
        && !claimed(m_Request, pages.front(), m_Width, m_Height, int(pages.size()), &m_Memory))
        return fail(result, pages.front(), Status::Stopped);
    for (std::size_t position = 0; position < pages.size(); ++position) {
        const int page = pages[position];
        if (cancelled(m_Request))
            return fail(result, page, Status::Cancelled);
        // Lives for one turn of the loop, so a page's own input and labels are let go before the
        // next page is read.
        PageHold hold;
        if (!m_Request.input(page, &hold.input))
            return fail(result, page, Status::Stopped);
        // Must come before the labels are fetched: it makes the label buffer they are copied into
        // and checks that the page has the size the copy assumes.
        if (!add(position, hold.input, result))
            return false;
        if (!m_Request.initialLabels(page, hold.input, &hold.labels))
            return fail(result, page, Status::Stopped);
        // A page's initial labels are its seed where it has one.
        const unsigned char* const initial = hold.labels.seed ? hold.labels.seed
                                                              : hold.labels.pixels;
        if (initial && pagePixels() > 0)
            std::memcpy(m_Labels.get() + position * pagePixels(), initial, pagePixels());
    }
    return true;
}

// Runs all pages as one body. Errors of the run as a whole carry page -1; only a stop or a cancel
// while pages are gathered or handed out names a page.
StackSegmentation::Result runVolume(const StackSegmentation::Request& request)
{
    using Status = StackSegmentation::Status;
    const SegmentationParameters& parameters = request.parameters;
    const std::vector<int>& pages = request.pages;
    const int depth = int(pages.size());
    StackSegmentation::Result result;
    if (pages.empty())
        return result;
    // The choice tries runs of each page alone; a volume runs with the
    // values given.
    if (parameters.automatic != 0)
        return stopped(std::move(result), -1, Status::Failed,
                       "a volume is segmented with the parameters given: none can be chosen "
                       "from the image (auto)");
    VolumeGathering volume(request);
    if (!volume.gather(result))
        return result;

    // Both values are stored before the run, so a result that fails later still states them.
    result.pageSpacing = StackSegmentation::pageSpacing(parameters, request.statedSpacing);
    result.outOfPlaneWeight = StackSegmentation::outOfPlaneWeight(volume.calibration(),
                                                                  result.pageSpacing);
    VolumeParameters field;
    field.neighbours = parameters.neighbours;
    field.outOfPlaneWeight = result.outOfPlaneWeight;
    // The label buffer goes in with the initial labels and comes out with the result. The progress
    // report names the first page, counted from 1, and the depth.
    const SegmentationOutcome outcome = SegmentationKernel::segmentVolume(
        volume.input(), volume.labels(), volume.width(), volume.height(), depth, parameters, field,
        callbacksOf(request, volumeProgress(pages.front() + 1, depth)));
    if (!outcome.finished())
        return stopped(std::move(result), -1, statusOf(outcome), outcome.message);

    std::vector<int> numbers;
    // The request counts pages from 0, the report from 1.
    for (const int page : pages)
        numbers.push_back(page + 1);
    ClassCensus::VolumeRows rows = ClassCensus::countVolume(
        request.file, numbers, volume.input(), volume.labels(), volume.width(), volume.height(),
        outcome, parameters, {field.neighbours, field.outOfPlaneWeight, result.pageSpacing},
        volume.mapping(), volume.calibration(), &result.warnings);
    // Without the lower bound of 0, a negative number of classes would turn into a huge unsigned
    // one.
    const std::size_t classes = std::size_t(std::max(parameters.numberOfClasses, 0));
    const std::vector<std::string> noWarnings;
    // Points into the label buffer of volume, a local object, so a receiver may use it only during
    // the call.
    const StackSegmentation::FinishedVolume finished{volume.labels(), depth, field.neighbours,
                                                     result.pageSpacing, field.outOfPlaneWeight};
    // Without a finished callback the loop does not run at all.
    for (int position = 0; position < depth && request.finished; ++position) {
        const std::size_t offset = std::size_t(position) * volume.pagePixels();
        StackSegmentation::InputPage input;
        input.pixels = volume.input() + offset;
        input.width = volume.width();
        input.height = volume.height();
        input.mapping = volume.mapping();
        input.calibration = volume.calibration();
        // rows.pages holds the rows page after page, one per class: with 3 classes, position 2 has
        // the rows 6 to 8.
        const auto first = rows.pages.begin() + std::ptrdiff_t(std::size_t(position) * classes);
        const std::vector<ClassReportRow> pageRows(first, first + std::ptrdiff_t(classes));
        // The warnings concern the volume as a whole and are in result already, so each page gets
        // an empty list, and a null choice as none was made.
        if (!request.finished({pages[std::size_t(position)], position, &input,
                               volume.labels() + offset, &outcome, &pageRows, &noWarnings, nullptr,
                               &finished}))
            return stopped(std::move(result), pages[std::size_t(position)], Status::Stopped);
    }
    // Moved only after the loop, so a stop requested by finished returns a result without rows.
    result.rows = std::move(rows.volume);
    result.pageRows = std::move(rows.pages);
    return result;
}

} // namespace

std::string StackSegmentation::pagePrefix(int page, int inputPages)
{
    // Page 2 of an input of 5 pages gives "page 3: "; a single-page input gets no prefix.
    return inputPages > 1 ? "page " + std::to_string(page + 1) + ": " : std::string();
}

double StackSegmentation::pageSpacing(const SegmentationParameters& parameters, double stated)
{
    // A spacing given in the parameters wins over the one the input states; 0 or less counts as
    // not given.
    return parameters.zSpacing > 0.0 ? parameters.zSpacing : stated;
}

double StackSegmentation::outOfPlaneWeight(const PixelCalibration& calibration, double spacing)
{
    // Written as a negation so that NaN also takes this way, as does an unknown spacing of 0:
    // neighbours in other pages then weigh as much as those in the page.
    if (!(spacing > 0.0))
        return 1.0;
    // Pixels 0.5 wide on pages 2 apart give 0.25, so the farther the pages, the less they weigh on
    // each other. Only the width enters, and it counts as 1 when the pixel size is not known.
    return (calibration.isKnown() ? calibration.width : 1.0) / spacing;
}

std::string StackSegmentation::mixedSizesMessage(int page, int width, int height, int otherPage,
                                                 int otherWidth, int otherHeight)
{
    const auto size = [](int w, int h) {
        return std::to_string(w) + " x " + std::to_string(h) + " pixels";
    };
    return "the pages of a volume must be of one size: page " + std::to_string(page + 1) + " is "
        + size(width, height) + ", page " + std::to_string(otherPage + 1) + " "
        + size(otherWidth, otherHeight);
}

StackSegmentation::Result StackSegmentation::run(const Request& request)
{
    if (request.parameters.volume)
        return runVolume(request);
    const int count = int(request.pages.size());
    Result result;
    for (int position = 0; position < count; ++position) {
        const int page = request.pages[std::size_t(position)];
        if (cancelled(request))
            return stopped(std::move(result), page, Status::Cancelled);
        PageHold hold;
        int width = 0;
        int height = 0;
        // Exactly one of the two claims below is made: before the page is read when its size is
        // known in advance, else after reading, with the size the input turned out to have.
        const bool sized = request.knownSize && request.knownSize(page, &width, &height);
        if (sized && !claimed(request, page, width, height, 1, &hold.memory))
            return stopped(std::move(result), page, Status::Stopped);
        if (!request.input(page, &hold.input))
            return stopped(std::move(result), page, Status::Stopped);
        const InputPage& input = hold.input;
        if (!sized && !claimed(request, page, input.width, input.height, 1, &hold.memory))
            return stopped(std::move(result), page, Status::Stopped);
        if (!request.initialLabels(page, input, &hold.labels))
            return stopped(std::move(result), page, Status::Stopped);

        PageProgress state;
        state.page = page + 1;
        state.position = position + 1;
        state.count = count;
        // ran must stay alive to the end of this turn: outcome and choice point into it.
        const PageRun ran = runPage(request, input, hold.labels, state);
        const SegmentationOutcome& outcome = ran.outcome();
        if (!outcome.finished())
            return stopped(std::move(result), page,
                           outcome.cancelled() ? Status::Cancelled : Status::Failed,
                           outcome.message);

        std::vector<std::string> warnings;
        // Counted with the parameters the page really ran with, which for an automatic page are
        // the chosen ones and not those of the request.
        std::vector<ClassReportRow> rows = ClassCensus::count(
            request.file, page + 1, input.pixels, hold.labels.pixels, input.width, input.height,
            outcome, ran.parameters(), input.mapping, input.calibration, &warnings);
        const ParameterChoice::Result* const choice = ran.automatic ? &ran.choice : nullptr;
        // An automatic run may come back with nothing chosen; the rows then keep their criterion
        // as it was.
        if (choice && choice->chosen()) {
            for (ClassReportRow& row : rows)
                row.criterion = choice->chosen()->criterion;
        }
        // The prefix is put in before finished is called, so the callback and the collected result
        // show the same text.
        const std::string prefix = pagePrefix(page, request.inputPages);
        for (std::string& warning : warnings)
            warning.insert(0, prefix);
        // Called while hold still keeps the pixels and labels. If it returns false, this page's
        // rows and warnings are left out of the result, while those of earlier pages stay.
        if (request.finished
            && !request.finished(
                {page, position, &input, hold.labels.pixels, &outcome, &rows, &warnings, choice}))
            return stopped(std::move(result), page, Status::Stopped);
        result.rows.insert(result.rows.end(), rows.begin(), rows.end());
        result.warnings.insert(result.warnings.end(), warnings.begin(), warnings.end());
        if (choice)
            result.choices.push_back(*choice);
    }
    // Page by page, the two lists are the same. A run that stops early returns before this line,
    // with pageRows not filled.
    result.pageRows = result.rows;
    return result;
}
