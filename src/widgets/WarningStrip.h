#pragma once

#include <QFrame>
#include <QStringList>

class QLabel;

// A band of warnings above the panes: one line per warning, hidden while
// there is none.
class WarningStrip final : public QFrame
{
    Q_OBJECT

public:
    explicit WarningStrip(QWidget* parent = nullptr);

    void setWarnings(const QStringList& warnings);
    QStringList warnings() const { return m_Warnings; }

private:
    QStringList m_Warnings;
    QLabel* m_Text;
};
