#include "app/LabelCensus.h"

#include <QtTest>

#include <cmath>
#include <vector>

using Bytes = std::vector<unsigned char>;

class TestLabelCensus final : public QObject
{
    Q_OBJECT

private slots:
    // The fewest classes whose gray values hold every gray value present.
    void classCountFromTheGrayValues_data()
    {
        QTest::addColumn<QList<int>>("grays");
        QTest::addColumn<int>("classes");
        QTest::newRow("one class") << QList<int>{0, 0} << 1;
        QTest::newRow("two") << QList<int>{0, 255, 255} << 2;
        QTest::newRow("the top class alone") << QList<int>{255} << 2;
        QTest::newRow("three") << QList<int>{0, 127, 255} << 3;
        // Class 1 of three emptied: two classes say the same.
        QTest::newRow("three with the middle one empty") << QList<int>{0, 255} << 2;
        QTest::newRow("four") << QList<int>{0, 85, 170, 255} << 4;
        QTest::newRow("six, some empty") << QList<int>{51, 153, 255} << 6;
        QTest::newRow("gray values of no segmentation") << QList<int>{0, 100, 101, 255} << 0;
        QTest::newRow("no pixels") << QList<int>{} << 0;
    }

    void classCountFromTheGrayValues()
    {
        QFETCH(QList<int>, grays);
        QFETCH(int, classes);
        Bytes pixels;
        for (const int gray : grays)
            pixels.push_back(static_cast<unsigned char>(gray));
        QCOMPARE(LabelCensus::classCountOf(pixels.data(), pixels.size(), 99), classes);
    }

    // The model of the labels: the non-zero input pixels of each class,
    // their mean and variance over n; NaN for a class that holds none.
    void modelOfTheLabels()
    {
        const Bytes input = {0, 10, 20, 30, 100, 0, 7};
        const Bytes labels = {0, 0, 0, 0, 255, 255, 99};
        const SegmentationOutcome model = LabelCensus::modelOf(input.data(), labels.data(),
                                                               input.size(), 3);
        QVERIFY(model.finished());
        QCOMPARE(model.means.size(), std::size_t(3));
        QCOMPARE(model.means[0], 20.0);
        QCOMPARE(model.variances[0], 200.0 / 3.0);
        // Class 1 (gray 127) holds no pixel; 99 is the gray of no class.
        QVERIFY(std::isnan(model.means[1]) && std::isnan(model.variances[1]));
        QCOMPARE(model.means[2], 100.0);
        QCOMPARE(model.variances[2], 0.0);
    }
};

QTEST_APPLESS_MAIN(TestLabelCensus)
#include "tst_labelcensus.moc"
