/*
 * Drives the window's parameter suggestion from start to finish on generated three-phase images. A
 * scene is drawn, written to a temporary PNG and opened in a WindowUnderTest, so that the window
 * and a direct call of the kernel work on the same pixels. The caption of the suggest button tells
 * the state: "Cancel" while a choice runs and "Suggest" once it has ended, and the tests wait for
 * it before they read the fields. One test follows a choice through to a segmentation, one stops
 * it in three ways, and one asks for it with no image open.
 */
#include "app/SuggestionText.h"
#include "app/support/WindowFixtures.h"
#include "app/support/WindowTestMain.h"
#include "app/support/WindowUnderTest.h"
#include "kernel/ParameterChoice.h"
#include "kernel/ParameterTable.h"
#include "reference/PhaseScene.h"
#include "report/ChoiceTable.h"
#include "widgets/ChoicePlot.h"

#include <QAction>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

namespace {

// Locked together while a choice runs. Line edits and spin boxes are mixed here, so fieldsEnabled
// looks them up as plain QWidget.
const char* const parameterFields[] = {"m_Beta", "m_Gamma", "m_EmIterations", "m_MpmIterations",
                                       "m_NumClasses"};

// Three phases in coarse regions, the widest twice the others (gray 60 /
// 120 / 190, sigma 20): the scene whose phases the defaults merge.
PhaseScene::Scene threePhases(int side)
{
    // The three fractions add up to 1: 0.56 + 0.19 + 0.25.
    return PhaseScene::make(
        PhaseScene::recipe(side, side, {60, 120, 190}, {0.56, 0.19, 0.25}, 20.0));
}

// Returns the path of the written file, or an empty string when writing failed, which callers must
// check. PNG is lossless, so the window loads exactly the gray values that the test hands to the
// kernel.
QString writeScene(const QTemporaryDir& dir, const PhaseScene::Scene& scene)
{
    QImage image(scene.width, scene.height, QImage::Format_Grayscale8);
    // Row by row, because QImage pads each scan line to a multiple of four bytes while the scene's
    // rows lie end to end: a width of 30 would take 32 bytes per line in the image.
    for (int y = 0; y < scene.height; ++y)
        std::copy_n(scene.pixels.data() + std::size_t(y) * std::size_t(scene.width), scene.width,
                    image.scanLine(y));
    const QString path = dir.filePath(QStringLiteral("phases.png"));
    return WindowFixtures::write(image, path) ? path : QString();
}

// What the three fields show.
QStringList fieldTexts(const WindowUnderTest& window)
{
    // Holds just the values a suggestion may change, as text and in a fixed order: Capillarity, EM
    // loops, classes. Expected lists must follow that order.
    return {window.widget<QLineEdit>("m_Beta")->text(),
            QString::number(window.widget<QSpinBox>("m_EmIterations")->value()),
            QString::number(window.widget<QSpinBox>("m_NumClasses")->value())};
}

// True only when the five fields and the Segment button all have the given state. A mixture gives
// false for either argument, so asking for false is not the same as negating the answer for true.
bool fieldsEnabled(const WindowUnderTest& window, bool enabled)
{
    for (const char* name : parameterFields) {
        if (window.widget<QWidget>(name)->isEnabled() != enabled)
            return false;
    }
    return window.segmentButton()->isEnabled() == enabled;
}

QPushButton* suggestButton(const WindowUnderTest& window)
{
    return window.widget<QPushButton>("m_SuggestBtn");
}

// Runs the event loop while waiting, so that the window can take in what the worker thread
// reports. The caption also returns after a cancelled choice, so true means that the choice ended,
// not that it succeeded.
bool waitUntilSuggested(const WindowUnderTest& window)
{
    return QTest::qWaitFor(
        [&window] { return suggestButton(window)->text() == QLatin1String("Suggest"); }, 60000);
}

} // namespace

