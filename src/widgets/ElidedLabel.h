#pragma once

#include <QLabel>
#include <QString>

// A one-line label that never asks for the width of its text, so that a
// long path cannot widen the window: the text is drawn elided in the middle
// ("/home/…/cells-seg.tif") to whatever width the layout gives, and its
// tooltip shows the whole text. text() is the whole text, as set.
//
// Its minimum is a few characters wide. Its preferred width is that too,
// so that a long text does not draw space to itself, unless sizedToText is
// set: then it prefers the width of its whole text and gives way below it.
class ElidedLabel final : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(bool sizedToText READ isSizedToText WRITE setSizedToText)

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // The text as it is drawn at the label's present width.
    QString shownText() const;

    bool isSizedToText() const { return m_SizedToText; }
    void setSizedToText(bool sized);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_SizedToText = false;
};
