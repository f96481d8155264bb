/*
 * Runs StackSegmentation on small generated stacks and checks warnings, rows and chosen parameters
 * against the same pages segmented one at a time. The Stack helper keeps the pixels and builds a
 * request whose callbacks write to a single log. The owners it hands out write to that log when
 * they are released, so comparing the log with an expected list checks both the order of calls and
 * how long buffers are held. Tests replace or add callbacks on that request before the run; the
 * Stack must outlive the request, which points back into it.
 */
#include "kernel/ParameterChoice.h"
#include "kernel/ParameterTable.h"
#include "kernel/SegmentationKernel.h"
#include "reference/NoisyPhases.h"
#include "report/ClassCensus.h"
#include "report/StackSegmentation.h"

#include <QtTest>

#include <string>
#include <vector>

namespace {

// The expected claim lines spell this out as "48 x 48 x 1", so they have to change with it.
constexpr int Side = 48;

// Three phases under heavy noise, segmented into three classes: two
// phases merge, and every page has warnings to put a prefix on.
SegmentationParameters parameters()
{
    SegmentationParameters p;
    p.beta = 5.5f;
    p.gamma = 0.1f;
    p.emIterations = 3;
    p.mpmIterations = 3;
    // The tests count on three rows per page, and index the rows by that number.
    p.numberOfClasses = 3;
    return p;
}

// Page k of a stack of such pages.
std::vector<unsigned char> pageOf(int page)
{
    // Page 0 passes 12345 and page 2 passes 12347. Tests call this again to rebuild a page, so the
    // same number has to give the same pixels.
    return NoisyPhases::image(Side, 45.0, std::uint32_t(12345 + page));
}

// The warnings of page k run on its own, as an image.
std::vector<std::string> warningsAlone(int page)
{
    const std::vector<unsigned char> input = pageOf(page);
    // The labels start as a copy of the input, as Stack's initialLabels callback makes them, so
    // that both runs begin from the same state.
    std::vector<unsigned char> gray = input;
    const SegmentationOutcome outcome = SegmentationKernel::segment(input.data(), gray.data(), Side,
                                                                    Side, parameters(), {});
    std::vector<std::string> warnings;
    // The name differs from the stack's "stack.tif", so pagePrefixRule can only match if the
    // warning text does not contain the file name.
    ClassCensus::count("alone", 1, input.data(), gray.data(), Side, Side, outcome, parameters(),
                       RangeMapping::unmapped(), PixelCalibration(), &warnings);
    return warnings;
}

// A stack whose pages are pageOf(k), kept for the length of a run, with
// every callback logged.
class Stack final
{
public:
    explicit Stack(int pages) : m_Pages(std::size_t(pages))
    {
        // Filled once and not resized afterwards, because the input callback hands out raw
        // pointers into these vectors.
        for (int k = 0; k < pages; ++k)
            m_Pages[std::size_t(k)] = pageOf(k);
    }

    // The pages argument holds indices from 0 and may be a subset in any order, while inputPages
    // is the size of the whole stack. The callbacks capture this.
    StackSegmentation::Request request(const std::vector<int>& pages)
    {
        StackSegmentation::Request request;
        request.file = "stack.tif";
        request.inputPages = int(m_Pages.size());
        request.pages = pages;
        request.parameters = parameters();
        request.input = [this](int page, StackSegmentation::InputPage* input) {
            log("input", page);
            input->pixels = m_Pages[std::size_t(page)].data();
            input->width = Side;
            input->height = Side;
            // The pixels belong to m_Pages; this owner frees nothing and only records when the run
            // lets go of the page.
            input->owner = held("input", page);
            return true;
        };
        request.initialLabels = [this](int page, const StackSegmentation::InputPage& input,
                                       StackSegmentation::LabelPage* labels) {
            log("labels", page);
            // One buffer serves every page, which works because a page is released before the next
            // is read. The length comes from Side and not from input.width, so the copy stays
            // whole when a test sets the width to 0.
            m_Gray.assign(input.pixels, input.pixels + Side * Side);
            labels->pixels = m_Gray.data();
            labels->owner = held("labels", page);
            return true;
        };
        request.finished = [this](const StackSegmentation::FinishedPage& page) {
            log("finished", page.page);
            return true;
        };
        return request;
    }

