// The particles of the segmentation shown, in the Classes panel's particle
// tab: the census of its regions on a thread of its own, counted once per
// segmentation and only while the tab is on screen, the rows at the tab's
// minimum size, and their export.
#include "app/Varnix.h"

#include <QDockWidget>
#include <QFile>
#include <QTabWidget>

#include "engine/RegionCensusRunner.h"
#include "engine/RunController.h"
#include "image/NorvImage.h"
#include "report/ParticleReportWriter.h"
#include "widgets/ParticlePanel.h"

namespace {

QString noSegmentationText()
{
    return Varnix::tr("No segmentation is shown: segment the image or open a segmented image");
}

} // namespace

QTabWidget* Varnix::makeClassTabs(QWidget* classes)
{
    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("classTabs"));
    tabs->setDocumentMode(true);
    tabs->addTab(classes, tr("Classes"));
    m_ParticlePanel = new ParticlePanel;
    tabs->addTab(m_ParticlePanel, tr("Particles"));
    m_ParticleCensus = new RegionCensusRunner(this);
    connect(m_ParticleCensus, &RegionCensusRunner::counted, this, &Varnix::showParticleCensus);
    connect(m_ParticleCensus, &RegionCensusRunner::failed, m_ParticlePanel,
            [this](const QString& reason) {
                m_ParticlePanel->showState(tr("Cannot count the regions: %1").arg(reason));
            });
    connect(m_ParticlePanel, &ParticlePanel::exportRequested, this, &Varnix::exportParticleTable);
    // Queued, so that the tab is on screen when it is asked.
    connect(tabs, &QTabWidget::currentChanged, this, &Varnix::countParticlesIfShown,
            Qt::QueuedConnection);
    connect(m_ClassesDock, &QDockWidget::visibilityChanged, this, &Varnix::countParticlesIfShown,
            Qt::QueuedConnection);
    m_ParticlePanel->showState(noSegmentationText());
    return tabs;
}

void Varnix::showParticleInsight()
{
    // The census under way is of a segmentation no longer shown.
    m_ParticleCensus->stop();
    const QSharedPointer<NorvImage> labels = m_Document->segmentedImage();
    m_ParticlesPending = m_Document->numberOfClasses() > 0 && labels && labels->getImageBuffer()
        && !m_Document->segmentedIsInputCopy();
    m_ParticlePanel->showState(m_ParticlesPending ? tr("Regions not counted yet")
                                                  : noSegmentationText());
    countParticlesIfShown();
}

void Varnix::countParticlesIfShown()
{
    // A run writes its result into the labels as it ends; the one that
    // replaces them is counted once it is shown.
    if (!m_ParticlesPending || !m_ParticlePanel->isVisible() || m_Run->isRunning())
        return;
    m_ParticlesPending = false;
    // The regions of the page shown: a stack's pages are not one image,
    // and a region ends at the edges of its page.
    const QSharedPointer<NorvImage> labels = m_Document->segmentedImage();
    const QSize page = m_Document->pageSize();
    const std::size_t pageBytes = std::size_t(page.width()) * std::size_t(page.height());
    m_ParticlePanel->showState(tr("Counting the regions..."));
    m_ParticleCensus->start(labels->getImageBuffer()
                                + pageBytes * std::size_t(m_Document->currentPage()),
                            page.width(), page.height(), m_Document->numberOfClasses());
}

void Varnix::showParticleCensus(const RegionCensus& census)
{
    // The rows name the file as varnix-segment --objects names its input.
    ParticleCensus::Context context;
    context.file = QString(m_Document->hasInput() ? m_Document->inputPath()
                                                  : m_Document->segmentedPath())
                       .toStdString();
    context.page = m_Document->currentPage() + 1;
    context.calibration = m_Document->input().pixelSize().calibration();
    m_ParticlePanel->setCensus(census, context);
}

void Varnix::exportParticleTable()
{
    const std::vector<ParticleReportRow> rows = m_ParticlePanel->rows();
    if (rows.empty())
        return;
    exportTable(tr("Export Particle Table"), QStringLiteral("-particles.csv"),
                tr("Cannot write the particle table %1: %2"), tr("Particle table written to %1"),
                [&rows](const std::string& file, std::string* error) {
                    return ParticleReportWriter::write(file, rows, error);
                });
}
