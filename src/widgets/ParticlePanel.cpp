/*
 * Shows the particles of one census and works them out again when the minimum size changes.
 * setCensus() and showState() store the new state and then call showRows(), the one place that
 * brings the table, the histogram and the export button in line with it. The spin box calls
 * showRows() too, so a new size reuses the stored census and no regions are counted again.
 */
#include "widgets/ParticlePanel.h"

#include "widgets/ParticleTable.h"
#include "widgets/RegionSizeHistogram.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

ParticlePanel::ParticlePanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("particlePanel"));
    // The controls are made without a parent here; layOut() adds them to the panel's layout, which
    // makes the panel their owner.
    m_MinimumSize = new QSpinBox;
    m_MinimumSize->setObjectName(QStringLiteral("particleMinimumSize"));
    // A page's regions are at most its pixels, which are fewer than 2^31.
    m_MinimumSize->setRange(0, INT_MAX);
    m_MinimumSize->setSuffix(tr(" pixels"));
    m_MinimumSize->setToolTip(tr("Regions of fewer pixels are left out, counted as smaller "
                                 "(varnix-segment --min-size)"));
    m_Export = new QPushButton(tr("Export..."));
    m_Export->setObjectName(QStringLiteral("exportParticles"));
    m_Export->setToolTip(tr("Write the particle table as CSV or JSON, as varnix-segment "
                            "--objects does"));
    m_Table = new ParticleTable;
    m_Table->setToolTip(tr("Regions touching the border may be cut off: they are counted, "
                           "but only the others are measured"));
    m_Histogram = new RegionSizeHistogram;
    m_Histogram->setObjectName(QStringLiteral("regionSizeHistogram"));
    m_LogSizes = new QCheckBox(tr("Log sizes"));
    m_LogSizes->setObjectName(QStringLiteral("logSizes"));
    // The histogram's own setting is the starting value, taken before the connection below, so it
    // is not sent back.
    m_LogSizes->setChecked(m_Histogram->isLogarithmic());
    layOut();
    connect(m_MinimumSize, &QSpinBox::valueChanged, this, &ParticlePanel::showRows);
    connect(m_LogSizes, &QCheckBox::toggled, m_Histogram, &RegionSizeHistogram::setLogarithmic);
    connect(m_Export, &QPushButton::clicked, this, &ParticlePanel::exportRequested);
    // Comes last because showRows(), which it calls, uses the table, the histogram and the button.
    // The panel starts without a census and with no reason given.
    showState(QString());
}

void ParticlePanel::layOut()
{
    auto* minimumLabel = new QLabel(tr("Minimum size:"));
    minimumLabel->setBuddy(m_MinimumSize);
    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->addWidget(minimumLabel);
    controls->addWidget(m_MinimumSize);
    controls->addWidget(m_LogSizes);
    controls->addStretch(1);
    controls->addWidget(m_Export);
    auto* histogramColumn = new QVBoxLayout;
    histogramColumn->setContentsMargins(0, 0, 0, 0);
    histogramColumn->addWidget(m_Histogram, 1);
    histogramColumn->addLayout(controls);
    // The table takes the tab's whole height: with its two-line header it
    // shows three classes in the dock's first height, and it keeps the
    // panes most of the window, as the class table does.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->addWidget(m_Table, 4);
    layout->addLayout(histogramColumn, 3);
    // The table's preferred height is ignored, so that many rows do not ask for a taller panel;
    // the minimum below keeps it from vanishing.
    m_Table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    m_Table->setMinimumHeight(60);
}

void ParticlePanel::setCensus(const RegionCensus& census, const ParticleCensus::Context& context)
{
    // Census and context are kept because each later change of the minimum size needs them again.
    m_Census = census;
    m_Context = context;
    m_HasCensus = true;
    m_StateText.clear();
    showRows();
}

void ParticlePanel::showState(const QString& text)
{
    // Drops the old census, but it is m_HasCensus that showRows() goes by.
    m_Census = RegionCensus();
    m_HasCensus = false;
    m_StateText = text;
    showRows();
}

std::uint64_t ParticlePanel::minimumSize() const
{
    return std::uint64_t(m_MinimumSize->value());
}

void ParticlePanel::setMinimumSize(std::uint64_t pixels)
{
    // The spin box holds an int, so the value is capped before the cast: 3000000000 becomes
    // 2147483647. If the value changes, valueChanged runs showRows().
    m_MinimumSize->setValue(int(std::min<std::uint64_t>(pixels, INT_MAX)));
}

void ParticlePanel::showRows()
{
    m_Rows.clear();
    if (m_HasCensus) {
        // A copy, in which the spin box's value replaces the minimum size the caller gave;
        // m_Context stays as it was set.
        ParticleCensus::Context context = m_Context;
        context.minimumSize = minimumSize();
        m_Rows = ParticleCensus::rows(m_Census, context);
        m_Histogram->setRegions(m_Census, context.minimumSize, context.calibration);
    } else {
        m_Histogram->clear(m_StateText);
    }
    m_Table->setRows(m_Rows);
    // Goes by the census, not by the rows, so the export stays enabled even if the rows come out
    // empty.
    m_Export->setEnabled(m_HasCensus);
}