    void log(const char* event, int page) { m_Log << QStringLiteral("%1 %2").arg(event).arg(page); }
    // An owner that logs its release.
    std::shared_ptr<void> held(const char* what, int page)
    {
        // A shared_ptr built from nullptr with a deleter still counts references and runs the
        // deleter when the last copy goes, although get() is null. The pointer what is captured as
        // it is, so callers pass string literals.
        return std::shared_ptr<void>(nullptr, [this, what, page](void*) {
            log((std::string("release ") + what).c_str(), page);
        });
    }
    // Returned by reference so that callbacks added by a test write to the same sequence as the
    // Stack's own.
    QStringList& events() { return m_Log; }

private:
    std::vector<std::vector<unsigned char>> m_Pages;
    std::vector<unsigned char> m_Gray;
    QStringList m_Log;
};

} // namespace

// Two ways of counting pages meet here: callbacks and Result::page use indices from 0, while
// report rows and PageProgress count from 1.
class TestStackSegmentation final : public QObject
{
    Q_OBJECT

private slots:
    // Warnings begin with "page k: " (k from 1 in the input) when the input
    // has more than one page, whichever pages are taken, and with nothing
    // for an input of one page; the text after it is what the page gives
    // as an image of its own.
    void pagePrefixRule_data()
    {
        QTest::addColumn<int>("inputPages");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QStringList>("prefixes");
        // One empty prefix and not an empty list, since prefixes is indexed in step with pages.
        QTest::newRow("image") << 1 << QList<int>{0} << QStringList{QString()};
        QTest::newRow("3 pages, page 2 taken")
            << 3 << QList<int>{1} << QStringList{QStringLiteral("page 2: ")};
        // Taken out of order, so that warnings and rows must follow the requested order and not
        // that of the input.
        QTest::newRow("3 pages, pages 3 and 1 taken")
            << 3 << QList<int>{2, 0}
            << QStringList{QStringLiteral("page 3: "), QStringLiteral("page 1: ")};
        QTest::newRow("3 pages, every page")
            << 3 << QList<int>{0, 1, 2}
            << QStringList{QStringLiteral("page 1: "), QStringLiteral("page 2: "),
                           QStringLiteral("page 3: ")};
    }

    void pagePrefixRule()
    {
        QFETCH(int, inputPages);
        QFETCH(QList<int>, pages);
        QFETCH(QStringList, prefixes);
        Stack stack(inputPages);
        const StackSegmentation::Result result = StackSegmentation::run(
            stack.request(std::vector<int>(pages.begin(), pages.end())));
        QVERIFY(result.finished());

        QStringList expected;
        for (qsizetype i = 0; i < pages.size(); ++i) {
            const std::vector<std::string> alone = warningsAlone(pages[i]);
            // Without a warning the page would add nothing to the expected list, and its prefix
            // would go untested.
            QVERIFY(!alone.empty());
            for (const std::string& text : alone)
                expected << prefixes[i] + QString::fromStdString(text);
            QCOMPARE(QString::fromStdString(StackSegmentation::pagePrefix(pages[i], inputPages)),
                     prefixes[i]);
        }
        QStringList warnings;
        for (const std::string& text : result.warnings)
            warnings << QString::fromStdString(text);
        QCOMPARE(warnings, expected);

        QCOMPARE(result.rows.size(), std::size_t(pages.size()) * 3);
        for (std::size_t r = 0; r < result.rows.size(); ++r) {
            // Rows come in blocks of three per requested page. For pages {2, 0}, row 4 falls in
            // block 1, so it is page 1, class 1.
            QCOMPARE(result.rows[r].page, pages[qsizetype(r / 3)] + 1);
            QCOMPARE(result.rows[r].classIndex, int(r % 3));
            QCOMPARE(result.rows[r].file, std::string("stack.tif"));
        }
    }

    // The memory of a page is claimed before it is read when its size is
    // known beforehand, right after it is read otherwise, and held until
    // the page is finished and its buffers are dropped.
    void memoryIsHeldWhileAPageRuns_data()
    {
        QTest::addColumn<bool>("sizeKnown");
        QTest::addColumn<QStringList>("firstPage");
        // This list and the next hold the same events; only the claim moves, from before "input 0"
        // to after it.
        QTest::newRow("size from the header")
            << true << QStringList{"claim 0 (48 x 48 x 1)", "input 0",        "labels 0",
                                   "start 1 (1 of 2)",      "finished 0",     "release labels 0",
                                   "release input 0",       "release claim 0"};
        QTest::newRow("size from the pixels")
            << false << QStringList{"input 0",         "claim 0 (48 x 48 x 1)",
                                    "labels 0",        "start 1 (1 of 2)",
                                    "finished 0",      "release labels 0",
                                    "release input 0", "release claim 0"};
    }

