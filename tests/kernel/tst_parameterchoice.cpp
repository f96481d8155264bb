/*
 * Checks how segmentation values left open are chosen by comparing candidates on an image, and how
 * the image is then segmented with the winner. The helpers draw synthetic scenes whose phases are
 * known, flag the open parameters through the parameter table and run the choice into a separate
 * output buffer. The tests cover the region the choice is made on, the candidate lists, the winner
 * with its runner-up, and the final labels against the scene's truth. Others hold the result
 * against a direct kernel run and other thread counts, or follow progress, cancelling and refused
 * requests.
 */
#include "kernel/GrayMapping.h"
#include "kernel/ParameterChoice.h"
#include "kernel/ParameterTable.h"
#include "kernel/SegmentationKernel.h"
#include "reference/PhaseScene.h"

#include <QtTest>

#include <atomic>
#include <tuple>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Names = QStringList;

// Only the named parameters are flagged for choosing. The rest keep the defaults of
// SegmentationParameters until a test overwrites them, and an empty list gives a request in which
// nothing is chosen.
SegmentationParameters automatic(const Names& names, int threads = 0)
{
    SegmentationParameters parameters;
    parameters.threads = threads;
    for (const QString& name : names)
        ParameterTable::setAutomatic(parameters, ParameterTable::declaration(qPrintable(name)),
                                     true);
    return parameters;
}

PhaseScene::Scene scene(int width, int height, std::vector<double> levels,
                        std::vector<double> shares, double sigma, std::uint32_t seed = 7)
{
    PhaseScene::Recipe recipe = PhaseScene::recipe(width, height, std::move(levels),
                                                   std::move(shares), sigma);
    // recipe() takes no seed, so it has to be set here, before make() draws the pixels from the
    // recipe.
    recipe.seed = seed;
    return PhaseScene::make(recipe);
}

// Three phases 60 gray levels apart in coarse regions: there is no doubt
// about what they are.
PhaseScene::Scene threePhases(int width, int height)
{
    return scene(width, height, {50, 120, 190}, {0.3, 0.45, 0.25}, 12.0);
}

// Turns the grays of an output back into class numbers, so that they can be compared with the
// scene's truth. The count passed must be the one the output was made with, because the mapping
// from gray to class depends on it.
Bytes labelsOf(const Bytes& gray, int classes)
{
    Bytes labels(gray.size());
    // A negative class is raised to 0 before the cast; cast directly, -1 would become label 255.
    for (std::size_t i = 0; i < gray.size(); ++i)
        labels[i] = static_cast<unsigned char>(
            std::max(SegmentationKernel::classOfGray(gray[i], classes), 0));
    return labels;
}

struct Run
{
    ParameterChoice::Result result;
    Bytes output;
};

Run autoRun(const PhaseScene::Scene& image, const SegmentationParameters& parameters,
            const ParameterChoice::Callbacks& callbacks = {})
{
    // The output starts as a copy of the input, which lets the cancel test see whether a stopped
    // run has written anything to it.
    Run run{{}, image.pixels};
    run.result = ParameterChoice::segment(image.pixels.data(), run.output.data(), image.width,
                                          image.height, parameters, callbacks);
    return run;
}

} // namespace

// Qt Test calls the _data partner of a slot first and then runs the slot once for each row. The
// names and types in QFETCH must therefore match the columns that the partner adds.
class TestParameterChoice final : public QObject
{
    Q_OBJECT

private slots:
    void reducedCopy_data();
    void reducedCopy();
    void candidateLists_data();
    void candidateLists();
    void choosesTheUnambiguous_data();
    void choosesTheUnambiguous();
    void aFixedRunOfTheChosenValuesRepeatsIt_data();
    void aFixedRunOfTheChosenValuesRepeatsIt();
    void sameChoiceAtAnyThreadCount();
    void progressRisesToTheEndThroughBothPhases();
    void cancelStopsAtAnyPoint_data();
    void cancelStopsAtAnyPoint();
    void refusals_data();
    void refusals();
};

