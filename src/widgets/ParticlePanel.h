#pragma once

#include "report/ParticleCensus.h"
#include "report/ParticleReportRow.h"
#include "report/RegionCensus.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

class ParticleTable;
class QCheckBox;
class QPushButton;
class QSpinBox;
class RegionSizeHistogram;

// The particles of the segmentation shown, in the window's Classes panel:
// a minimum size, the particle table of the regions of at least that many
// pixels (ParticleTable), the histogram of their sizes with its log axis
// (RegionSizeHistogram), which says in their place why there are none,
// and a button that asks for the table's export.
// The panel is given the census of the regions, counted once; a new
// minimum size recomputes the rows from it (ParticleCensus::rows).
class ParticlePanel final : public QWidget
{
    Q_OBJECT

public:
    explicit ParticlePanel(QWidget* parent = nullptr);

    // The census of the segmentation shown, and what its rows say of it
    // besides (the file, the page, the pixel size; the minimum size is
    // the panel's).
    void setCensus(const RegionCensus& census, const ParticleCensus::Context& context);
    // No census, and why: "Counting the regions...", or that there is no
    // segmentation.
    void showState(const QString& text);
    // The text of the last showState(); empty while a census is shown.
    QString stateText() const { return m_StateText; }

    // The rows shown; empty without a census.
    const std::vector<ParticleReportRow>& rows() const { return m_Rows; }
    std::uint64_t minimumSize() const;
    void setMinimumSize(std::uint64_t pixels);

signals:
    // "Export..." was pressed.
    void exportRequested();

private:
    void layOut();
    // The rows and the histogram of the census at the minimum size.
    void showRows();

    RegionCensus m_Census;
    ParticleCensus::Context m_Context;
    bool m_HasCensus = false;
    std::vector<ParticleReportRow> m_Rows;
    QSpinBox* m_MinimumSize = nullptr;
    QString m_StateText;
    QPushButton* m_Export = nullptr;
    ParticleTable* m_Table = nullptr;
    RegionSizeHistogram* m_Histogram = nullptr;
    QCheckBox* m_LogSizes = nullptr;
};
