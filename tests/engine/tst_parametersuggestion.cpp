/*
 * Checks a ParameterSuggestion through the signals it emits, against a direct
 * ParameterChoice::choose call on the same pixels or against the way a run was ended. A synthetic
 * scene is copied into a NorvImage, and an Ends recorder is connected before start(), so that no
 * signal can slip past it. The tests then wait in the event loop, or call stop() or destroy the
 * suggestion, and read the ends, percentages and flags the recorder has gathered.
 */
#include "engine/ParameterSuggestion.h"
#include "image/NorvImage.h"
#include "kernel/ParameterTable.h"
#include "reference/PhaseScene.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Three phases in coarse regions; side x side pixels.
PhaseScene::Scene threePhases(int side)
{
    return PhaseScene::make(
        PhaseScene::recipe(side, side, {50, 120, 190}, {0.3, 0.45, 0.25}, 12.0));
}

std::unique_ptr<NorvImage> imageOf(const PhaseScene::Scene& scene)
{
    auto image = std::make_unique<NorvImage>();
    unsigned char* buffer = image->allocateImageBuffer(scene.width, scene.height, true);
    // The buffer belongs to the image and must hold every scene pixel, since the copy checks no
    // bounds. The scene stays independent: clearing the image later leaves scene.pixels intact.
    std::copy(scene.pixels.begin(), scene.pixels.end(), buffer);
    return image;
}

SegmentationParameters allAutomatic()
{
    SegmentationParameters parameters;
    // Only these three are left to be chosen. Other parameters keep their given values, which is
    // how a test can hand over an mpmIterations the kernel refuses.
    for (const char* name : {"classes", "beta", "em"})
        ParameterTable::setAutomatic(parameters, ParameterTable::declaration(name), true);
    return parameters;
}

// Every end a suggestion reports, in order, with whether it still called
// itself running then.
class Ends final : public QObject
{
public:
    explicit Ends(ParameterSuggestion* suggestion)
    {
        const auto record = [this, suggestion](const QString& end) {
            ends << end;
            // Once true it stays true, so a later end that behaves well cannot hide an earlier one
            // reported while still running.
            runningAtAnEnd = runningAtAnEnd || suggestion->isRunning();
        };
        connect(suggestion, &ParameterSuggestion::finished, this,
                [record] { record(QStringLiteral("finished")); });
        connect(suggestion, &ParameterSuggestion::cancelled, this,
                [record] { record(QStringLiteral("cancelled")); });
        connect(suggestion, &ParameterSuggestion::failed, this,
                [record](const QString& reason) { record(QStringLiteral("failed:") + reason); });
        connect(suggestion, &ParameterSuggestion::progress, this, [this](int percent, int, int) {
            // The percentage is recorded either way; the flag keeps the order between the two
            // lists, which they cannot show by themselves.
            if (!ends.isEmpty())
                progressAfterTheEnd = true;
            percents << percent;
        });
    }

    QStringList ends;
    QList<int> percents;
    bool runningAtAnEnd = false;
    bool progressAfterTheEnd = false;
};

} // namespace

