/*
 * Tests three widgets that show text of any length without pushing their window out of shape: a
 * label that elides, an area for one message at a time, and a strip of warnings that scrolls. Each
 * test puts the widget into the layout of a window and shows it, because the widths, heights and
 * visibility checked here come from a real layout. The window owns the widgets through its layout,
 * so nothing is deleted by hand. Inner parts are found by their object names, which must stay as
 * they are in the widgets.
 */
#include "widgets/ElidedLabel.h"
#include "widgets/MessageArea.h"
#include "widgets/WarningStrip.h"

#include <QHelpEvent>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A path of 170 characters, as long paths on shared drives are.
QString longPath()
{
    // The run of 100 letters holds no space, so wrapping at words alone cannot break it.
    return QStringLiteral("/mnt/shared/microscopy/2026-11-03_session-4/") + QString(100, 'x')
        + QStringLiteral("/region-07/cells-segmented.tif");
}

} // namespace

class TestMessages final : public QObject
{
    Q_OBJECT

private slots:
    // However long the text, the label asks for a few characters and
    // draws the text elided in the middle, so that both ends show; the
    // whole text is its tooltip.
    void elidedLabelNeverWidens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sizedToText");
        QTest::newRow("short") << QStringLiteral("a.tif") << false;
        QTest::newRow("long path") << longPath() << false;
        QTest::newRow("long path, sized to text") << longPath() << true;
    }

    void elidedLabelNeverWidens()
    {
        QFETCH(QString, text);
        QFETCH(bool, sizedToText);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* label = new ElidedLabel;
        label->setSizedToText(sizedToText);
        layout->addWidget(label);
        // Taken while the label is empty; the same minimum after setText() shows that the text has
        // no say in it.
        const int emptyMinimum = window.minimumSizeHint().width();
        label->setText(text);
        QCOMPARE(window.minimumSizeHint().width(), emptyMinimum);
        QCOMPARE(label->text(), text);
        const int textWidth = label->fontMetrics().horizontalAdvance(text);
        // A text narrower than the label's minimum fits whether or not the label is sized to it,
        // so only a wider one can tell the two settings apart. For that one, the size hint covers
        // the text exactly when sizedToText is set.
        if (textWidth > label->minimumSizeHint().width())
            QCOMPARE(label->sizeHint().width() >= textWidth, sizedToText);

        window.resize(200, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString shown = label->shownText();
        QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width());
        if (label->fontMetrics().horizontalAdvance(text) > label->contentsRect().width()) {
            // U+2026 is the ellipsis. What stands before it must begin the full text and what
            // stands after it must end it, which holds only if the cut is in the middle.
            QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
            QVERIFY(text.startsWith(shown.section(QChar(0x2026), 0, 0)));
            QVERIFY(text.endsWith(shown.section(QChar(0x2026), 1)));
        } else {
            QCOMPARE(shown, text);
        }
        // Sending the event directly asks for the tooltip at once, without a mouse resting on the
        // label.
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), label->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(label, &help);
        QTRY_COMPARE(QToolTip::text(), text);
        QToolTip::hideText();
    }

    // A message stays until it is dismissed or another replaces it; a
    // success takes back only a message of its own source.
    void messageAreaStaysUntilDismissed()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* area = new MessageArea;
        layout->addWidget(area);
        const int emptyMinimum = window.minimumSizeHint().width();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!area->isVisible());
        QCOMPARE(area->text(), QString());
        QSignalSpy dismissed(area, &MessageArea::dismissed);

        const QString reason = QStringLiteral("Error saving segmented image to ") + longPath()
            + QStringLiteral(": No space left on device");
        area->showMessage(MessageArea::Kind::Error, reason, QStringLiteral("save"));
        QVERIFY(area->isVisible());
        QCOMPARE(area->text(), reason);
        // Wrapped, not widened.
        QVERIFY(window.minimumSizeHint().width() < emptyMinimum + 200);
        // The message came from "save", so a success of "open" must leave it standing.
        area->dismissFrom(QStringLiteral("open"));
        QCOMPARE(area->text(), reason);

        area->showMessage(MessageArea::Kind::Warning, QStringLiteral("second"),
                          QStringLiteral("open"));
        QCOMPARE(area->text(), QStringLiteral("second"));
        QCOMPARE(area->kind(), MessageArea::Kind::Warning);
        // Neither the dismissal from another source nor the replacement by a second message counts
        // as dismissed.
        QCOMPARE(int(dismissed.count()), 0);
        area->dismissFrom(QStringLiteral("open"));
        QVERIFY(!area->isVisible());
        QCOMPARE(int(dismissed.count()), 1);

        // Shown without a source: the button must dismiss it all the same, and the signal comes a
        // second time.
        area->showMessage(MessageArea::Kind::Error, reason);
        QTest::mouseClick(area->findChild<QToolButton*>(QStringLiteral("messageDismiss")),
                          Qt::LeftButton);
        QVERIFY(!area->isVisible());
        QCOMPARE(area->text(), QString());
        QCOMPARE(int(dismissed.count()), 2);
    }

    // Up to its limit the strip is as tall as its text; beyond it, it
    // scrolls, and the panes below keep their room.
    void warningStripScrollsBeyondItsLines_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("one") << 1 << false;
        QTest::newRow("two") << 2 << false;
        QTest::newRow("twelve") << 12 << true;
    }

    void warningStripScrollsBeyondItsLines()
    {
        QFETCH(int, count);
        QFETCH(bool, scrolls);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* strip = new WarningStrip;
        layout->addWidget(strip);
        // A pane below that takes all the room it is given.
        auto* pane = new QWidget;
        // The pane competes with the strip for height, so a strip that asked for more than its
        // text needs would show up in the height check below.
        pane->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(pane);
        window.resize(500, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!strip->isVisible());

        QStringList warnings;
        for (int w = 0; w < count; ++w)
            warnings.append(QStringLiteral("Class %1 (gray %2) holds no pixels: the image may "
                                           "have fewer phases than classes. Try fewer classes.")
                                .arg(w)
                                .arg(w * 20));
        strip->setWarnings(warnings);
        QVERIFY(strip->isVisible());
        QCOMPARE(strip->warnings(), warnings);
        const auto* text = strip->findChild<QLabel*>(QStringLiteral("warningText"));
        // An empty line parts one warning from the next, and those lines count towards the strip's
        // height.
        QCOMPARE(text->text(), warnings.join(QStringLiteral("\n\n")));
        // Tried repeatedly, since the wrapped height is known only once the layout has settled.
        QTRY_COMPARE(strip->scrolls(), scrolls);
        const int lineSpacing = text->fontMetrics().lineSpacing();
        const auto* scroll = strip->findChild<QScrollArea*>(QStringLiteral("warningScroll"));
        // The limit is counted in lines of the label's own font, so it holds for whatever font the
        // platform gives.
        QVERIFY(scroll->height() <= WarningStrip::MaximumLines * lineSpacing);
        QVERIFY(scroll->height() >= lineSpacing);
        // The band is no taller than what it shows: the pane keeps the rest.
        QTRY_VERIFY(strip->height() <= scroll->height() + 2 * strip->frameWidth() + 8);

        // An empty list hides the strip altogether instead of leaving an empty band.
        strip->setWarnings({});
        QVERIFY(!strip->isVisible());
    }
};

QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
