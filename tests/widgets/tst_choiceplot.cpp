#include "widgets/ChoicePlot.h"

#include <QtTest>

#include <limits>

namespace {

using Axis = ChoicePlot::Axis;

ParameterChoice::Candidate candidate(int classes, float beta, int em, double criterion,
                                     bool finished = true)
{
    ParameterChoice::Candidate made;
    made.classes = classes;
    made.beta = beta;
    made.emIterations = em;
    made.criterion = criterion;
    made.finished = finished;
    return made;
}

// A choice of both stages: the classes screened at one Capillarity, then
// the winner's count and one more over the Capillarity and EM loops; a
// cancelled candidate and one without a number among them.
ParameterChoice::Result twoStages()
{
    ParameterChoice::Result result;
    result.candidates = {candidate(2, 0.1f, 20, 900.0), candidate(3, 0.1f, 20, 700.0),
                         candidate(4, 0.1f, 20, 720.0), candidate(5, 0.1f, 20, 0.0, false),
                         // Stage two, three classes.
                         candidate(3, 0.03f, 10, 710.0), candidate(3, 0.03f, 20, 705.0),
                         candidate(3, 0.3f, 10, 690.0), candidate(3, 0.3f, 20, 695.0),
                         candidate(3, 1.0f, 10, std::numeric_limits<double>::quiet_NaN()),
                         // Four classes: better at 1, which belongs to no class count chosen.
                         candidate(4, 0.3f, 10, 715.0), candidate(4, 1.0f, 10, 650.0, false),
                         candidate(4, 1.0f, 20, 698.0)};
    result.winner = 6;
    return result;
}

} // namespace

// The evidence of a choice: each point the best finished criterion at its
// value, the chosen one marked.
class TestChoicePlot final : public QObject
{
    Q_OBJECT

private slots:
    void pointsAreTheBestCandidates_data()
    {
        QTest::addColumn<int>("axis");
        QTest::addColumn<QList<QPointF>>("expected");
        QTest::newRow("by classes")
            << int(Axis::Classes) << QList<QPointF>{{2, 900}, {3, 690}, {4, 698}};
        // 0.1 from the screening stage; 1 has no number at three classes.
        QTest::newRow("by Capillarity")
            << int(Axis::Capillarity)
            << QList<QPointF>{{double(0.03f), 705}, {double(0.1f), 700}, {double(0.3f), 690}};
    }

    void pointsAreTheBestCandidates()
    {
        QFETCH(int, axis);
        QFETCH(QList<QPointF>, expected);
        const std::vector<QPointF> points = ChoicePlot::points(twoStages(), Axis(axis));
        QCOMPARE(QList<QPointF>(points.begin(), points.end()), expected);

        ChoicePlot plot;
        plot.showChoice(twoStages());
        QCOMPARE(plot.shownPoints(Axis(axis)), points);
        QCOMPARE(plot.chosen(Axis::Classes), 3.0);
        QCOMPARE(plot.chosen(Axis::Capillarity), double(0.3f));
    }

    // Without a winner there is nothing to plot; the plot says why, and
    // paints at its smallest size either way.
    void withoutAChoice()
    {
        ChoicePlot plot;
        ParameterChoice::Result none = twoStages();
        none.winner = -1;
        plot.showChoice(twoStages());
        plot.showChoice(none);
        QVERIFY(plot.shownPoints(Axis::Classes).empty());
        QVERIFY(plot.shownPoints(Axis::Capillarity).empty());
        QVERIFY(ChoicePlot::points(none, Axis::Capillarity).empty());
        for (const ParameterChoice::Result& result : {none, twoStages()}) {
            plot.showChoice(result);
            plot.resize(plot.minimumSizeHint());
            QVERIFY(!plot.grab().isNull());
        }
    }
};

QTEST_MAIN(TestChoicePlot)
#include "tst_choiceplot.moc"