void TestParameterChoice::reducedCopy_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QList<int>>("region"); // left, top, width, height

    // The region holds at most 256 x 256 = 65536 pixels. An image within that is taken whole, so
    // its region starts at 0, 0 and has the image's own size.
    QTest::newRow("small: itself") << 200 << 100 << QList<int>{0, 0, 200, 100};
    QTest::newRow("exactly 256 x 256") << 256 << 256 << QList<int>{0, 0, 256, 256};
    QTest::newRow("one pixel more: the centre") << 257 << 256 << QList<int>{0, 0, 256, 256};
    // The region is centred and halves are dropped: left is (2048 - 256) / 2 = 896, and top is
    // (1537 - 256) / 2 = 640.5, which gives 640.
    QTest::newRow("large") << 2048 << 1537 << QList<int>{896, 640, 256, 256};
    // A side shorter than 256 is kept whole and the other side grows to fill the pixel limit:
    // 65536 / 100 gives 655 columns, starting at (4000 - 655) / 2 = 1672. The tall strip works the
    // same way with 65536 / 40 = 1638 rows.
    QTest::newRow("wide strip") << 4000 << 100 << QList<int>{1672, 0, 655, 100};
    QTest::newRow("tall strip") << 40 << 3000 << QList<int>{0, 681, 40, 1638};
}

void TestParameterChoice::reducedCopy()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QList<int>, region);
    const ParameterChoice::Region reduced = ParameterChoice::reducedRegion(width, height);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE((QList<int>{reduced.left, reduced.top, reduced.width, reduced.height}), region);
}

void TestParameterChoice::candidateLists_data()
{
    // The column "first" is the length of the list made before anything runs, and "all" is the
    // number of candidates after a finished run. They differ only where a second stage follows.
    QTest::addColumn<Names>("automatic");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("all");

    // Classes 2 to 8, then the winner's count and one more over five
    // Capillarities and four EM-loop counts, less the two run already.
    QTest::newRow("all three") << Names{"classes", "beta", "em"} << 7 << 7 + 38;
    // Without all three open there is one stage, a full grid of the open values: 5 Capillarities
    // by 4 EM-loop counts make 20, and 7 class counts by 4 EM-loop counts make 28.
    QTest::newRow("Capillarity and EM loops") << Names{"beta", "em"} << 20 << 20;
    QTest::newRow("classes and EM loops") << Names{"classes", "em"} << 28 << 28;
    QTest::newRow("EM loops") << Names{"em"} << 4 << 4;
    QTest::newRow("Capillarity") << Names{"beta"} << 5 << 5;
    QTest::newRow("classes") << Names{"classes"} << 7 << 7;
}

void TestParameterChoice::candidateLists()
{
    QFETCH(Names, automatic);
    QFETCH(int, first);
    QFETCH(int, all);
    // The fetched list has the same name as the helper and hides it, so the call needs the leading
    // colons.
    SegmentationParameters parameters = ::automatic(automatic);
    // These values all differ from the defaults, so a candidate that fell back to a default
    // instead of the given value would be noticed.
    parameters.numberOfClasses = 3;
    parameters.beta = 0.5f;
    parameters.emIterations = 7;
    parameters.mpmIterations = 2;
    const std::vector<ParameterChoice::Candidate> listed = ParameterChoice::firstStage(parameters);
    QCOMPARE(int(listed.size()), first);
    // A given value is the value of every candidate.
    for (const ParameterChoice::Candidate& c : listed) {
        QVERIFY(automatic.contains("classes") || c.classes == 3);
        QVERIFY(automatic.contains("beta") || c.beta == 0.5f);
        QVERIFY(automatic.contains("em") || c.emIterations == 7);
    }

    const PhaseScene::Scene image = threePhases(40, 40);
    const Run run = autoRun(image, parameters);
    QVERIFY(run.result.finished());
    QCOMPARE(int(run.result.candidates.size()), all);
    const ParameterChoice::Candidate* chosen = run.result.chosen();
    QVERIFY(chosen);
    // None comes before the winner: a smaller criterion, or an equal one
    // with fewer classes, a smaller Capillarity or fewer EM loops.
    const auto key = [](const ParameterChoice::Candidate& c) {
        return std::make_tuple(c.criterion, c.classes, c.beta, c.emIterations);
    };
    // The loop must go by reference: chosen() points into this same list, and the winner is
    // recognised by its address. The strict comparison also fails if a second candidate has
    // exactly the winner's key.
    for (const ParameterChoice::Candidate& c : run.result.candidates) {
        QVERIFY(c.finished);
        QVERIFY(&c == chosen || key(*chosen) < key(c));
    }
    // The returned parameters carry the chosen values, while the automatic flags and the given MPM
    // count come back as they were requested. The fixed-run test relies on this to repeat the run
    // from them.
    QCOMPARE(run.result.parameters.numberOfClasses, chosen->classes);
    QCOMPARE(run.result.parameters.beta, chosen->beta);
    QCOMPARE(run.result.parameters.emIterations, chosen->emIterations);
    QCOMPARE(run.result.parameters.automatic, parameters.automatic);
    QCOMPARE(run.result.parameters.mpmIterations, 2);
}

