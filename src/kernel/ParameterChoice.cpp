/*
 * Chooses the class count, beta and EM loops that are left automatic, by running segmentations
 * with candidate values on a central part of the image and scoring their labels. chosen() checks
 * the request, builds the first list of candidates and lets a Choosing object run it; when all
 * three values are wanted, a second list around the winning class count follows. The candidate
 * first in the order of before() wins. segment() then reuses the winner's labels if the part was
 * the whole image, and otherwise runs once more on the full image with the chosen values.
 */
#include "kernel/ParameterChoice.h"

#include "internal/CandidatePool.h"
#include "internal/LabelCriterion.h"
#include "kernel/ClassCounts.h"
#include "kernel/ParameterTable.h"
#include "kernel/SegmentationKernel.h"
#include "kernel/WorkerTeam.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>

namespace ParameterChoice {

namespace {

// The share of percent the choice fills when a final run follows.
constexpr int ChoicePercent = 50;

// Which of the three values are to be chosen. any() decides whether candidates run at all, all()
// whether the search takes two stages.
struct Wanted
{
    bool classes = false;
    bool beta = false;
    bool em = false;

    bool any() const { return classes || beta || em; }
    bool all() const { return classes && beta && em; }
};

Wanted wantedOf(const SegmentationParameters& parameters)
{
    using ParameterTable::declaration;
    using ParameterTable::isAutomatic;
    return {isAutomatic(parameters, declaration("classes")),
            isAutomatic(parameters, declaration("beta")),
            isAutomatic(parameters, declaration("em"))};
}

Candidate candidate(int classes, float beta, int em, int stage)
{
    Candidate made;
    made.classes = classes;
    made.beta = beta;
    made.emIterations = em;
    made.stage = stage;
    return made;
}

std::vector<int> classCandidates()
{
    // Both ends are included, hence the + 1.
    std::vector<int> classes(std::size_t(MostClasses - FewestClasses + 1));
    std::iota(classes.begin(), classes.end(), FewestClasses);
    return classes;
}

// Every combination of the lists, classes first, then Capillarity, then EM
// loops.
std::vector<Candidate> combinations(const std::vector<int>& classes,
                                    const std::vector<float>& betas, const std::vector<int>& ems,
                                    int stage)
{
    std::vector<Candidate> made;
    for (const int l : classes) {
        for (const float beta : betas) {
            for (const int em : ems)
                made.push_back(candidate(l, beta, em, stage));
        }
    }
    return made;
}

bool sameValues(const Candidate& a, const Candidate& b)
{
    // Beta is compared exactly, so two candidates match only when they hold the same float.
    return a.classes == b.classes && a.beta == b.beta && a.emIterations == b.emIterations;
}

// The second stage after a first whose winner has screened classes: that
// count and one more, over every Capillarity and EM-loop candidate, without
// those the first stage ran.
std::vector<Candidate> secondStage(int screened, const std::vector<Candidate>& first)
{
    // At most 2 x 5 x 4 = 40 combinations, or 20 when screened is MostClasses and has no count
    // above it.
    std::vector<int> classes{screened};
    if (screened < MostClasses)
        classes.push_back(screened + 1);
    std::vector<Candidate> made;
    for (const Candidate& c : combinations(classes, betaCandidates(), emCandidates(), 2)) {
        if (std::none_of(first.begin(), first.end(),
                         [&](const Candidate& run) { return sameValues(run, c); }))
            made.push_back(c);
    }
    return made;
}

// Whether a comes before b: the smaller criterion (a NaN last), then fewer
// classes, the smaller Capillarity, fewer EM loops.
bool before(const Candidate& a, const Candidate& b)
{
    // A NaN compares false with everything, which would break the ordering; as infinity it ties
    // with a true infinity, and the later keys decide.
    const auto rank = [](double value) {
        return std::isnan(value) ? std::numeric_limits<double>::infinity() : value;
    };
    if (rank(a.criterion) != rank(b.criterion))
        return rank(a.criterion) < rank(b.criterion);
    if (a.classes != b.classes)
        return a.classes < b.classes;
    if (a.beta != b.beta)
        return a.beta < b.beta;
    return a.emIterations < b.emIterations;
}

// The first in the order of before() of candidates, leaving out the one at
// skipped; -1 when none is left.
int firstOf(const std::vector<Candidate>& candidates, int skipped = -1)
{
    // before() is strict, so of two equal candidates the one with the lower index stays.
    int first = -1;
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        if (int(c) != skipped
            && (first < 0 || before(candidates[c], candidates[std::size_t(first)])))
            first = int(c);
    }
    return first;
}

int winnerOf(const std::vector<Candidate>& candidates)
{
    return firstOf(candidates);
}

// A candidate's share of the choice's work: its class-sweeps per pixel.
std::int64_t workOf(const Candidate& c, int sweeps)
{
    // The cast comes first so that the whole product is formed in 64 bits. 4 classes, 10 EM loops
    // and 5 sweeps make 200.
    return std::int64_t(c.classes) * c.emIterations * sweeps;
}

std::int64_t workOf(const std::vector<Candidate>& candidates, int sweeps)
{
    std::int64_t work = 0;
    for (const Candidate& c : candidates)
        work += workOf(c, sweeps);
    return work;
}

// The copy of a region of a width-wide image.
std::vector<unsigned char> cropped(const unsigned char* image, int width, const Region& region)
{
    // Rows are packed without gaps, so the copy's row stride is region.width and no longer width.
    std::vector<unsigned char> part(std::size_t(region.width) * std::size_t(region.height));
    for (int y = 0; y < region.height; ++y)
        std::memcpy(
            part.data() + std::size_t(y) * std::size_t(region.width),
            image + (std::size_t(region.top + y) * std::size_t(width) + std::size_t(region.left)),
            std::size_t(region.width));
    return part;
}

SegmentationOutcome ended(SegmentationOutcome::Status status, std::string message = {})
{
    SegmentationOutcome outcome;
    outcome.status = status;
    outcome.message = std::move(message);
    return outcome;
}

// The candidates of one call on the reduced copy, and how far they are.
class Choosing final
{
public:
    // Keeps references to parameters and callbacks, which must outlive the object; the pixels of
    // input and seed are copied.
    Choosing(const unsigned char* input, const unsigned char* seed, int width, int height,
             const SegmentationParameters& parameters, const Callbacks& callbacks, int share)
        : m_Parameters(parameters),
          m_Callbacks(callbacks),
          m_Share(share)
    {
        m_Region = reducedRegion(width, height);
        m_Input = cropped(input, width, m_Region);
        // Without a seed the input itself provides the starting labels.
        m_Seed = cropped(seed ? seed : input, width, m_Region);
        // Labels of a mere part cannot serve as the final result, so they are kept only when the
        // region covers the image.
        m_KeepResults = m_Region.isWhole(width, height);
    }