    void memoryIsHeldWhileAPageRuns()
    {
        QFETCH(bool, sizeKnown);
        QFETCH(QStringList, firstPage);
        Stack stack(2);
        StackSegmentation::Request request = stack.request({0, 1});
        // When the size is not known, the claim has to take its 48 x 48 from the InputPage that
        // the input callback filled.
        request.knownSize = [sizeKnown](int, int* width, int* height) {
            *width = sizeKnown ? Side : 0;
            *height = sizeKnown ? Side : 0;
            return sizeKnown;
        };
        request.claim = [&stack](int page, int width, int height, int depth,
                                 std::shared_ptr<void>* held) {
            stack.events() << QStringLiteral("claim %1 (%2 x %3 x %4)")
                                  .arg(page)
                                  .arg(width)
                                  .arg(height)
                                  .arg(depth);
            *held = stack.held("claim", page);
            return true;
        };
        request.progress = [&stack](const StackSegmentation::PageProgress& state) {
            // Progress is reported repeatedly within a page; logging only iteration 0 leaves the
            // single "start" line the lists expect.
            if (state.sweep.currentIteration == 0)
                stack.events() << QStringLiteral("start %1 (%2 of %3)")
                                      .arg(state.page)
                                      .arg(state.position)
                                      .arg(state.count);
        };
        QVERIFY(StackSegmentation::run(request).finished());
        QStringList secondPage = firstPage;
        // Turns "input 0" into "input 1" and "claim 0 (48 x 48 x 1)" into "claim 1 (48 x 48 x 1)".
        // The start line counts from 1 and contains no " 0", so it needs its own replacement.
        secondPage.replaceInStrings(QStringLiteral(" 0"), QStringLiteral(" 1"));
        secondPage.replaceInStrings(QStringLiteral("start 1 (1 of 2)"),
                                    QStringLiteral("start 2 (2 of 2)"));
        // Compared as one list, so page 0 must have released its claim before anything of page 1
        // happens.
        QCOMPARE(stack.events(), firstPage + secondPage);
    }

