#include "app/support/WindowFixtures.h"
#include "app/support/WindowTestMain.h"
#include "app/support/WindowUnderTest.h"
#include "support/DepthFixtures.h"
#include "support/LibtiffWriter.h"
#include "views/NorvImageGraphicsDelegate.h"
#include "views/PixelReadout.h"
#include "widgets/ClassTable.h"
#include "widgets/RangeControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <algorithm>

namespace {

// The input pane's image at full size; every open makes its delegate
// before the segmented pane's.
QImage originalPaneImage(const WindowUnderTest& window)
{
    const QList<NorvImageGraphicsDelegate*> delegates =
        window.findChildren<NorvImageGraphicsDelegate*>();
    return delegates.size() == 2 ? delegates.first()->cachedImage() : QImage();
}

// The gray levels of an image, as the least and the greatest.
QPair<int, int> grayRange(const QImage& image)
{
    const QByteArray gray = WindowFixtures::grayBytes(image);
    if (gray.isEmpty())
        return {-1, -1};
    const auto [least,
                greatest] = std::minmax_element(gray.cbegin(), gray.cend(), [](char a, char b) {
        return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
    });
    return {static_cast<unsigned char>(*least), static_cast<unsigned char>(*greatest)};
}

void chooseFixedRange(WindowUnderTest& window, const QString& low, const QString& high)
{
    auto* control = window.findChild<RangeControl*>();
    control->findChild<QComboBox*>(QStringLiteral("m_RangeMode"))->setCurrentIndex(2);
    for (const auto& [name, text] :
         {std::pair{"m_RangeLow", low}, std::pair{"m_RangeHigh", high}}) {
        auto* field = control->findChild<QLineEdit*>(QString::fromLatin1(name));
        field->clear();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
}

} // namespace

// Input of more than 8 bits in the window: the mapping it opens with, the
// Range control that maps it again, and the pixel size of its saved result.
class TestWindowRange final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_scene = DepthFixtures::threePhaseScene(3, 48, 40);
        LibtiffWriter::Page counts = DepthFixtures::page16(m_scene.width, m_scene.height,
                                                           m_scene.counts12);
        counts.xResolution = 2.0f;
        counts.yResolution = 2.0f;
        counts.resolutionUnit = 1;
        counts.description = QByteArrayLiteral("ImageJ=1.54f\nunit=micron\n");
        m_twelveBit = m_dir.filePath(QStringLiteral("camera.tif"));
        QVERIFY(LibtiffWriter::write(m_twelveBit, "w", {counts}));
        m_eightBit = m_dir.filePath(QStringLiteral("eight.tif"));
        QVERIFY(LibtiffWriter::write(
            m_eightBit, "w", {DepthFixtures::page8(m_scene.width, m_scene.height, m_scene.gray8)}));
        const auto [least, greatest] = std::minmax_element(m_scene.counts12.cbegin(),
                                                           m_scene.counts12.cend());
        m_least = *least;
        m_greatest = *greatest;
    }

    // A 12-bit image opens at full contrast, and the status bar and the
    // Range control say how it was mapped.
    void twelveBitInputOpensWithContrast()
    {
        WindowUnderTest window;
        window.open(m_twelveBit);
        const QString mapping =
            QStringLiteral("16-bit, range %1..%2 mapped to 0..255").arg(m_least).arg(m_greatest);
        QCOMPARE(window.statusText(), mapping);
        QCOMPARE(window.findChild<RangeControl*>()->message(), mapping);
        QCOMPARE(grayRange(originalPaneImage(window)), qMakePair(1, 255));
        QCOMPARE(grayRange(window.segmentedPaneImage()), qMakePair(1, 255));
    }

    // A fixed range maps the open input again, and the segmented pane's gray
    // copy with it; a refused range changes nothing and says why beside the
    // control.
    void theRangeControlMapsTheInputAgain()
    {
        WindowUnderTest window;
        window.open(m_twelveBit);
        chooseFixedRange(window, QStringLiteral("0"), QStringLiteral("8190"));
        QCOMPARE(window.statusText(), QStringLiteral("16-bit, range 0..8190 mapped to 0..255"));
        const QPair<int, int> halfScale = grayRange(originalPaneImage(window));
        QVERIFY2(halfScale.second <= 128, qPrintable(QString::number(halfScale.second)));
        QCOMPARE(grayRange(window.segmentedPaneImage()), halfScale);
        QCOMPARE(WindowFixtures::grayBytes(window.segmentedPaneImage()),
                 WindowFixtures::grayBytes(originalPaneImage(window)));

        chooseFixedRange(window, QStringLiteral("9000"), QStringLiteral("8190"));
        QCOMPARE(window.findChild<RangeControl*>()->message(),
                 QStringLiteral("\"9000:8190\": LOW must be below HIGH"));
        QCOMPARE(window.messageText(),
                 QStringLiteral("Range not changed: \"9000:8190\": LOW must be below HIGH"));
        QCOMPARE(window.statusText(), QStringLiteral("16-bit, range 0..8190 mapped to 0..255"));
        QCOMPARE(grayRange(originalPaneImage(window)), halfScale);
        // A range that is taken takes the refusal back.
        chooseFixedRange(window, QStringLiteral("0"), QStringLiteral("4095"));
        QCOMPARE(window.messageText(), QString());
    }

    // A result stays in its pane when the input is mapped again, with its
    // legend: its classes are counted again against the new bytes, coloured
    // while "Colour labels" is ticked, and the class table keeps a row per
    // class with its pixels and raw values.
    void aResultStaysWhenTheInputIsMappedAgain()
    {
        WindowUnderTest window;
        QVERIFY(window.showExposed());
        window.open(m_twelveBit);
        window.setLoops(2, 2);
        window.findChild<QCheckBox*>(QStringLiteral("colourLabels"))->setChecked(true);
        QVERIFY(window.segmentAndWait());
        const QByteArray result = WindowFixtures::grayBytes(window.segmentedPaneImage());
        auto* table = window.findChild<ClassTable*>();
        const QStringList before = table->text().split(QLatin1Char('\n'));
        const QImage colouredBefore =
            WindowUnderTest::shownPixmap(window.segmentedView()).toImage();
        chooseFixedRange(window, QStringLiteral("0"), QStringLiteral("8190"));
        QCOMPARE(WindowFixtures::grayBytes(window.segmentedPaneImage()), result);
        QCOMPARE(WindowUnderTest::shownPixmap(window.segmentedView()).toImage(), colouredBefore);
        const QStringList after = table->text().split(QLatin1Char('\n'));
        QCOMPARE(after.size(), before.size());
        for (qsizetype row = 1; row + 1 < after.size(); ++row) {
            const QStringList cells = after[row].split(QLatin1Char('\t'));
            // Pixels as before; the mean in camera counts, as before up to
            // the rounding of the two mappings.
            QCOMPARE(cells[3], before[row].split(QLatin1Char('\t'))[3]);
            if (cells[6] != QLatin1String("-"))
                QVERIFY(
                    qAbs(cells[6].toDouble() - before[row].split(QLatin1Char('\t'))[6].toDouble())
                    < 40.0);
        }
    }

    // The readout gives the camera count beside the mapped gray value, and
    // after the input is mapped again the readout and the linked views
    // follow the new bytes and the new panes.
    void readoutAndLinkedViewsFollowTheMapping()
    {
        WindowUnderTest window;
        QVERIFY(window.showExposed());
        window.open(m_twelveBit);
        auto* readout = window.findChild<PixelReadout*>();
        QVERIFY(readout);
        const int x = 7, y = 5;
        const int count =
            m_scene.counts12[std::size_t(y) * std::size_t(m_scene.width) + std::size_t(x)];
        const int gray =
            WindowFixtures::grayBytes(originalPaneImage(window)).at(y * m_scene.width + x) & 0xff;
        QCOMPARE(readout->textAt(x, y, 1.0),
                 QStringLiteral("x 7, y 5 | gray %1 (raw %2) | zoom 100%").arg(gray).arg(count));

        chooseFixedRange(window, QStringLiteral("0"), QStringLiteral("8190"));
        const int remapped =
            WindowFixtures::grayBytes(originalPaneImage(window)).at(y * m_scene.width + x) & 0xff;
        QVERIFY(remapped != gray);
        QCOMPARE(
            readout->textAt(x, y, 1.0),
            QStringLiteral("x 7, y 5 | gray %1 (raw %2) | zoom 100%").arg(remapped).arg(count));

        const QList<NorvImageGraphicsDelegate*> delegates =
            window.findChildren<NorvImageGraphicsDelegate*>();
        QCOMPARE(delegates.size(), 2);
        window.widget<QToolButton>("zoomIn")->click();
        QCOMPARE(delegates[1]->zoomFactor(), delegates[0]->zoomFactor());
    }

    // 8-bit input is shown as it is, whatever the range mode.
    void eightBitInputIsNotMapped()
    {
        WindowUnderTest window;
        window.open(m_eightBit);
        QCOMPARE(window.statusText(), QStringLiteral("Input Image Loaded"));
        QCOMPARE(window.findChild<RangeControl*>()->message(),
                 QStringLiteral("8-bit input: not mapped"));
        const QByteArray shown = WindowFixtures::grayBytes(originalPaneImage(window));
        QCOMPARE(shown,
                 QByteArray(reinterpret_cast<const char*>(m_scene.gray8.data()),
                            qsizetype(m_scene.gray8.size())));
        chooseFixedRange(window, QStringLiteral("100"), QStringLiteral("200"));
        QCOMPARE(WindowFixtures::grayBytes(originalPaneImage(window)), shown);
    }

    // The saved result states the input's pixel size.
    void theSavedResultKeepsThePixelSize()
    {
        WindowUnderTest window;
        QVERIFY(window.showExposed());
        window.open(m_twelveBit);
        window.setLoops(2, 2);
        QVERIFY(window.segmentAndWait());
        const QString saved = m_dir.filePath(QStringLiteral("segmented.tif"));
        window.dialogs->pick(saved);
        QCOMPARE(window.saveSegmentedImage(), 0);
        const LibtiffWriter::Resolution tags = LibtiffWriter::readResolution(saved);
        QVERIFY(tags.found);
        QCOMPARE(tags.x, 2.0f);
        QCOMPARE(tags.y, 2.0f);
        QCOMPARE(tags.unit, 1);
        QVERIFY(tags.description.contains("unit=micron\n"));
    }

private:
    QTemporaryDir m_dir;
    DepthFixtures::PhaseScene m_scene;
    QString m_twelveBit;
    QString m_eightBit;
    int m_least = 0;
    int m_greatest = 0;
};

VARNIX_WINDOW_TEST_MAIN(TestWindowRange)
#include "tst_windowrange.moc"
