/*
 * Shows one message at a time in a coloured band. showMessage() replaces kind, source, colours and
 * text together, while the close button and dismissFrom() both end in dismiss(), which hides the
 * band, clears text and source and emits dismissed(). Whether there is a message is told by the
 * widget's own hidden state, so no separate flag has to be kept in step.
 */
#include "widgets/MessageArea.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

namespace {

struct KindLook
{
    QStyle::StandardPixmap icon;
    QColor background;
    QColor text;
};

KindLook lookOf(MessageArea::Kind kind)
{
    switch (kind) {
    case MessageArea::Kind::Error:
        return {QStyle::SP_MessageBoxCritical, QColor(248, 215, 218), QColor(114, 28, 36)};
    case MessageArea::Kind::Warning:
        return {QStyle::SP_MessageBoxWarning, QColor(255, 243, 205), QColor(102, 77, 3)};
    case MessageArea::Kind::Information:
        break;
    }
    // Information ends here, after the switch, so that the function returns a look on every path.
    return {QStyle::SP_MessageBoxInformation, QColor(209, 236, 241), QColor(12, 84, 96)};
}

} // namespace

MessageArea::MessageArea(QWidget* parent)
    : QFrame(parent),
      m_Icon(new QLabel(this)),
      m_Text(new QLabel(this)),
      m_Close(new QToolButton(this))
{
    setObjectName(QStringLiteral("messageArea"));
    setFrameShape(QFrame::StyledPanel);
    // Lets the band paint the Window colour that showMessage() puts in its palette.
    setAutoFillBackground(true);
    m_Icon->setAlignment(Qt::AlignTop);
    m_Text->setObjectName(QStringLiteral("messageText"));
    m_Text->setWordWrap(true);
    m_Text->setTextFormat(Qt::PlainText);
    m_Text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The text's preferred width is ignored, so the layout alone decides the width and the text
    // wraps to it.
    m_Text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_Close->setObjectName(QStringLiteral("messageDismiss"));
    m_Close->setAutoRaise(true);
    m_Close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_Close->setToolTip(tr("Dismiss"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 3, 3);
    layout->addWidget(m_Icon, 0, Qt::AlignTop);
    layout->addWidget(m_Text, 1);
    layout->addWidget(m_Close, 0, Qt::AlignTop);
    connect(m_Close, &QToolButton::clicked, this, &MessageArea::dismiss);
    hide();
}

void MessageArea::showMessage(Kind kind, const QString& text, const QString& source)
{
    m_Kind = kind;
    m_Source = source;
    const KindLook look = lookOf(kind);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, look.background);
    colours.setColor(QPalette::WindowText, look.text);
    setPalette(colours);
    m_Icon->setPixmap(style()->standardIcon(look.icon).pixmap(16, 16));
    m_Text->setText(text);
    show();
}

void MessageArea::dismissFrom(const QString& source)
{
    // isHidden() tells whether the band itself was hidden, so a message set before the window is
    // shown counts too.
    if (!isHidden() && m_Source == source)
        dismiss();
}

QString MessageArea::text() const
{
    return isHidden() ? QString() : m_Text->text();
}

void MessageArea::dismiss()
{
    // With no message shown nothing is emitted, so a second call in a row is silent.
    if (isHidden())
        return;
    hide();
    m_Text->clear();
    m_Source.clear();
    emit dismissed();
}
