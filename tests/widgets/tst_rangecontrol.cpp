/*
 * Drives a RangeControl the way a user does, by choosing a row in its list and typing into its
 * fields, and checks the mode that results. A complete and valid entry becomes the mode and sends
 * modeChanged(); a refused one keeps the earlier mode, sends refused() and puts the reason in the
 * message. Empty fields do neither. Modes are compared as text through RangeMapping::modeText(),
 * such as "412:3870" or "percentile:0.1". The last test goes the other way, from setMode() to the
 * list and the fields.
 */
#include "widgets/RangeControl.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The parts of a RangeControl that the tests work on, found by object name. The control owns them,
// so a Controls must not be used after its control is gone. A name that matches nothing leaves a
// null pointer.
struct Controls
{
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
        // Typing adds to what is there, so the old text goes first. With an empty text this just
        // clears the field and presses Return.
        field->clear();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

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
        // The row is the index in the list: 0 auto, 1 percentile, 2 fixed, 3 raw. An empty low or
        // high means that nothing is typed there. A new control is at auto, which is why the
        // refused entries expect "auto", and "note" is the message as long as nothing is refused.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("low");
        QTest::addColumn<QString>("high");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("changes");
        // Raw needs no values, so choosing the row is enough to change the mode.
        QTest::newRow("raw") << 3 << ""
                             << ""
                             << "raw"
                             << "note" << 1;
        // Fields not yet filled in are no error: the mode stays and the note is not replaced by a
        // refusal.
        QTest::newRow("fixed, fields empty") << 2 << ""
                                             << ""
                                             << "auto"
                                             << "note" << 0;
        QTest::newRow("fixed, low above high") << 2 << "500"
                                               << "400"
                                               << "auto"
                                               << "\"500:400\": LOW must be below HIGH" << 0;
        QTest::newRow("fixed, past 16 bits")
            << 2 << "0"
            << "70000"
            << "auto"
            << "\"0:70000\": LOW and HIGH must be whole numbers from 0 to 65535" << 0;
        // Two fields are typed but one change is expected: LOW alone is not yet a range, so the
        // mode changes only when HIGH is in.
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
        // The row is already the current one, so nothing changes and no signal comes.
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
        control.setNote(QStringLiteral("note"));
        Controls controls(control);
        // Stops here with a failure if a part was not found, before a null pointer is used.
        QVERIFY(controls.mode && controls.low && controls.high && controls.message);
        QSignalSpy changed(&control, &RangeControl::modeChanged);
        controls.mode->setCurrentIndex(row);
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
        // Mending one field is enough: 4000:100 was refused, 10:100 is valid with the HIGH typed
        // before. No note is set here, so the message becomes empty.
        Controls::type(controls.low, QStringLiteral("10"));
        QCOMPARE(control.message(), QString());
        QCOMPARE(int(changed.count()), 1);
        // The same value typed again gives 10:100 once more, and the count stays at 1.
        Controls::type(controls.high, QStringLiteral("100"));
        QCOMPARE(int(changed.count()), 1);
        QCOMPARE(int(control.mode().low), 10);
    }

    // The percentile and the fixed range share the first field, but each
    // row keeps its own texts: a value typed for one never stands in the
    // other's field.
    void eachRowKeepsItsOwnValues_data()
    {
        QTest::addColumn<int>("firstRow");
        QTest::addColumn<QString>("low");
        QTest::addColumn<QString>("high");
        QTest::addColumn<int>("secondRow");
        QTest::addColumn<QString>("shownLow");
        QTest::addColumn<QString>("shownHigh");
        QTest::addColumn<QString>("mode");

        // The fixed range's fields are empty: the mode stays what it was.
        QTest::newRow("percentile, then fixed") << 1 << "0.1"
                                                << "" << 2 << ""
                                                << ""
                                                << "percentile:0.1";
        QTest::newRow("fixed, then percentile") << 2 << "412"
                                                << "3870" << 1 << ""
                                                << ""
                                                << "412:3870";
        // Raw takes effect at once, unlike the two rows above, where the second choice waits for
        // values. The percentile's text must outlast it although raw shows none.
        QTest::newRow("percentile, raw, percentile") << 1 << "0.1"
                                                     << "" << 3 << ""
                                                     << ""
                                                     << "raw";
    }

    void eachRowKeepsItsOwnValues()
    {
        QFETCH(int, firstRow);
        QFETCH(QString, low);
        QFETCH(QString, high);
        QFETCH(int, secondRow);
        QFETCH(QString, shownLow);
        QFETCH(QString, shownHigh);
        QFETCH(QString, mode);
        RangeControl control;
        Controls controls(control);
        controls.mode->setCurrentIndex(firstRow);
        Controls::type(controls.low, low);
        if (!high.isEmpty())
            Controls::type(controls.high, high);
        controls.mode->setCurrentIndex(secondRow);
        QCOMPARE(controls.low->text(), shownLow);
        QCOMPARE(controls.high->text(), shownHigh);
        QCOMPARE(QString::fromStdString(RangeMapping::modeText(control.mode())), mode);
        // Coming to a row with empty fields is not a refusal, so no message appears.
        QCOMPARE(control.message(), QString());
        // Back to the first row: its texts again.
        controls.mode->setCurrentIndex(firstRow);
        QCOMPARE(controls.low->text(), low);
        QCOMPARE(controls.high->text(), high);
    }

    // A refused text tells its reason to whoever shows messages, and the
    // message beside the fields gives way to the room it has.
    void refusalIsTold()
    {
        RangeControl control;
        Controls controls(control);
        QSignalSpy refused(&control, &RangeControl::refused);
        controls.mode->setCurrentIndex(1);
        Controls::type(controls.low, QStringLiteral("60"));
        QCOMPARE(int(refused.count()), 1);
        QCOMPARE(refused.first().first().toString(),
                 QStringLiteral("\"percentile:60\": P must be a number from 0 to 50"));
        // The label may be narrower than its message, so a long reason does not widen the control.
        QVERIFY(controls.message->minimumSizeHint().width()
                < controls.message->fontMetrics().horizontalAdvance(control.message()));
        // 5 lies within 0 to 50 and is accepted, so the count of refusals stays at 1.
        Controls::type(controls.low, QStringLiteral("5"));
        QCOMPARE(int(refused.count()), 1);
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
        // Asks isHidden() and not isVisible(): the control itself is never shown here, so
        // isVisible() would be false for every field, while isHidden() tells whether the control
        // hid this one.
        QVERIFY(!controls.low->isHidden() && !controls.high->isHidden());
        control.setMode(RangeMapping::parseMode("percentile:2.5").mode);
        // The first field now holds the percentile in place of 412, and the second, which a
        // percentile does not use, is hidden.
        QCOMPARE(controls.low->text(), QStringLiteral("2.5"));
        QVERIFY(!controls.low->isHidden() && controls.high->isHidden());
        control.setMode(RangeMapping::parseMode("raw").mode);
        QVERIFY(controls.low->isHidden() && controls.high->isHidden());
        // Three modes were set and none was signalled: modeChanged() is kept for what the user
        // does.
        QCOMPARE(int(changed.count()), 0);
    }
};

QTEST_MAIN(TestRangeControl)
#include "tst_rangecontrol.moc"
