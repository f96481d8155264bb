#include "app/LabelCensus.h"
#include "app/support/ParticleScene.h"
#include "app/support/WindowFixtures.h"
#include "app/support/WindowTestMain.h"
#include "app/support/WindowUnderTest.h"
#include "engine/RegionCensusRunner.h"
#include "report/LabelVolume.h"
#include "report/ParticleCensus.h"
#include "report/ParticleReportWriter.h"
#include "support/TestFiles.h"
#include "widgets/ParticlePanel.h"
#include "widgets/ParticleTable.h"
#include "widgets/RegionSizeHistogram.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

namespace {

using ParticleScene::Side;

ParticlePanel* panelOf(const WindowUnderTest& window)
{
    return window.findChild<ParticlePanel*>();
}

void showParticleTab(const WindowUnderTest& window)
{
    window.findChild<QTabWidget*>(QStringLiteral("classTabs"))->setCurrentWidget(panelOf(window));
}

bool waitForRows(const WindowUnderTest& window)
{
    return QTest::qWaitFor([&window] { return !panelOf(window)->rows().empty(); }, 10000);
}

// The report layer's rows of the segmentation the pane shows.
std::vector<ParticleReportRow> reportRows(const WindowUnderTest& window, const QString& input,
                                          int classes, std::uint64_t minimumSize = 0)
{
    const QByteArray gray = WindowFixtures::grayBytes(window.segmentedPaneImage());
    ParticleCensus::Context context;
    context.file = input.toStdString();
    context.minimumSize = minimumSize;
    context.calibration = {ParticleScene::PixelSize, ParticleScene::PixelSize, "µm"};
    return ParticleCensus::count(
        LabelVolume::ofGray(reinterpret_cast<const unsigned char*>(gray.constData()), Side, Side, 1,
                            classes),
        context);
}

QByteArray csvOf(const std::vector<ParticleReportRow>& rows)
{
    return QByteArray::fromStdString(ParticleReportWriter::csv(rows));
}

} // namespace

