#pragma once

#include "kernel/RangeMapping.h"

#include <QString>
#include <QWidget>

#include "ui_RangeControl.h"

// The window's control of the range mode (RangeMapping): a mode list (Auto,
// Percentile, Fixed, Raw), a value field for the percentile or the low end
// of the fixed range, one for its high end, and a message beside them.
// A change of the list or an edited field is read as the mode's text form
// ("auto", "percentile:P", "LOW:HIGH", "raw") by RangeMapping's own parser:
// a text it refuses shows its reason as the message and changes nothing;
// an accepted one that differs from the mode before becomes the mode and
// emits modeChanged(); a refused one also emits refused(reason). A mode
// whose fields are empty changes nothing until they are filled. The
// percentile and the fixed range each keep their own texts in the value
// fields, so that switching between them never leaves one's value in the
// other's field. The message is elided to the room it has, whole in its
// tooltip.
class RangeControl final : public QWidget, private Ui::RangeControl
{
    Q_OBJECT

public:
    explicit RangeControl(QWidget* parent = nullptr);
    ~RangeControl() override;

    // The last accepted mode; auto at first.
    RangeMapping::Mode mode() const { return m_Mode; }
    // Shows mode in the fields and makes it the mode, without modeChanged().
    void setMode(const RangeMapping::Mode& mode);

    // What the message shows while no text is refused (the mapping of the
    // open input, say).
    void setNote(const QString& note);
    // The message as it shows now: a refusal's reason, or the note.
    QString message() const;

signals:
    void modeChanged();
    // A text the parser refused, with its reason.
    void refused(const QString& reason);

private slots:
    void on_m_RangeMode_currentIndexChanged(int index);
    void on_m_RangeLow_editingFinished();
    void on_m_RangeHigh_editingFinished();

private:
    // The mode text the list and the fields spell.
    QString modeText() const;
    void showFields();
    void readFields();

    // Keeps the value fields' texts of the row left, and shows those of
    // row, the texts of the mode when it is that row's.
    void swapFieldTexts(int row);

    RangeMapping::Mode m_Mode;
    QString m_Note;
    QString m_Refusal;
    // The row whose texts the value fields hold.
    int m_FieldsRow = 0;
    // The value fields' texts of each row, kept while another row shows.
    QStringList m_LowTexts;
    QStringList m_HighTexts;
};