void TestParameterChoice::choosesTheUnambiguous_data()
{
    QTest::addColumn<QList<double>>("levels");
    QTest::addColumn<QList<double>>("shares");
    QTest::addColumn<double>("sigma");

    QTest::newRow("two phases") << QList<double>{70, 180} << QList<double>{0.6, 0.4} << 12.0;
    QTest::newRow("three phases") << QList<double>{50, 120, 200} << QList<double>{0.3, 0.45, 0.25}
                                  << 12.0;
    QTest::newRow("four phases") << QList<double>{40, 100, 160, 220}
                                 << QList<double>{0.2, 0.3, 0.3, 0.2} << 10.0;
    // One phase an eighth of the others' size.
    QTest::newRow("a minor phase")
        << QList<double>{60, 130, 200} << QList<double>{0.52, 0.06, 0.42} << 12.0;
}

void TestParameterChoice::choosesTheUnambiguous()
{
    QFETCH(QList<double>, levels);
    QFETCH(QList<double>, shares);
    QFETCH(double, sigma);
    const PhaseScene::Scene image = scene(128, 128, {levels.begin(), levels.end()},
                                          {shares.begin(), shares.end()}, sigma);
    const Run run = autoRun(image, automatic({"classes", "beta", "em"}));
    QVERIFY(run.result.finished());
    const int classes = run.result.parameters.numberOfClasses;
    QCOMPARE(classes, int(levels.size()));
    QCOMPARE(run.result.chosen()->classesShown, int(levels.size()));
    // The next best, which the window names beside the choice, ranks right
    // after the winner: no other candidate comes between them.
    const int next = ParameterChoice::runnerUp(run.result);
    QVERIFY(next >= 0 && next != run.result.winner);
    const double second = run.result.candidates[std::size_t(next)].criterion;
    QVERIFY(second >= run.result.chosen()->criterion);
    // Ties with the second are allowed; the check fails only for a candidate other than the winner
    // with a smaller criterion.
    for (std::size_t c = 0; c < run.result.candidates.size(); ++c) {
        if (int(c) != run.result.winner)
            QVERIFY(!(run.result.candidates[c].criterion < second));
    }
    QVERIFY2(PhaseScene::accuracy(labelsOf(run.output, classes), classes, image.truth,
                                  int(levels.size()))
                 > 0.99,
             "the phases are found");
}

void TestParameterChoice::aFixedRunOfTheChosenValuesRepeatsIt_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<Names>("automatic");

    // The winner's own run is the result.
    QTest::newRow("whole image, all three") << 72 << 64 << Names{"classes", "beta", "em"};
    // A strip of the image is chosen on, then the whole image is run.
    QTest::newRow("larger image, classes") << 400 << 180 << Names{"classes"};
    QTest::newRow("larger image, Capillarity and EM loops") << 400 << 180 << Names{"beta", "em"};
}

