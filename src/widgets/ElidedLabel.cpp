#include "widgets/ElidedLabel.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace {

// What the label asks for: room for a few characters beside the ellipsis.
const char* const ShortestText = "Wide\u2026";

} // namespace

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

void ElidedLabel::setSizedToText(bool sized)
{
    m_SizedToText = sized;
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const
{
    if (!m_SizedToText)
        return minimumSizeHint();
    // A space's width beyond the text, which the style's drawing may need
    // before it draws the text whole.
    return QSize(fontMetrics().horizontalAdvance(text() + QLatin1Char(' ')), fontMetrics().height())
        .grownBy(contentsMargins())
        .expandedTo(minimumSizeHint());
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    return QSize(fontMetrics().horizontalAdvance(QString::fromUtf8(ShortestText)),
                 fontMetrics().height())
        .grownBy(margins);
}

bool ElidedLabel::event(QEvent* event)
{
    // The tooltip is always the text as it stands, so that no caller has
    // to keep a second copy of it in step.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (text().isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine,
                          palette(), isEnabled(), shownText(), foregroundRole());
}