// Suggest: the number of classes, the Capillarity and the EM loops chosen
// from the image shown, on a thread of their own, into the form's fields.
class TestSuggestParameters final : public QObject
{
    Q_OBJECT

private slots:
    // The fields take exactly what the kernel's choice gives for the same
    // image and the form's other values, and the message area says why:
    // the values, and the criterion of the best and of the next candidate.
    void fillsTheFieldsWithTheKernelsChoice()
    {
        QTemporaryDir dir;
        const PhaseScene::Scene scene = threePhases(96);
        const QString path = writeScene(dir, scene);
        QVERIFY(!path.isEmpty());
        WindowUnderTest window;
        window.open(path);
        // Two values the choice has to work with but must not change. The same 4 and 0.2 go into
        // the kernel's parameters below; otherwise the two results would answer different
        // questions.
        window.widget<QSpinBox>("m_MpmIterations")->setValue(4);
        window.widget<QLineEdit>("m_Gamma")->setText(QStringLiteral("0.2"));

        SegmentationParameters parameters;
        parameters.gamma = 0.2f;
        parameters.mpmIterations = 4;
        for (const char* name : {"classes", "beta", "em"})
            ParameterTable::setAutomatic(parameters, ParameterTable::declaration(name), true);
        const ParameterChoice::Result expected = ParameterChoice::choose(
            scene.pixels.data(), nullptr, scene.width, scene.height, parameters);
        // The choice is dereferenced further down, so a result without one has to end the test
        // here.
        QVERIFY(expected.finished() && expected.chosen());

        suggestButton(window)->click();
        // Checked right after the click, before the event loop runs again: the form must be locked
        // by the click itself. The button stays enabled because it now cancels.
        QCOMPARE(suggestButton(window)->text(), QStringLiteral("Cancel"));
        QVERIFY(fieldsEnabled(window, false));
        QVERIFY(suggestButton(window)->isEnabled());
        QVERIFY(waitUntilSuggested(window));
        QVERIFY(fieldsEnabled(window, true));

        // Capillarity is a float shown as text. Printed at full precision, 0.2f would read
        // 0.20000000298, so the expected text goes through the shortest decimal form.
        QCOMPARE(fieldTexts(window),
                 (QStringList{QString::fromStdString(ParameterTable::numberText(
                                  ParameterTable::shortestDecimal(expected.parameters.beta))),
                              QString::number(expected.parameters.emIterations),
                              QString::number(expected.parameters.numberOfClasses)}));
        // The scene has three phases. Without this check the test would also pass if window and
        // kernel agreed on a wrong number.
        QCOMPARE(expected.parameters.numberOfClasses, 3);
        QCOMPARE(window.widget<QLineEdit>("m_Gamma")->text(), QStringLiteral("0.2"));
        QCOMPARE(window.widget<QSpinBox>("m_MpmIterations")->value(), 4);

        const QString message = window.messageText();
        const ParameterChoice::Candidate& best = *expected.chosen();
        const ParameterChoice::Candidate& next =
            expected.candidates[std::size_t(ParameterChoice::runnerUp(expected))];
        for (const QString& part :
             {SuggestionText::values(best.classes, best.beta, best.emIterations),
              QString::fromStdString(ChoiceTable::criterionText(best.criterion)),
              QString::fromStdString(ChoiceTable::criterionText(next.criterion)),
              SuggestionText::values(next.classes, next.beta, next.emIterations),
              QStringLiteral("%1 trial runs on the whole image").arg(expected.candidates.size())})
            QVERIFY2(message.contains(part), qPrintable(part + QStringLiteral(" in ") + message));
        // The duration differs from run to run, so only its form is fixed: digits, a point and one
        // decimal, as in "1.4 s".
        const QRegularExpression suggested(
            QStringLiteral("^Parameters suggested in [0-9]+\\.[0-9] s: 3 classes, Capillarity "));
        QVERIFY2(window.statusText().contains(suggested), qPrintable(window.statusText()));

        // The Classes panel shows the evidence: the plot of the candidates'
        // table, the choice marked.
        auto* plot = window.widget<ChoicePlot>("choicePlot");
        QCOMPARE(window.widget<QTabWidget>("classTabs")->currentWidget(), plot);
        for (ChoicePlot::Axis axis : {ChoicePlot::Axis::Classes, ChoicePlot::Axis::Capillarity})
            QCOMPARE(plot->shownPoints(axis), ChoicePlot::points(expected, axis));
        // Two empty lists would also compare equal above; this makes sure there was a curve to
        // compare.
        QVERIFY(plot->shownPoints(ChoicePlot::Axis::Capillarity).size() > 1);
        QCOMPARE(plot->chosen(ChoicePlot::Axis::Classes), 3.0);
        QCOMPARE(plot->chosen(ChoicePlot::Axis::Capillarity), double(best.beta));

        // The suggested values are what Segment then runs.
        QVERIFY(window.segmentAndWait());
        QVERIFY2(window.statusText().contains(QStringLiteral("(3 classes)")),
                 qPrintable(window.statusText()));
    }

