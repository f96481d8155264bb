/*
 * Shows warnings in a coloured frame whose height follows its wrapped text. setWarnings() and
 * resizeEvent() both end in fitHeight(), because either new text or a new width changes the number
 * of lines. The label sits in a scroll area, which takes over once the height limit is reached.
 */
#include "widgets/WarningStrip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

WarningStrip::WarningStrip(QWidget* parent)
    : QFrame(parent),
      m_Scroll(new QScrollArea(this)),
      m_Text(new QLabel)
{
    setObjectName(QStringLiteral("warningStrip"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(255, 243, 205));
    colours.setColor(QPalette::WindowText, QColor(102, 77, 3));
    setPalette(colours);

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    icon->setAlignment(Qt::AlignTop);
    m_Text->setObjectName(QStringLiteral("warningText"));
    m_Text->setWordWrap(true);
    // Characters such as < in a warning show as they are instead of being read as markup.
    m_Text->setTextFormat(Qt::PlainText);
    m_Text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_Text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_Scroll->setObjectName(QStringLiteral("warningScroll"));
    // The scroll area takes ownership of the label, which was created without a parent.
    m_Scroll->setWidget(m_Text);
    m_Scroll->setWidgetResizable(true);
    m_Scroll->setFrameShape(QFrame::NoFrame);
    m_Scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // As tall as its text up to the limit, never taller: a scroll area
    // would otherwise take a share of the room the panes grow into.
    m_Scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The band's own colours show through.
    m_Scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which turns the label's background filling on.
    m_Text->setAutoFillBackground(false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(m_Scroll, 1);
    hide();
}

void WarningStrip::setWarnings(const QStringList& warnings)
{
    m_Warnings = warnings;
    // A blank line between groups keeps each advice with its findings.
    m_Text->setText(warnings.join(QStringLiteral("\n\n")));
    setVisible(!warnings.isEmpty());
    fitHeight();
}

bool WarningStrip::scrolls() const
{
    return m_Scroll->verticalScrollBar()->maximum() > 0;
}

void WarningStrip::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    fitHeight();
}

void WarningStrip::fitHeight()
{
    const int lines = MaximumLines * m_Text->fontMetrics().lineSpacing();
    // Room for the scroll bar is set aside even while it is hidden, so that its appearing does not
    // wrap the text into more lines than were measured.
    const int width =
        std::max(1, m_Scroll->width() - m_Scroll->verticalScrollBar()->sizeHint().width());
    // At a line spacing of 16 the limit is 80 pixels: text 48 high gets 48, text 128 high gets 80
    // and scrolls.
    m_Scroll->setFixedHeight(std::clamp(m_Text->heightForWidth(width), 0, lines));
}
