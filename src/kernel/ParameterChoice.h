#pragma once

#include "kernel/ClassFit.h"
#include "kernel/SegmentationOutcome.h"
#include "kernel/SegmentationParameters.h"
#include "kernel/SweepProgress.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

// Run parameters chosen from the image: the number of classes, the
// Capillarity and the EM loops that SegmentationParameters::automatic marks
// (ParameterTable::setAutomatic), the others as given. docs/auto.md states
// the rule in full.
//
// Each candidate is an ordinary run of the kernel with fixed values on a
// reduced copy of the image (the image itself up to ReducedSide x
// ReducedSide pixels, else its central part of that many pixels), one
// thread each, side by side; LabelCriterion scores its result, and the
// smallest score wins (ties: fewer classes, then the smaller Capillarity,
// then fewer EM loops). The candidates of a stage all finish before any is
// compared, so neither the thread count nor the timing can change the
// choice. The result of segment() is then exactly that of a run of the
// whole image with the chosen values as fixed numbers, at any thread count.
//
// With all three chosen, a first stage screens the class counts at
// Capillarity ScreeningBeta and ScreeningEm EM loops; the second runs the
// winner's count and one more (up to MostClasses) over every Capillarity
// and EM-loop candidate. Otherwise the candidates are every combination of
// the lists of the parameters chosen, at the given values of the others.
namespace ParameterChoice {

constexpr int FewestClasses = 2;
constexpr int MostClasses = 8;
constexpr float ScreeningBeta = 0.1f;
constexpr int ScreeningEm = 20;
constexpr int ReducedSide = 256;

// The Capillarity and EM-loop candidates, in increasing order. Each
// Capillarity is a decimal that reads back as the same float.
const std::vector<float>& betaCandidates();
const std::vector<int>& emCandidates();

// One candidate and what the criterion found of its result.
struct Candidate
{
    int classes = 0;
    float beta = 0.0f;
    int emIterations = 0;
    int stage = 1; // 1 or 2
    bool finished = false; // whether it ran (false after a cancel)
    // The criterion (smaller is better), the classes the result uses, those
    // holding at least 1% of the pixels, and the fitted ring weight
    // (LabelCriterion).
    double criterion = 0.0;
    int classesUsed = 0;
    int classesShown = 0;
    double weight = 0.0;
};

// The part of the image the candidates run on.
struct Region
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    bool isWhole(int imageWidth, int imageHeight) const
    {
        return width == imageWidth && height == imageHeight;
    }
};

// Where a call stands. percent never decreases: the choice fills it up to
// 50 and the final run the rest, or the choice all of it when the reduced
// copy is the whole image (the winner's result is then the final one).
struct Progress
{
    enum class Phase {
        Choosing,
        Segmenting
    };
    Phase phase = Phase::Choosing;
    // The candidates finished and those known so far (the second stage's
    // are known once the first has ended).
    int candidatesDone = 0;
    int candidatesPlanned = 0;
    // The final run's own progress while Segmenting.
    SweepProgress sweep;
    int percent = 0;
};

struct Callbacks
{
    // Called in the calling thread, several times a second at most while
    // candidates run and at every sweep of the final run; no more once the
    // call is cancelled. May be empty.
    std::function<void(const Progress&)> progress;
    // Set from any thread to stop the call within a sweep; may be null.
    const std::atomic<bool>* cancel = nullptr;

    bool cancelRequested() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

struct Result
{
    // Finished, cancelled or failed with a message; after segment() the
    // final run's class model.
    SegmentationOutcome outcome;
    // The parameters as given, the chosen values in place of the automatic
    // ones (whose bits stay set): a run of these with automatic cleared
    // gives the same result.
    SegmentationParameters parameters;
    // Every candidate, stage by stage, each stage by classes, then
    // Capillarity, then EM loops; empty when nothing was automatic.
    std::vector<Candidate> candidates;
    int winner = -1; // in candidates
    Region reduced;
    // segment() only: the fit of the final result's classes.
    ClassFit fit;

    bool finished() const { return outcome.finished(); }
    // The winning candidate; null when there is none.
    const Candidate* chosen() const
    {
        return winner < 0 ? nullptr : &candidates[std::size_t(winner)];
    }
};

// The candidate that ranks next after the winner, by the order that chose
// it (the smaller criterion, a NaN last, then fewer classes, the smaller
// Capillarity, fewer EM loops); -1 when there is none.
int runnerUp(const Result& result);

// Why choose() and segment() would refuse these arguments, or an empty
// string: SegmentationKernel::checkRequest's reasons, and a number of
// classes beyond FewestClasses .. MostClasses given with other parameters
// to choose.
std::string checkRequest(const unsigned char* input, const unsigned char* output, int width,
                         int height, const SegmentationParameters& parameters);

// The reduced copy of an image of width x height.
Region reducedRegion(int width, int height);

// The candidates of the first stage for parameters (all of them unless the
// three are chosen).
std::vector<Candidate> firstStage(const SegmentationParameters& parameters);

// Chooses the automatic parameters of parameters for input (width x height
// gray values); seed holds the initial labels of the run to come (as
// SegmentationKernel::segment takes them in its output), or is null for a
// gray copy of the input. The outcome holds no class model.
Result choose(const unsigned char* input, const unsigned char* seed, int width, int height,
              const SegmentationParameters& parameters, const Callbacks& callbacks = {});

// choose(), then the run of the whole image with the chosen values into
// output, which holds the initial labels on entry as for
// SegmentationKernel::segment and is written only when the call finishes.
// With nothing automatic, exactly SegmentationKernel::segment.
Result segment(const unsigned char* input, unsigned char* output, int width, int height,
               const SegmentationParameters& parameters, const Callbacks& callbacks = {});

} // namespace ParameterChoice
