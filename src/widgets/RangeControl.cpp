/*
 * Turns a mode list and up to two text fields into a RangeMapping::Mode, and a mode back into
 * them. User input runs through the slots to readFields(), which spells a text with modeText(),
 * has it parsed and stores the mode if it is accepted; setMode() fills the widgets directly
 * instead. m_FieldsRow tells whose texts the fields hold, so a row change must pass through
 * swapFieldTexts() before the fields are read or overwritten.
 */
#include "widgets/RangeControl.h"

#include <QSignalBlocker>

namespace {

// The list's rows, in the order of the form.
enum Row {
    AutoRow,
    PercentileRow,
    FixedRow,
    RawRow
};

Row rowOf(RangeMapping::Mode::Kind kind)
{
    switch (kind) {
    case RangeMapping::Mode::Kind::Auto:
        break;
    case RangeMapping::Mode::Kind::Percentile:
        return PercentileRow;
    case RangeMapping::Mode::Kind::Fixed:
        return FixedRow;
    case RangeMapping::Mode::Kind::Raw:
        return RawRow;
    }
    return AutoRow;
}

} // namespace

RangeControl::RangeControl(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    // One pair of kept texts per row has to exist before setMode(), because swapFieldTexts()
    // ignores a row outside the lists.
    for (int row = AutoRow; row <= RawRow; ++row) {
        m_LowTexts.append(QString());
        m_HighTexts.append(QString());
    }
    setMode(RangeMapping::Mode());
}

RangeControl::~RangeControl() = default;

void RangeControl::setMode(const RangeMapping::Mode& mode)
{
    m_Mode = mode;
    m_Refusal.clear();
    // Without the blocker the list's slot would run readFields() on half-filled fields and could
    // emit modeChanged().
    const QSignalBlocker blockList(m_RangeMode);
    m_RangeMode->setCurrentIndex(rowOf(mode.kind));
    // Swapping comes before the new texts are written, so that the fields' old texts are stored
    // under the row they belong to.
    swapFieldTexts(rowOf(mode.kind));
    const QString text = QString::fromStdString(RangeMapping::modeText(mode));
    if (mode.kind == RangeMapping::Mode::Kind::Percentile) {
        // The part after the first colon: "percentile:2" gives "2".
        m_RangeLow->setText(text.section(QLatin1Char(':'), 1));
    } else if (mode.kind == RangeMapping::Mode::Kind::Fixed) {
        m_RangeLow->setText(text.section(QLatin1Char(':'), 0, 0));
        m_RangeHigh->setText(text.section(QLatin1Char(':'), 1));
    }
    showFields();
}

void RangeControl::setNote(const QString& note)
{
    m_Note = note;
    m_RangeMessage->setText(message());
}

QString RangeControl::message() const
{
    return m_Refusal.isEmpty() ? m_Note : m_Refusal;
}

void RangeControl::on_m_RangeMode_currentIndexChanged(int index)
{
    swapFieldTexts(index);
    showFields();
    readFields();
}

void RangeControl::swapFieldTexts(int row)
{
    // The list reports -1 when nothing is selected. Staying on the same row must leave the fields
    // as typed.
    if (row == m_FieldsRow || row < 0 || row >= m_LowTexts.size())
        return;
    m_LowTexts[m_FieldsRow] = m_RangeLow->text();
    m_HighTexts[m_FieldsRow] = m_RangeHigh->text();
    m_FieldsRow = row;
    m_RangeLow->setText(m_LowTexts[row]);
    m_RangeHigh->setText(m_HighTexts[row]);
}

void RangeControl::on_m_RangeLow_editingFinished()
{
    readFields();
}

void RangeControl::on_m_RangeHigh_editingFinished()
{
    readFields();
}

QString RangeControl::modeText() const
{
    switch (m_RangeMode->currentIndex()) {
    case PercentileRow:
        return QStringLiteral("percentile:") + m_RangeLow->text();
    case FixedRow:
        return m_RangeLow->text() + QLatin1Char(':') + m_RangeHigh->text();
    case RawRow:
        return QStringLiteral("raw");
    default:
        return QStringLiteral("auto");
    }
}

void RangeControl::showFields()
{
    const int row = m_RangeMode->currentIndex();
    m_RangeLow->setVisible(row == PercentileRow || row == FixedRow);
    m_RangeLow->setPlaceholderText(row == PercentileRow ? tr("P") : tr("low"));
    m_RangeHigh->setVisible(row == FixedRow);
}

void RangeControl::readFields()
{
    // A mode whose fields are still empty waits for them rather than
    // refusing what the user has not typed yet.
    const int row = m_RangeMode->currentIndex();
    if ((row == PercentileRow || row == FixedRow)
        && (m_RangeLow->text().isEmpty() || (row == FixedRow && m_RangeHigh->text().isEmpty()))) {
        m_Refusal.clear();
        m_RangeMessage->setText(message());
        return;
    }
    const RangeMapping::ParsedMode parsed = RangeMapping::parseMode(modeText().toStdString());
    m_Refusal = parsed.ok() ? QString() : QString::fromStdString(parsed.error);
    m_RangeMessage->setText(message());
    if (!parsed.ok())
        emit refused(m_Refusal);
    // Leaving a field without an edit also ends up here; the comparison keeps that from announcing
    // the same mode again.
    if (!parsed.ok() || parsed.mode == m_Mode)
        return;
    m_Mode = parsed.mode;
    emit modeChanged();
}