    const Region& region() const { return m_Region; }

    // Reserves work for candidates still to be planned.
    void plan(std::int64_t work) { m_Planned += work; }

    // Runs candidates[first ..]; false when a run did not finish, with
    // outcome saying why.
    bool run(std::vector<Candidate>& candidates, std::size_t first, SegmentationOutcome* outcome);

    // The winner's result, kept when the reduced copy is the whole image.
    bool hasResultOf(int c) const { return m_KeepResults && std::size_t(c) < m_Results.size(); }
    const std::vector<unsigned char>& labelsOf(int c) const
    {
        return m_Results[std::size_t(c)].labels;
    }
    // Like labelsOf(), valid only for an index that hasResultOf() accepts.
    const SegmentationOutcome& outcomeOf(int c) const { return m_Results[std::size_t(c)].outcome; }

private:
    // What one candidate's run leaves behind. It stays empty when results are not kept.
    struct Ran
    {
        std::vector<unsigned char> labels;
        SegmentationOutcome outcome;
    };

    bool runOne(Candidate& c, Ran& ran);
    void report(int planned);

    const SegmentationParameters& m_Parameters;
    const Callbacks& m_Callbacks;
    const int m_Share;
    Region m_Region;
    std::vector<unsigned char> m_Input;
    std::vector<unsigned char> m_Seed;
    bool m_KeepResults = false;
    // Indexed like the candidates, so candidates may be appended between runs but not reordered.
    std::vector<Ran> m_Results;
    // Work in the unit of workOf(), changed by plan() between runs; report() divides m_Done by it.
    std::int64_t m_Planned = 0;
    // Atomic because runs on several threads add to it while report() reads it.
    std::atomic<std::int64_t> m_Done{0};
    std::atomic<int> m_Finished{0};
    // Highest percentage reached so far. This and m_Told are plain ints, so two calls of report()
    // must not overlap.
    int m_Percent = -1;
    int m_Told = -1;
    // Guards m_Outcome while candidates run.
    std::mutex m_Failure;
    // Remains in its initial finished state until a run ends otherwise or the call is cancelled.
    SegmentationOutcome m_Outcome;
};

// Segments the reduced copy with one candidate's values and stores the score in c. Each call
// writes only its own c and ran, so these need no lock; the shared state is the atomics and
// m_Outcome.
bool Choosing::runOne(Candidate& c, Ran& ran)
{
    SegmentationParameters parameters = m_Parameters;
    // The candidate's values are fixed, so nothing may count as automatic in this run.
    parameters.automatic = 0;
    parameters.numberOfClasses = c.classes;
    parameters.beta = c.beta;
    parameters.emIterations = c.emIterations;
    // The pool already spreads the candidates over the threads, so each run keeps to one.
    parameters.threads = 1;
    const std::int64_t perSweep = c.classes;
    int counted = 0;
    SegmentationCallbacks callbacks;
    callbacks.cancel = m_Callbacks.cancel;
    // A sweep is done when the next one begins.
    callbacks.progress = [&](const SweepProgress& sweep) {
        // Only the sweeps completed since the last call are added. With 3 classes, the call for
        // sweep 5 brings this run's share of m_Done to 4 x 3 = 12.
        const int done = sweep.currentIteration - 1;
        m_Done += perSweep * (done - counted);
        counted = done;
    };
    // segment() gets a writable buffer, so each run takes its own copy and the seed stays the same
    // for all candidates.
    std::vector<unsigned char> labels = m_Seed;
    SegmentationOutcome outcome = SegmentationKernel::segment(
        m_Input.data(), labels.data(), m_Region.width, m_Region.height, parameters, callbacks);
    if (!outcome.finished()) {
        const std::lock_guard<std::mutex> lock(m_Failure);
        // The first unfinished outcome is kept, and a later cancellation does not replace it; a
        // failure replaces whatever is there, so an error is not hidden behind a cancellation.
        if (m_Outcome.finished() || outcome.failed())
            m_Outcome = std::move(outcome);
        return false;
    }
    // No further call reports the last sweep as done, so the rest is added here. If the last call
    // was for sweep 50 of 50 with 3 classes, 147 of 150 are counted and 3 remain. The sum is then
    // exactly what plan() reserved for this candidate.
    m_Done += workOf(c, parameters.mpmIterations) - perSweep * counted;
    const LabelCriterion::Score score = LabelCriterion::of(
        m_Input.data(), labels.data(), m_Region.width, m_Region.height, c.classes);
    c.criterion = score.value;
    c.classesUsed = score.classesUsed;
    c.classesShown = score.classesShown;
    c.weight = score.weight;
    c.finished = true;
    if (m_KeepResults) {
        ran.labels = std::move(labels);
        ran.outcome = std::move(outcome);
    }
    ++m_Finished;
    return true;
}

// Passes progress on only when the percentage or the number of finished candidates has changed,
// and not at all once cancellation is requested.
void Choosing::report(int planned)
{
    if (!m_Callbacks.progress || m_Callbacks.cancelRequested())
        return;
    // Plain division would fail with nothing planned, so that case counts as done.
    const double done = m_Planned > 0 ? double(m_Done.load()) / double(m_Planned) : 1.0;
    // The maximum keeps the percentage from falling. With a share of 50, half the planned work
    // gives 25.
    m_Percent = std::max(m_Percent, int(std::min(done, 1.0) * m_Share));
    const int finished = m_Finished.load();
    // Both figures in one number: 37 percent with 5 finished is 37005. Distinct pairs stay
    // distinct while fewer than 1000 candidates have finished.
    const int told = m_Percent * 1000 + finished;
    if (told == m_Told)
        return;
    m_Told = told;
    Progress progress;
    progress.candidatesDone = finished;
    progress.candidatesPlanned = planned;
    progress.percent = m_Percent;
    m_Callbacks.progress(progress);
}

bool Choosing::run(std::vector<Candidate>& candidates, std::size_t first,
                   SegmentationOutcome* outcome)
{
    // Sized before the pool starts, since the runs hold references to elements. In a second stage
    // the results of the first keep their indices.
    if (m_KeepResults)
        m_Results.resize(candidates.size());
    std::vector<Ran> spare(candidates.size());
    std::vector<Ran>& results = m_KeepResults ? m_Results : spare;
    // The dearest first, so that no long run is left to the end alone.
    std::vector<std::size_t> order(candidates.size() - first);
    // The order holds indices into candidates, which itself stays in place because results and the
    // winner refer to its positions.
    std::iota(order.begin(), order.end(), first);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // The sweep count is the same factor for all, so 1 is enough to compare them. Equal ones
        // keep their list order.
        return workOf(candidates[a], 1) > workOf(candidates[b], 1);
    });
    const int planned = int(candidates.size());
    const int threads = WorkerTeam::sizeFor(m_Parameters.threads);
    CandidatePool::run(
        order, threads, [&](std::size_t c) { return runOne(candidates[c], results[c]); },
        [&] { report(planned); });
    // A cancellation may come without any run having recorded it; the call must still not pass as
    // finished.
    if (m_Callbacks.cancelRequested() && m_Outcome.finished())
        m_Outcome = ended(SegmentationOutcome::Status::Cancelled);
    if (!m_Outcome.finished()) {
        *outcome = m_Outcome;
        return false;
    }
    return true;
}