void TestParameterChoice::aFixedRunOfTheChosenValuesRepeatsIt()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(Names, automatic);
    const PhaseScene::Scene image = threePhases(width, height);
    SegmentationParameters parameters = ::automatic(automatic);
    parameters.numberOfClasses = 3;
    parameters.emIterations = 10;
    parameters.beta = 0.3f;
    const Run run = autoRun(image, parameters);
    QVERIFY(run.result.finished());
    // 72 x 64 is 4608 pixels, so the choice sees the whole image. 400 x 180 is 72000, above 65536,
    // so it sees only a part and the final run has to cover the rest.
    QCOMPARE(run.result.reduced.isWhole(width, height), width * height <= 65536);

    // The chosen values are given to the kernel directly, with no automatic flag left. Equal
    // bytes, means and variances show that the result depends neither on how the values were found
    // nor on the number of threads.
    for (const int threads : {1, 7}) {
        SegmentationParameters fixed = run.result.parameters;
        fixed.automatic = 0;
        fixed.threads = threads;
        Bytes output = image.pixels;
        const SegmentationOutcome outcome =
            SegmentationKernel::segment(image.pixels.data(), output.data(), width, height, fixed);
        QVERIFY(outcome.finished());
        QCOMPARE(output, run.output);
        QCOMPARE(outcome.means, run.result.outcome.means);
        QCOMPARE(outcome.variances, run.result.outcome.variances);
    }
}

void TestParameterChoice::sameChoiceAtAnyThreadCount()
{
    // 300 x 240 is 72000 pixels, above the 65536 of the reduced region, so the comparison covers
    // both the choice on a part and the run over the whole image.
    const PhaseScene::Scene image = threePhases(300, 240);
    SegmentationParameters parameters = automatic({"classes", "beta", "em"}, 1);
    parameters.mpmIterations = 2;
    const Run alone = autoRun(image, parameters);
    QVERIFY(alone.result.finished());
    for (const int threads : {2, 8, 16}) {
        parameters.threads = threads;
        const Run run = autoRun(image, parameters);
        QVERIFY(run.result.finished());
        QCOMPARE(run.output, alone.output);
        QCOMPARE(run.result.winner, alone.result.winner);
        // The sizes are compared first because the loop below indexes both lists up to the length
        // of the first one.
        QCOMPARE(run.result.candidates.size(), alone.result.candidates.size());
        for (std::size_t c = 0; c < alone.result.candidates.size(); ++c) {
            const ParameterChoice::Candidate& a = alone.result.candidates[c];
            const ParameterChoice::Candidate& b = run.result.candidates[c];
            QCOMPARE(b.classes, a.classes);
            QCOMPARE(b.beta, a.beta);
            QCOMPARE(b.emIterations, a.emIterations);
            // Exactly equal, not within QCOMPARE's tolerance.
            QVERIFY(b.criterion == a.criterion);
            QVERIFY(b.weight == a.weight);
        }
    }
}

void TestParameterChoice::progressRisesToTheEndThroughBothPhases()
{
    const PhaseScene::Scene image = threePhases(300, 240);
    std::vector<ParameterChoice::Progress> seen;
    ParameterChoice::Callbacks callbacks;
    // The vector is filled without a lock, so this relies on the reports coming one at a time.
    callbacks.progress = [&](const ParameterChoice::Progress& progress) {
        seen.push_back(progress);
    };
    SegmentationParameters parameters = automatic({"classes", "beta", "em"});
    parameters.mpmIterations = 2;
    const Run run = autoRun(image, parameters, callbacks);
    QVERIFY(run.result.finished());
    QVERIFY(seen.size() > 10);
    for (std::size_t i = 1; i < seen.size(); ++i) {
        QVERIFY(seen[i].percent >= seen[i - 1].percent);
        QVERIFY(seen[i].phase >= seen[i - 1].phase);
        // The count of finished candidates must not fall while choosing, but it may start again in
        // the segmenting phase.
        QVERIFY(seen[i].candidatesDone >= seen[i - 1].candidatesDone
                || seen[i].phase == ParameterChoice::Progress::Phase::Segmenting);
    }
    // Searching from the back finds the last report of the choosing phase. By then all planned
    // candidates must be done and the bar must stand at 50, which leaves 50 to 100 for the final
    // run.
    const auto choosing = std::find_if(seen.rbegin(), seen.rend(), [](const auto& p) {
        return p.phase == ParameterChoice::Progress::Phase::Choosing;
    });
    QVERIFY(choosing != seen.rend());
    QCOMPARE(choosing->candidatesDone, int(run.result.candidates.size()));
    QCOMPARE(choosing->candidatesPlanned, int(run.result.candidates.size()));
    QCOMPARE(choosing->percent, 50);
    QCOMPARE(seen.back().phase, ParameterChoice::Progress::Phase::Segmenting);
    QCOMPARE(seen.back().percent, 100);
}

