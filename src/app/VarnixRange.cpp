// The range mode of input of more than 8 bits: the Range control in the
// status bar, and converting the open input again when the mode changes.
#include "app/Varnix.h"

#include <QStatusBar>

#include "engine/RunController.h"
#include "widgets/RangeControl.h"

void Varnix::setupRangeControl()
{
    m_RangeControl = new RangeControl(this);
    m_RangeControl->setObjectName(QStringLiteral("rangeControl"));
    statusBar()->addPermanentWidget(m_RangeControl);
    connect(m_RangeControl, SIGNAL(modeChanged()), this, SLOT(receiveRangeModeChanged()));
    connect(m_RangeControl, &RangeControl::refused, this, &Varnix::showRangeRefusal);
}

void Varnix::showRangeRefusal(const QString& reason)
{
    showFailure(RangeSource, tr("Range not changed: %1").arg(reason), MessageArea::Kind::Warning);
}

void Varnix::showInputMapping()
{
    const QString mapping = m_Document->input().mappingText();
    showStatus(mapping.isEmpty() ? tr("Input Image Loaded") : mapping);
    m_RangeControl->setNote(m_Document->inputPath().isEmpty() || !mapping.isEmpty()
                                ? mapping
                                : tr("8-bit input: not mapped"));
}

void Varnix::receiveRangeModeChanged()
{
    dismissMessagesFrom(RangeSource);
    if (!m_Document->hasInput() || !m_OriginalImageGraphicsDelegate
        || !m_SegmentedImageGraphicsDelegate)
        return;
    // A run's result would belong to the bytes it was given.
    m_Run->stop();
    const SegmentationDocument::Outcome remapped = m_Document->remap(m_RangeControl->mode());
    if (!remapped.ok)
        showFailure(RangeSource, remapped.reason);
}

void Varnix::showRemappedInput()
{
    // Both panes get new delegates, the segmented one last as on every
    // open; it keeps its image unless that was the input's copy.
    replacePanes();
    refreshComposite();
    // The panes have new delegates and the input new bytes: the histogram,
    // the linked views and the readout follow them, and a kept result's
    // classes, counted again against the new bytes.
    showOpenedImageInsight();
    showCuts();
    showInputMapping();
}