// The final run's progress as part of the call's.
std::function<void(const SweepProgress&)> finalProgress(const Callbacks& callbacks, int from)
{
    if (!callbacks.progress)
        return {};
    // callbacks is captured by reference and has to live until the final run ends.
    return [&callbacks, from](const SweepProgress& sweep) {
        Progress progress;
        progress.phase = Progress::Phase::Segmenting;
        progress.sweep = sweep;
        // Maps the run's 0 to 100 onto from to 100: with from = 50, a sweep percentage of 40
        // becomes 50 + 40 x 50 / 100 = 70.
        progress.percent = from + sweep.percent * (100 - from) / 100;
        callbacks.progress(progress);
    };
}

// The search shared by choose() and segment(). share is the percentage that its progress ends at.
// kept, if given, receives the Choosing object, but only after a complete search; every earlier
// return leaves it untouched.
Result chosen(const unsigned char* input, const unsigned char* seed, int width, int height,
              const SegmentationParameters& parameters, const Callbacks& callbacks, int share,
              std::unique_ptr<Choosing>* kept)
{
    Result result;
    result.parameters = parameters;
    // This function writes no labels, so input fills the output argument of the check.
    const std::string problem = checkRequest(input, input, width, height, parameters);
    if (!problem.empty()) {
        result.outcome = SegmentationOutcome::failure(problem);
        return result;
    }
    const Wanted wanted = wantedOf(parameters);
    // Nothing is automatic: the parameters go back unchanged, with no candidates.
    if (!wanted.any())
        return result;
    std::unique_ptr<Choosing> choosing;
    try {
        choosing = std::make_unique<Choosing>(input, seed, width, height, parameters, callbacks,
                                              share);
    } catch (const std::bad_alloc&) {
        result.outcome = SegmentationOutcome::failure(SegmentationKernel::OutOfMemoryMessage);
        return result;
    }
    result.reduced = choosing->region();
    const int sweeps = parameters.mpmIterations;
    result.candidates = firstStage(parameters);
    choosing->plan(workOf(result.candidates, sweeps));
    if (wanted.all()) {
        // The second stage depends on a winner not yet known, so the dearest possible one is
        // reserved. Screening 3 classes would lead to (3 + 4) x 5 betas x (5 + 10 + 20 + 40) EM
        // loops = 2625 class-sweeps per MPM iteration, less what has already run. MostClasses
        // brings one class count instead of two, so the dearest stage need not be the last and
        // every count is tried.
        std::int64_t most = 0;
        for (int l = FewestClasses; l <= MostClasses; ++l)
            most = std::max(most, workOf(secondStage(l, result.candidates), sweeps));
        choosing->plan(most);
    }
    if (!choosing->run(result.candidates, 0, &result.outcome))
        return result;
    if (wanted.all()) {
        const int screened = result.candidates[std::size_t(winnerOf(result.candidates))].classes;
        const std::vector<Candidate> second = secondStage(screened, result.candidates);
        // The same maximum as above, which requires that result.candidates still holds the first
        // stage alone.
        std::int64_t most = 0;
        for (int l = FewestClasses; l <= MostClasses; ++l)
            most = std::max(most, workOf(secondStage(l, result.candidates), sweeps));
        // Exchanges the reserve for the real work. The difference is zero or negative, so the
        // fraction done can only rise.
        choosing->plan(workOf(second, sweeps) - most);
        const std::size_t first = result.candidates.size();
        // Appending keeps the first stage's indices, and run() starts behind them, so no candidate
        // runs twice.
        result.candidates.insert(result.candidates.end(), second.begin(), second.end());
        if (!choosing->run(result.candidates, first, &result.outcome))
            return result;
    }
    // Taken over both stages, so a candidate of the first can still win.
    result.winner = winnerOf(result.candidates);
    const Candidate& winner = result.candidates[std::size_t(result.winner)];
    result.parameters.numberOfClasses = winner.classes;
    result.parameters.beta = winner.beta;
    result.parameters.emIterations = winner.emIterations;
    if (kept)
        *kept = std::move(choosing);
    return result;
}

} // namespace