void TestParameterChoice::cancelStopsAtAnyPoint_data()
{
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("atPercent");
    // A row gives the phase and the percentage from which the run is cancelled. 0 and 0 stop it at
    // its very first report; 60 lies in the final run, because choosing ends at 50.
    QTest::newRow("among the first candidates") << 0 << 0;
    QTest::newRow("among the second stage") << 0 << 30;
    QTest::newRow("in the final run") << 1 << 60;
}

void TestParameterChoice::cancelStopsAtAnyPoint()
{
    QFETCH(int, phase);
    QFETCH(int, atPercent);
    const PhaseScene::Scene image = threePhases(300, 240);
    std::atomic<bool> cancel{false};
    int calls = 0;
    int after = 0;
    ParameterChoice::Callbacks callbacks;
    // The callbacks hold only a pointer to the flag, so the flag must outlive the run.
    callbacks.cancel = &cancel;
    callbacks.progress = [&](const ParameterChoice::Progress& progress) {
        ++calls;
        // The flag is read before it may be set below, so the report that cancels is not counted
        // itself. Any later report is, and the test expects none.
        if (cancel.load())
            ++after;
        // Reports need not land on the exact percentage, so the first one at or past it cancels.
        if (int(progress.phase) >= phase && progress.percent >= atPercent)
            cancel.store(true);
    };
    const Run run = autoRun(image, automatic({"classes", "beta", "em"}), callbacks);
    QVERIFY(run.result.outcome.cancelled());
    QVERIFY(calls > 0);
    QCOMPARE(after, 0);
    QVERIFY2(run.output == image.pixels, "the output is left as it was");
}

void TestParameterChoice::refusals_data()
{
    QTest::addColumn<Names>("automatic");
    QTest::addColumn<int>("classes");
    QTest::addColumn<QString>("message");
    QTest::newRow("nine classes given") << Names{"beta"} << 9
                                        << "Number of classes (classes) must be from 2 to 8 when "
                                           "parameters are chosen from the image, got 9";
    QTest::newRow("one class given") << Names{"em"} << 1
                                     << "Number of classes (classes) must be from 2 to 8 when "
                                        "parameters are chosen from the image, got 1";
    // An empty message means that the request is accepted. The limit of 2 to 8 applies only when
    // something is chosen and the class count is given: here nothing is chosen, and in the next
    // row the 99 is not used because the count itself is chosen.
    QTest::newRow("many classes, all given") << Names{} << 99 << QString();
    QTest::newRow("many classes, classes chosen") << Names{"classes"} << 99 << QString();
}

void TestParameterChoice::refusals()
{
    QFETCH(Names, automatic);
    QFETCH(int, classes);
    QFETCH(QString, message);
    SegmentationParameters parameters = ::automatic(automatic);
    parameters.numberOfClasses = classes;
    const unsigned char pixel = 1;
    QCOMPARE(QString::fromStdString(
                 ParameterChoice::checkRequest(&pixel, &pixel, 1, 1, parameters)),
             message);
}

// The test needs no application object. The moc file has to be included after the class, since
// Q_OBJECT is used in a source file and not in a header.
QTEST_APPLESS_MAIN(TestParameterChoice)
#include "tst_parameterchoice.moc"