    // A callback that says no, a cancel and a failed run stop the stack at
    // that page: nothing of it or after it is read or kept, and the pages
    // before it keep their rows.
    void stopsAtThePageThatFails_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("secondPage");
        const int stopped = int(StackSegmentation::Status::Stopped);
        // The owner was already set when the callback refused, so its release is still logged.
        QTest::newRow("input refused")
            << "input" << stopped << QStringList{"input 1", "release input 1"};
        QTest::newRow("initial labels refused")
            << "labels" << stopped
            << QStringList{"input 1", "labels 1", "release labels 1", "release input 1"};
        QTest::newRow("finished page refused")
            << "finished" << stopped
            << QStringList{"input 1", "labels 1", "finished 1", "release labels 1",
                           "release input 1"};
        // Empty because the flag is set while page 0 is being finished: that page completes and
        // page 1 is not read.
        QTest::newRow("cancelled")
            << "cancel" << int(StackSegmentation::Status::Cancelled) << QStringList();
        // The labels are still requested; the run then fails on the zero width, so there is no
        // "finished 1".
        QTest::newRow("run failed")
            << "run" << int(StackSegmentation::Status::Failed)
            << QStringList{"input 1", "labels 1", "release labels 1", "release input 1"};
    }

    void stopsAtThePageThatFails()
    {
        QFETCH(QString, failing);
        QFETCH(int, status);
        QFETCH(QStringList, secondPage);
        // Three pages with the stop at index 1, so any event of page 2 in the log would fail the
        // comparison.
        Stack stack(3);
        StackSegmentation::Request request = stack.request({0, 1, 2});
        std::atomic<bool> cancel{false};
        request.cancel = &cancel;
        // Copied before the members are replaced, because the wrappers below call the Stack's
        // callbacks through these copies.
        const auto input = request.input;
        const auto labels = request.initialLabels;
        const auto finished = request.finished;
        request.input = [&](int page, StackSegmentation::InputPage* in) {
            // The Stack's callback runs first, so the event is logged and the owner set even when
            // the answer is then no.
            const bool read = input(page, in);
            if (page == 1 && failing == QLatin1String("run"))
                in->width = 0;
            return read && !(page == 1 && failing == QLatin1String("input"));
        };
        request.initialLabels = [&](int page, const StackSegmentation::InputPage& in,
                                    StackSegmentation::LabelPage* out) {
            return labels(page, in, out) && !(page == 1 && failing == QLatin1String("labels"));
        };
        request.finished = [&](const StackSegmentation::FinishedPage& page) {
            if (page.page == 0 && failing == QLatin1String("cancel"))
                cancel = true;
            return finished(page) && !(page.page == 1 && failing == QLatin1String("finished"));
        };

        const StackSegmentation::Result result = StackSegmentation::run(request);
        QCOMPARE(int(result.status), status);
        // Index 1 in the cancelled case too, where that page was never started.
        QCOMPARE(result.page, 1);
        // The expected text is taken from the kernel's own check with the same zero width, so the
        // wording is not repeated here. The temporary vectors live until the call returns.
        const std::string message = SegmentationKernel::checkRequest(
            pageOf(1).data(), pageOf(1).data(), 0, Side, parameters());
        QCOMPARE(result.message, failing == QLatin1String("run") ? message : std::string());
        // An empty message would let the "run" case pass without any error being reported.
        QVERIFY(!message.empty());
        // The three classes of the first page only, whose rows carry page number 1.
        QCOMPARE(result.rows.size(), std::size_t(3));
        QCOMPARE(result.rows.front().page, 1);
        const QStringList firstPage{"input 0", "labels 0", "finished 0", "release labels 0",
                                    "release input 0"};
        QCOMPARE(stack.events(), firstPage + secondPage);
    }

    // With parameters to choose, each page chooses its own, exactly as it
    // does as an image; its rows carry the chosen values and criterion.
    void eachPageChoosesAsAnImage()
    {
        Stack stack(2);
        StackSegmentation::Request request = stack.request({0, 1});
        // Marked in request.parameters itself, which is also what the single-page runs below are
        // given, so both choose from the same starting point.
        for (const char* name : {"beta", "em"})
            ParameterTable::setAutomatic(request.parameters, ParameterTable::declaration(name),
                                         true);
        std::vector<StackSegmentation::PageProgress> progress;
        request.progress = [&](const StackSegmentation::PageProgress& state) {
            progress.push_back(state);
        };
        const StackSegmentation::Result result = StackSegmentation::run(request);
        QVERIFY(result.finished());
        QCOMPARE(result.choices.size(), std::size_t(2));
        for (int page = 0; page < 2; ++page) {
            const std::vector<unsigned char> input = pageOf(page);
            std::vector<unsigned char> gray = input;
            const ParameterChoice::Result alone =
                ParameterChoice::segment(input.data(), gray.data(), Side, Side, request.parameters);
            const ParameterChoice::Result& chosen = result.choices[std::size_t(page)];
            QCOMPARE(chosen.parameters.beta, alone.parameters.beta);
            QCOMPARE(chosen.parameters.emIterations, alone.parameters.emIterations);
            for (int c = 0; c < 3; ++c) {
                // Page index 1, class 2 is row 5.
                const ClassReportRow& row = result.rows[std::size_t(page) * 3 + std::size_t(c)];
                QCOMPARE(row.parameters.beta, alone.parameters.beta);
                // The row keeps the marks of what was automatic next to the values that were
                // chosen.
                QCOMPARE(row.parameters.automatic, request.parameters.automatic);
                QCOMPARE(row.criterion, alone.chosen()->criterion);
                QCOMPARE(row.mean, alone.outcome.means[std::size_t(c)]);
            }
        }
        QVERIFY(progress.size() > 4);
        for (const StackSegmentation::PageProgress& state : progress)
            QVERIFY(state.automatic);
        // The last report belongs to the second page, counted from 1, and has its choice complete.
        QCOMPARE(progress.back().page, 2);
        QCOMPARE(progress.back().choice.percent, 100);
    }
};

QTEST_GUILESS_MAIN(TestStackSegmentation)
#include "tst_stacksegmentation.moc"
