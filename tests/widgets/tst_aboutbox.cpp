/*
 * Checks the About dialog in three stages: as constructed, after setApplicationName() has filled
 * in the title and labels, and while it runs modally and is closed from the keyboard. Child
 * widgets are looked up by object name, so those names are part of what the tests fix. The version
 * text in the dialog must agree with the AppVersion constants.
 */
#include "widgets/AboutBox.h"
#include "widgets/AppVersion.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

class TestAboutBox final : public QObject
{
    Q_OBJECT

private:
    // A missing label yields a marker text, so the comparison fails with a readable message
    // instead of dereferencing null.
    static QString labelText(const AboutBox& box, const char* name)
    {
        const QLabel* label = box.findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<missing>");
    }

private slots:
    void versionConstants()
    {
        QCOMPARE(AppVersion::Complete, QStringLiteral("2010.02.11"));
        QCOMPARE(AppVersion::Major, QStringLiteral("2010"));
        QCOMPARE(AppVersion::Minor, QStringLiteral("02"));
        QCOMPARE(AppVersion::Patch, QStringLiteral("11"));
        // The parts are strings because the zero in "02" must survive the joining.
        QCOMPARE(AppVersion::Major + '.' + AppVersion::Minor + '.' + AppVersion::Patch,
                 AppVersion::Complete);
    }

    void formBeforeNaming()
    {
        QWidget parent;
        AboutBox box(&parent);
        QCOMPARE(box.parentWidget(), &parent);
        QCOMPARE(box.objectName(), QStringLiteral("AboutBox"));
        QCOMPARE(box.windowTitle(), QStringLiteral("About"));
        // Until setApplicationName() is called both labels keep their placeholder text.
        QCOMPARE(labelText(box, "appName"), QStringLiteral("TextLabel"));
        QCOMPARE(labelText(box, "appVersion"), QStringLiteral("TextLabel"));
        QCOMPARE(box.size(), QSize(558, 376));
        // Application-modal: while it is open no other window takes input.
        QCOMPARE(box.windowModality(), Qt::ApplicationModal);
        QVERIFY(box.isModal());

        const QPushButton* ok = box.findChild<QPushButton*>(QStringLiteral("okButton"));
        QVERIFY(ok);
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QVERIFY(ok->isDefault());
    }

    void namedBox()
    {
        AboutBox box;
        box.setApplicationName(QStringLiteral("Varnix"));
        QCOMPARE(box.windowTitle(), QStringLiteral("About Varnix"));
        QCOMPARE(labelText(box, "appName"), QStringLiteral("Varnix"));
        QCOMPARE(labelText(box, "appVersion"), QStringLiteral("Version 2010.02.11"));

        const QTextBrowser* browser = box.findChild<QTextBrowser*>(QStringLiteral("textBrowser"));
        QVERIFY(browser);
        QVERIFY(browser->toPlainText().isEmpty());
        // An empty QTextDocument still holds one block, so 1 means that nothing was added.
        QCOMPARE(browser->document()->blockCount(), 1);
    }

    void enterCloses_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }

    // The key goes where a user's key would go: to the focused widget of the
    // running dialog, from which it reaches the default button.
    void enterCloses()
    {
        QFETCH(int, key);
        AboutBox box;
        box.setApplicationName(QStringLiteral("Varnix"));
        bool sent = false;
        // exec() blocks, so the key press is queued beforehand and fires once the dialog's event
        // loop runs. The captured locals outlive it because exec() returns before they go.
        QTimer::singleShot(0, &box, [&] {
            QWidget* target = QApplication::focusWidget();
            // Without a focused widget in this dialog, the key goes to the dialog itself.
            if (!target || target->window() != &box)
                target = &box;
            // Qt marks the Enter key of the number pad with KeypadModifier, while Return comes
            // without one.
            const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier
                                                                         : Qt::NoModifier;
            QTest::keyClick(target, Qt::Key(key), modifiers);
            sent = true;
        });
        // A dialog that ignored the key would block here; the guard turns
        // that into a failure instead of a hang.
        QTimer::singleShot(10000, &box, &QDialog::reject);
        QCOMPARE(box.exec(), int(QDialog::Accepted));
        // Makes sure that the dialog was accepted after the key was sent and not for another
        // reason.
        QVERIFY(sent);
    }
};

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