// The particle tab of the Classes panel: its rows are the report layer's
// for the segmentation shown, whichever made it, counted off the GUI
// thread once the tab is shown, recomputed for a new minimum size, copied
// and exported as varnix-segment --objects writes them.
class TestParticleTab final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_input;

    // A run of two classes on the scene, its rows in the tab shown.
    void segmentWithTheTabShown(WindowUnderTest& window)
    {
        QVERIFY(window.showExposed());
        showParticleTab(window);
        window.open(m_input);
        ParticleScene::setParameters(window, 2);
        QVERIFY(window.segmentAndWait());
        QVERIFY(waitForRows(window));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_input = m_dir.filePath(QStringLiteral("particles.tif"));
        QVERIFY(ParticleScene::write(m_input));
    }

    // A run's result, the next run's, and a segmented file opened beside
    // its input: each gets the rows of its own labels, in micrometres; a
    // new input, which is no segmentation, none.
    void rowsFollowTheSegmentationShown()
    {
        WindowUnderTest window;
        QVERIFY(window.showExposed());
        showParticleTab(window);
        ParticlePanel* panel = panelOf(window);
        const QString none = QStringLiteral("No segmentation is shown: segment the image or open "
                                            "a segmented image");
        QCOMPARE(panel->stateText(), none);
        window.open(m_input);
        QCOMPARE(panel->stateText(), none);

        ParticleScene::setParameters(window, 2);
        QVERIFY(window.segmentAndWait());
        QVERIFY(waitForRows(window));
        QCOMPARE(csvOf(panel->rows()), csvOf(reportRows(window, m_input, 2)));
        QCOMPARE(panel->rows()[1].unit, std::string("µm"));
        QVERIFY(panel->rows()[1].regions - panel->rows()[1].borderRegions > 5);

        ParticleScene::setParameters(window, 3);
        QVERIFY(window.segmentAndWait());
        QVERIFY(waitForRows(window));
        QCOMPARE(int(panel->rows().size()), 3);
        QCOMPARE(csvOf(panel->rows()), csvOf(reportRows(window, m_input, 3)));

        const QString saved = m_dir.filePath(QStringLiteral("particles-seg.tif"));
        window.dialogs->pick(saved);
        QCOMPARE(window.saveSegmentedImage(), 0);
        window.open(WindowFixtures::writeOnce(m_dir.path(), QStringLiteral("square.tif"),
                                              WindowFixtures::twoRegionImage(Side, Side)));
        QCOMPARE(panel->stateText(), none);
        QVERIFY(panel->rows().empty());

        window.open(m_input);
        window._openSegmentedImage(saved);
        QVERIFY(waitForRows(window));
        const QByteArray labels = WindowFixtures::grayBytes(saved);
        const int classes =
            LabelCensus::classCountOf(reinterpret_cast<const unsigned char*>(labels.constData()),
                                      std::size_t(labels.size()), 99);
        QCOMPARE(csvOf(panel->rows()), csvOf(reportRows(window, m_input, classes)));
    }

    // The census waits until the tab is on screen: a run shown while the
    // classes tab is counts nothing until the particle tab is chosen.
    void regionsAreCountedWhenTheTabIsShown()
    {
        WindowUnderTest window;
        QVERIFY(window.showExposed());
        window.open(m_input);
        ParticleScene::setParameters(window, 2);
        QVERIFY(window.segmentAndWait());
        ParticlePanel* panel = panelOf(window);
        QCOMPARE(panel->stateText(), QStringLiteral("Regions not counted yet"));
        QVERIFY(!window.findChild<RegionCensusRunner*>()->isRunning());
        showParticleTab(window);
        QVERIFY(waitForRows(window));
        QVERIFY(panel->stateText().isEmpty());
        QCOMPARE(csvOf(panel->rows()), csvOf(reportRows(window, m_input, 2)));
    }

    // A new minimum size gives the report layer's rows at that size at
    // once, from the census counted before, and the histogram holds the
    // measured regions of the rows.
    void aMinimumSizeRecomputesTheRows_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::newRow("3 pixels") << 3;
        QTest::newRow("40 pixels") << 40;
        QTest::newRow("more than any region") << Side * Side;
    }

    void aMinimumSizeRecomputesTheRows()
    {
        QFETCH(int, minimum);
        WindowUnderTest window;
        segmentWithTheTabShown(window);
        ParticlePanel* panel = panelOf(window);
        window.findChild<QSpinBox*>(QStringLiteral("particleMinimumSize"))->setValue(minimum);
        QVERIFY(!window.findChild<RegionCensusRunner*>()->isRunning());
        QCOMPARE(csvOf(panel->rows()),
                 csvOf(reportRows(window, m_input, 2, std::uint64_t(minimum))));

        std::uint64_t measured = 0;
        for (const ParticleReportRow& row : panel->rows())
            measured += row.regions - row.borderRegions;
        std::uint64_t binned = 0;
        for (const RegionSizeHistogram::Bin& bin :
             window.findChild<RegionSizeHistogram*>()->bins()) {
            QVERIFY(bin.high > std::uint64_t(minimum));
            for (const std::uint64_t count : bin.counts)
                binned += count;
        }
        QCOMPARE(binned, measured);
    }

    // "Export..." writes the bytes varnix-segment --objects writes for the
    // same input, parameters and minimum size; Ctrl+C copies the table.
    void exportWritesWhatVarnixSegmentWrites_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("CSV") << "particles.csv";
        QTest::newRow("JSON") << "particles.json";
    }

    void exportWritesWhatVarnixSegmentWrites()
    {
        QFETCH(QString, table);
        QTemporaryDir out;
        WindowUnderTest window;
        segmentWithTheTabShown(window);
        window.findChild<QSpinBox*>(QStringLiteral("particleMinimumSize"))->setValue(3);
        const QString exported = out.filePath(QStringLiteral("window-") + table);
        window.dialogs->pick(exported);
        window.findChild<QPushButton*>(QStringLiteral("exportParticles"))->click();
        QCOMPARE(window.statusText(), QStringLiteral("Particle table written to window-") + table);
        const ScriptedDialogs::Call asked =
            window.dialogs->callsOf(ScriptedDialogs::Kind::SaveFile).last();
        QCOMPARE(asked.start, m_dir.filePath(QStringLiteral("particles-particles.csv")));

        QCOMPARE(ParticleScene::runTool(2,
                                        {QStringLiteral("--objects"), out.filePath(table),
                                         QStringLiteral("--min-size=3"), m_input,
                                         out.filePath(QStringLiteral("out.tif"))}),
                 0);
        QCOMPARE(TestFiles::readAll(exported), TestFiles::readAll(out.filePath(table)));

        auto* particleTable = window.findChild<ParticleTable*>();
        QTest::keyClick(particleTable, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), particleTable->text());
        QVERIFY(particleTable->text().startsWith(QStringLiteral(
            "Class\tRegions\tTouching border\tSmaller (dropped)\tArea (µm²) mean\t")));
    }
};

VARNIX_WINDOW_TEST_MAIN(TestParticleTab)
#include "tst_particletab.moc"