    // However a choice is stopped, the fields keep what they held and the
    // form works again.
    void stoppingLeavesTheFields_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the button") << QStringLiteral("button");
        QTest::newRow("the menu item") << QStringLiteral("action");
        QTest::newRow("a new image") << QStringLiteral("open");
    }

    void stoppingLeavesTheFields()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        // 512 x 512 is 262144 pixels, about 28 times the 96 x 96 scene of the other test, to keep
        // the choice running until it is stopped.
        const QString path = writeScene(dir, threePhases(512));
        QVERIFY(!path.isEmpty());
        WindowUnderTest window;
        window.open(path);
        // Values no choice gives: 9 EM loops is no candidate.
        window.widget<QLineEdit>("m_Beta")->setText(QStringLiteral("2.5"));
        window.widget<QSpinBox>("m_EmIterations")->setValue(9);
        window.widget<QSpinBox>("m_NumClasses")->setValue(7);
        const QStringList before = fieldTexts(window);

        window.trigger("actionSuggest_Parameters");
        QCOMPARE(suggestButton(window)->text(), QStringLiteral("Cancel"));
        // Well into the trial runs: they report as they finish.
        const QRegularExpression running(QStringLiteral("^Suggesting parameters: [1-9]"));
        // The first digit must not be 0, so the stop comes after progress has been reported, not
        // before the first trial run is done.
        QTRY_VERIFY_WITH_TIMEOUT(window.statusText().contains(running), 30000);
        if (how == QLatin1String("button"))
            suggestButton(window)->click();
        else if (how == QLatin1String("action"))
            window.trigger("actionSuggest_Parameters");
        else
            window.open(path);
        // The stop is only a request to another thread; the fields may be judged once the button
        // is back to "Suggest".
        QVERIFY(waitUntilSuggested(window));
        QVERIFY(fieldsEnabled(window, true));
        QCOMPARE(fieldTexts(window), before);
        QCOMPARE(window.widget<QProgressBar>("progressBar")->value(), 0);
        QVERIFY2(window.messageText().isEmpty(), qPrintable(window.messageText()));
        // Opening an image writes its own text to the status bar, so the cancel message is
        // expected only from the button and the menu item.
        if (how != QLatin1String("open"))
            QCOMPARE(window.statusText(),
                     QStringLiteral("Suggestion cancelled; the fields are as they were"));
    }

    // Without an image there is nothing to choose from; the menu item sits
    // in the Segment menu with its shortcut.
    void refusedWithoutAnImage()
    {
        WindowUnderTest window;
        auto* action = window.widget<QAction>("actionSuggest_Parameters");
        QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
        const QList<QAction*> menus = window.menuBar()->actions();
        QCOMPARE(menus.value(1)->text(), QStringLiteral("&Segment"));
        QVERIFY(menus.value(1)->menu()->actions().contains(action));
        action->trigger();
        // A started choice would have changed the caption to "Cancel" within the trigger, so no
        // waiting is needed to see that none began.
        QCOMPARE(suggestButton(window)->text(), QStringLiteral("Suggest"));
        QCOMPARE(window.messageText(),
                 QStringLiteral("Cannot suggest parameters: no input image is open"));
    }
};

VARNIX_WINDOW_TEST_MAIN(TestSuggestParameters)
#include "tst_suggestparameters.moc"
