#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QToolButton;

// A band for what must be read whole, a failure's reason above all: an
// icon, the text wrapped over as many lines as it needs (so that no text
// widens the window) and a button that dismisses it. A message stays until
// it is dismissed or another replaces it; hidden while there is none.
// Each message names its source ("open", "save", "segment", ...), so that
// a later success of the same kind can take back its own failure and no
// other message.
class MessageArea final : public QFrame
{
    Q_OBJECT

public:
    enum class Kind {
        Error,
        Warning,
        Information
    };

    explicit MessageArea(QWidget* parent = nullptr);

    // Shows text in place of the message shown before.
    void showMessage(Kind kind, const QString& text, const QString& source = QString());
    // Dismisses the message shown when it came from source.
    void dismissFrom(const QString& source);

    // The message shown; empty while there is none.
    QString text() const;
    QString source() const { return m_Source; }
    Kind kind() const { return m_Kind; }

public slots:
    void dismiss();

signals:
    // The message went, by the button or by dismiss().
    void dismissed();

private:
    QLabel* m_Icon;
    QLabel* m_Text;
    QToolButton* m_Close;
    Kind m_Kind = Kind::Error;
    QString m_Source;
};