const std::vector<float>& betaCandidates()
{
    static const std::vector<float> betas{0.03f, 0.1f, 0.3f, 1.0f, 2.0f};
    return betas;
}

const std::vector<int>& emCandidates()
{
    static const std::vector<int> ems{5, 10, 20, 40};
    return ems;
}

int runnerUp(const Result& result)
{
    // Also -1 when the winner was the only candidate.
    return result.winner < 0 ? -1 : firstOf(result.candidates, result.winner);
}

std::string checkRequest(const unsigned char* input, const unsigned char* output, int width,
                         int height, const SegmentationParameters& parameters)
{
    std::string problem = SegmentationKernel::checkRequest(input, output, width, height,
                                                           parameters);
    const Wanted wanted = wantedOf(parameters);
    // The range of candidate class counts matters only when the count is given by the caller and
    // another value is chosen; a chosen count lies within it by construction.
    if (!problem.empty() || !wanted.any() || wanted.classes)
        return problem;
    const int classes = parameters.numberOfClasses;
    if (classes >= FewestClasses && classes <= MostClasses)
        return {};
    const ParameterTable::Declaration& declaration = ParameterTable::declaration("classes");
    return std::string(declaration.label) + " (" + declaration.name + ") must be from "
        + std::to_string(FewestClasses) + " to " + std::to_string(MostClasses)
        + " when parameters are chosen from the image, got " + std::to_string(classes);
}

