#pragma once

#include <QFrame>
#include <QStringList>

class QLabel;
class QScrollArea;

// A band of warnings above the panes: one paragraph per line given (a group
// of warnings under one advice), wrapped to the band's width, hidden while
// there is none. The band grows with its text up to MaximumLines lines and
// scrolls beyond, so that many warnings never push the panes away.
class WarningStrip final : public QFrame
{
    Q_OBJECT

public:
    static constexpr int MaximumLines = 5;

    explicit WarningStrip(QWidget* parent = nullptr);

    void setWarnings(const QStringList& warnings);
    QStringList warnings() const { return m_Warnings; }
    // Whether the text is taller than the band shows, so that it scrolls.
    bool scrolls() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The band's height for its width: the text's, at most MaximumLines.
    void fitHeight();

    QStringList m_Warnings;
    QScrollArea* m_Scroll;
    QLabel* m_Text;
};
