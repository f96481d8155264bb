/*
 * Builds a coloured frame with an icon and one text label, and shows or hides the whole frame
 * according to the list it is given. The list itself is kept beside the joined text, so that
 * warnings() returns it unsplit.
 */
#include "widgets/WarningStrip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

WarningStrip::WarningStrip(QWidget* parent) : QFrame(parent), m_Text(new QLabel(this))
{
    setObjectName(QStringLiteral("warningStrip"));
    setFrameShape(QFrame::StyledPanel);
    // Has the frame painted with the palette's Window colour set below.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(255, 243, 205));
    colours.setColor(QPalette::WindowText, QColor(102, 77, 3));
    setPalette(colours);

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    icon->setAlignment(Qt::AlignTop);
    m_Text->setWordWrap(true);
    m_Text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->addWidget(icon);
    layout->addWidget(m_Text, 1);
    // Starts hidden, as there are no warnings yet.
    hide();
}

void WarningStrip::setWarnings(const QStringList& warnings)
{
    m_Warnings = warnings;
    m_Text->setText(warnings.join(QLatin1Char('\n')));
    setVisible(!warnings.isEmpty());
}
