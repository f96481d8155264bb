/*
 * Drives a range control as a user would, through its list and text fields, and compares the
 * resulting mode, message and signal count. Controls finds the child widgets by object name, and
 * the slots use them both for input and for reading back what shows. A choice takes effect only
 * when the fields it needs hold valid values; until then the earlier mode stays and no signal
 * comes. Each slot and each data row builds a new control, which starts in auto mode.
 */
#include "widgets/RangeControl.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

namespace {

struct Controls
{
    // findChild() gives null when no child has the name, so the object names are part of what
    // these tests depend on.
    explicit Controls(RangeControl& control)
        : mode(control.findChild<QComboBox*>(QStringLiteral("m_RangeMode"))),
          low(control.findChild<QLineEdit*>(QStringLiteral("m_RangeLow"))),
          high(control.findChild<QLineEdit*>(QStringLiteral("m_RangeHigh"))),
          message(control.findChild<QLabel*>(QStringLiteral("m_RangeMessage")))
    {
    }

    // Types text into field and ends the edit as Return does.
    static void type(QLineEdit* field, const QString& text)
    {
        // The old text goes first, since keyClicks() inserts at the cursor and would otherwise add
        // to it.
        field->clear();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // These widgets belong to the control, so the pointers must not be used after it is gone.
    QComboBox* mode;
    QLineEdit* low;
    QLineEdit* high;
    QLabel* message;
};

} // namespace

class TestRangeControl final : public QObject
{
    Q_OBJECT

private slots:
    // What the user chooses and types, in order, and after each step the
    // mode, the message beside the fields and whether modeChanged() came.
    void choosingAndTyping_data()
    {
        // QFETCH looks columns up by these names and needs the same types; every row streams its
        // values in this order.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("low");
        QTest::addColumn<QString>("high");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("changes");
        QTest::newRow("raw") << 3 << ""
                             << ""
                             << "raw"
                             << "note" << 1;
        // Empty fields count as unfinished rather than wrong, so the note stays and no refusal
        // shows.
        QTest::newRow("fixed, fields empty") << 2 << ""
                                             << ""
                                             << "auto"
                                             << "note" << 0;
        QTest::newRow("fixed, low above high") << 2 << "500"
                                               << "400"
                                               << "auto"
                                               << "\"500:400\": LOW must be below HIGH" << 0;
        // 0 is in range but 70000 is above 65535, so the pair is refused as a whole.
        QTest::newRow("fixed, past 16 bits")
            << 2 << "0"
            << "70000"
            << "auto"
            << "\"0:70000\": LOW and HIGH must be whole numbers from 0 to 65535" << 0;
        // Two entries but one signal: after 412 the high field is still empty and the mode stays
        // auto, then 3870 completes the pair.
        QTest::newRow("fixed") << 2 << "412"
                               << "3870"
                               << "412:3870"
                               << "note" << 1;
        QTest::newRow("percentile past 50")
            << 1 << "60"
            << ""
            << "auto"
            << "\"percentile:60\": P must be a number from 0 to 50" << 0;
        QTest::newRow("percentile") << 1 << "0.1"
                                    << ""
                                    << "percentile:0.1"
                                    << "note" << 1;
        // The control starts in auto, so choosing it again brings no signal.
        QTest::newRow("auto, as it was") << 0 << ""
                                         << ""
                                         << "auto"
                                         << "note" << 0;
    }

    void choosingAndTyping()
    {
        QFETCH(int, row);
        QFETCH(QString, low);
        QFETCH(QString, high);
        QFETCH(QString, mode);
        QFETCH(QString, message);
        QFETCH(int, changes);
        RangeControl control;
        // The message falls back to this note when there is no refusal, which lets the rows tell
        // the two apart.
        control.setNote(QStringLiteral("note"));
        Controls controls(control);
        QVERIFY(controls.mode && controls.low && controls.high && controls.message);
        QSignalSpy changed(&control, &RangeControl::modeChanged);
        controls.mode->setCurrentIndex(row);
        // An empty value leaves its field untouched, without even a Return.
        if (!low.isEmpty())
            Controls::type(controls.low, low);
        if (!high.isEmpty())
            Controls::type(controls.high, high);
        QCOMPARE(QString::fromStdString(RangeMapping::modeText(control.mode())), mode);
        QCOMPARE(control.message(), message);
        QCOMPARE(controls.message->text(), message);
        QCOMPARE(int(changed.count()), changes);
    }

    // A refusal stays until the text is mended, and the same mode again
    // changes nothing.
    void mendingARefusal()
    {
        RangeControl control;
        Controls controls(control);
        QSignalSpy changed(&control, &RangeControl::modeChanged);
        controls.mode->setCurrentIndex(2);
        Controls::type(controls.low, QStringLiteral("4000"));
        Controls::type(controls.high, QStringLiteral("100"));
        QVERIFY(!control.message().isEmpty());
        // 4000:100 was refused, but 10:100 is in order. With no note set the message becomes
        // empty, and the first signal comes.
        Controls::type(controls.low, QStringLiteral("10"));
        QCOMPARE(control.message(), QString());
        QCOMPARE(int(changed.count()), 1);
        Controls::type(controls.high, QStringLiteral("100"));
        QCOMPARE(int(changed.count()), 1);
        QCOMPARE(int(control.mode().low), 10);
    }

    // A mode set from outside shows in the list and the fields, without a
    // signal; only the fields the mode uses show.
    void setModeShowsTheMode()
    {
        RangeControl control;
        Controls controls(control);
        QSignalSpy changed(&control, &RangeControl::modeChanged);
        control.setMode(RangeMapping::parseMode("412:3870").mode);
        QCOMPARE(controls.mode->currentIndex(), 2);
        QCOMPARE(controls.low->text(), QStringLiteral("412"));
        QCOMPARE(controls.high->text(), QStringLiteral("3870"));
        // The control is never shown, so isVisible() would be false for every field; isHidden()
        // reads the field's own state.
        QVERIFY(!controls.low->isHidden() && !controls.high->isHidden());
        // A percentile is a single number and sits in the low field, so the high field is hidden.
        control.setMode(RangeMapping::parseMode("percentile:2.5").mode);
        QCOMPARE(controls.low->text(), QStringLiteral("2.5"));
        QVERIFY(!controls.low->isHidden() && controls.high->isHidden());
        control.setMode(RangeMapping::parseMode("raw").mode);
        QVERIFY(controls.low->isHidden() && controls.high->isHidden());
        // The spy was in place before the first setMode(), so this covers all three calls.
        QCOMPARE(int(changed.count()), 0);
    }
};

QTEST_MAIN(TestRangeControl)
#include "tst_rangecontrol.moc"