// The window's choice of parameters on a thread of its own: what it
// chooses, and each way it ends.
class TestParameterSuggestion final : public QObject
{
    Q_OBJECT

private slots:
    // The choice is the kernel's for the same bytes, whatever the image
    // does meanwhile, with its progress rising before its one end.
    void choosesAsTheKernelDoes()
    {
        const PhaseScene::Scene scene = threePhases(96);
        std::unique_ptr<NorvImage> image = imageOf(scene);
        const SegmentationParameters parameters = allAutomatic();
        // Computed in this thread from the scene's own pixels, before the image is overwritten
        // below.
        const ParameterChoice::Result expected = ParameterChoice::choose(
            scene.pixels.data(), nullptr, scene.width, scene.height, parameters);

        ParameterSuggestion suggestion;
        Ends ends(&suggestion);
        QVERIFY(suggestion.start(*image, parameters));
        QVERIFY(suggestion.isRunning());
        // A second start during a run returns false and leaves the first run to finish.
        QVERIFY(!suggestion.start(*image, parameters));
        // The suggestion chooses from its own copy.
        std::fill_n(image->getImageBuffer(), scene.pixels.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(ends.ends, QStringList{QStringLiteral("finished")}, 60000);
        QVERIFY(!ends.runningAtAnEnd);
        QVERIFY(!ends.percents.isEmpty());
        // Equal neighbours pass: 10, 10, 40 is in order, 40, 10 is not.
        QVERIFY(std::is_sorted(ends.percents.begin(), ends.percents.end()));

        const ParameterChoice::Result& chosen = suggestion.result();
        QCOMPARE(chosen.parameters.numberOfClasses, expected.parameters.numberOfClasses);
        QCOMPARE(chosen.parameters.beta, expected.parameters.beta);
        QCOMPARE(chosen.parameters.emIterations, expected.parameters.emIterations);
        QCOMPARE(chosen.winner, expected.winner);
        // A failed QCOMPARE returns from the test, so the loop below cannot index past the chosen
        // candidates.
        QCOMPARE(chosen.candidates.size(), expected.candidates.size());
        for (std::size_t c = 0; c < expected.candidates.size(); ++c)
            QCOMPARE(chosen.candidates[c].criterion, expected.candidates[c].criterion);
        QCOMPARE(suggestion.imageWidth(), 96);
        QCOMPARE(suggestion.imageHeight(), 96);
        // A suggestion can be started again after its end. The temporary image dies with this
        // statement, so the run cannot depend on it afterwards.
        QVERIFY(suggestion.start(*imageOf(scene), parameters));
        suggestion.stop();
    }

    // A cancel, a stop or the suggestion's own end while candidates run:
    // one end, cancelled, and nothing reported after it.
    void stopsWhileChoosing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << QStringLiteral("cancel");
        QTest::newRow("stop") << QStringLiteral("stop");
        QTest::newRow("destroyed") << QStringLiteral("destroyed");
    }

    void stopsWhileChoosing()
    {
        QFETCH(QString, how);
        // 512 x 512 is 262144 pixels, about 28 times the 96 x 96 scene, which leaves time to
        // interrupt the run.
        const std::unique_ptr<NorvImage> image = imageOf(threePhases(512));
        auto suggestion = std::make_unique<ParameterSuggestion>();
        Ends ends(suggestion.get());
        QSignalSpy progress(suggestion.get(), &ParameterSuggestion::progress);
        QVERIFY(suggestion->start(*image, allAutomatic()));
        // The first progress shows that the worker is under way before it is interrupted.
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 30000);
        if (how == QLatin1String("cancel")) {
            suggestion->cancel();
            // cancel() may return before the run has ended, so its end is awaited in the event
            // loop, unlike that of stop().
            QTRY_COMPARE_WITH_TIMEOUT(ends.ends, QStringList{QStringLiteral("cancelled")}, 30000);
        } else if (how == QLatin1String("stop")) {
            suggestion->stop();
            // Told before stop() returned.
            QCOMPARE(ends.ends, QStringList{QStringLiteral("cancelled")});
        } else {
            // From here the pointer is null and only ends may be read; it outlives the suggestion
            // because it is a separate object.
            suggestion.reset();
        }
        QVERIFY(!ends.runningAtAnEnd);
        // Whatever the worker had queued stays unreported.
        QTest::qWait(100);
        QVERIFY(!ends.progressAfterTheEnd);
        // Destruction reports no end at all, not even cancelled.
        if (how == QLatin1String("destroyed"))
            QCOMPARE(ends.ends, QStringList());
        else
            QVERIFY(!suggestion->isRunning());
    }

    // What the kernel refuses comes back as a failure, with its reason.
    void failsWithTheKernelsReason()
    {
        const std::unique_ptr<NorvImage> image = imageOf(threePhases(64));
        SegmentationParameters parameters = allAutomatic();
        // start() still accepts this value; the refusal arrives later as the failed signal.
        parameters.mpmIterations = -1;
        ParameterSuggestion suggestion;
        Ends ends(&suggestion);
        QVERIFY(suggestion.start(*image, parameters));
        QTRY_COMPARE_WITH_TIMEOUT(ends.ends.size(), 1, 30000);
        // "failed:" is 7 characters long, so a longer string means the reason is not empty.
        QVERIFY2(ends.ends.first().startsWith(QStringLiteral("failed:"))
                     && ends.ends.first().size() > 7,
                 qPrintable(ends.ends.first()));
        // An image with no pixels allocated is turned down by start() itself, through its return
        // value.
        QVERIFY(!suggestion.start(NorvImage(), allAutomatic()));
    }
};

QTEST_GUILESS_MAIN(TestParameterSuggestion)
#include "tst_parametersuggestion.moc"