// Returns the whole image if it has at most ReducedSide x ReducedSide pixels, otherwise a centred
// part of about that many.
Region reducedRegion(int width, int height)
{
    constexpr std::int64_t Most = std::int64_t(ReducedSide) * ReducedSide;
    // Multiplied in 64 bits, as the product of two ints can overflow. An image with a side of 0
    // returns here, before the divisions below.
    if (std::int64_t(width) * height <= Most)
        return {0, 0, width, height};
    int side = std::min(height, ReducedSide);
    int across = std::min(width, ReducedSide);
    // A long narrow image gives a strip of as many pixels.
    if (side < ReducedSide)
        across = int(std::min<std::int64_t>(width, Most / side));
    // At most one of the two adjustments applies: the image has more than Most pixels, so if one
    // side is short the other exceeds ReducedSide. If ReducedSide were 100, an image of 1000 x 50
    // would give 10000 / 50 = 200 columns by 50 rows.
    if (across < ReducedSide)
        side = int(std::min<std::int64_t>(height, Most / across));
    // When the margin is odd, the extra pixel falls to the right or the bottom.
    return {(width - across) / 2, (height - side) / 2, across, side};
}

std::vector<Candidate> firstStage(const SegmentationParameters& parameters)
{
    const Wanted wanted = wantedOf(parameters);
    // With all three open, the full grid over every class count would be large, so one beta and
    // one EM count screen the class counts first.
    if (wanted.all())
        return combinations(classCandidates(), {ScreeningBeta}, {ScreeningEm}, 1);
    // A value that is not automatic becomes a list of one. With only beta and EM loops open this
    // gives 1 x 5 x 4 = 20 candidates.
    return combinations(wanted.classes ? classCandidates()
                                       : std::vector<int>{parameters.numberOfClasses},
                        wanted.beta ? betaCandidates() : std::vector<float>{parameters.beta},
                        wanted.em ? emCandidates() : std::vector<int>{parameters.emIterations}, 1);
}

Result choose(const unsigned char* input, const unsigned char* seed, int width, int height,
              const SegmentationParameters& parameters, const Callbacks& callbacks)
{
    return chosen(input, seed, width, height, parameters, callbacks, 100, nullptr);
}

Result segment(const unsigned char* input, unsigned char* output, int width, int height,
               const SegmentationParameters& parameters, const Callbacks& callbacks)
{
    // For a whole image the search already yields the final labels, so its progress may run to
    // 100.
    const bool whole = reducedRegion(width, height).isWhole(width, height);
    std::unique_ptr<Choosing> choosing;
    // output serves as the seed here. The search works on copies, so output still holds its
    // starting labels when a final run needs them.
    Result result = chosen(input, output, width, height, parameters, callbacks,
                           whole ? 100 : ChoicePercent, &choosing);
    if (!result.finished())
        return result;
    SegmentationParameters fixed = result.parameters;
    // The values are settled now, so the final run must not see them as automatic.
    fixed.automatic = 0;
    if (choosing && choosing->hasResultOf(result.winner)) {
        // The winner ran on the whole image with these values: its result
        // is the final one, bit for bit.
        const std::vector<unsigned char>& labels = choosing->labelsOf(result.winner);
        // Results are kept only for the whole image, so labels has exactly width x height bytes.
        std::memcpy(output, labels.data(), labels.size());
        result.outcome = choosing->outcomeOf(result.winner);
        if (callbacks.progress && !callbacks.cancelRequested()) {
            Progress progress;
            progress.phase = Progress::Phase::Segmenting;
            // No final run takes place, so the caller gets its closing report from here.
            progress.sweep.percent = 100;
            progress.percent = 100;
            callbacks.progress(progress);
        }
    } else {
        SegmentationCallbacks run;
        run.cancel = callbacks.cancel;
        // Without candidates no progress has been used up, and the run covers 0 to 100 by itself.
        run.progress = finalProgress(callbacks, result.candidates.empty() ? 0 : ChoicePercent);
        result.outcome = SegmentationKernel::segment(input, output, width, height, fixed, run);
        if (!result.finished())
            return result;
    }
    try {
        // Counted from the final labels in output, hence only after a finished run or the copy
        // above.
        result.fit = ClassFit::of(SegmentationKernel::countClasses(
            input, output, std::size_t(width) * std::size_t(height), fixed.numberOfClasses));
    } catch (const std::bad_alloc&) {
        // The fit's figures are an addition; the result stands without them.
        result.fit = ClassFit();
    }
    return result;
}

} // namespace ParameterChoice
