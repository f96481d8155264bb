/*
 * Types weights into the window's two line edits and checks what a click on Segment makes of them.
 * One data-driven test feeds text that must be refused and looks at the message, the field's
 * colour and the untouched image. The other runs a segmentation twice, once with reference weights
 * in the C locale and once with the row's text in the row's locale, and compares the resulting
 * bytes. Both swap the process-wide default locale and put it back through a scope guard.
 */
#include "app/support/InputFolder.h"
#include "app/support/WindowFixtures.h"
#include "app/support/WindowTestMain.h"
#include "app/support/WindowUnderTest.h"
#include "engine/ZoZerThread.h"

#include <QLineEdit>
#include <QLocale>
#include <QScopeGuard>
#include <QtTest>

// The two weights of the form, Capillarity and Constitution, as typed: the
// numbers that reach the run, and the text that stops it.
class TestRunWeights final : public QObject
{
    Q_OBJECT

private:
    // Replaced by init() before each data row, so no row sees files that an earlier one wrote.
    // path() may be used only once init() has run.
    std::unique_ptr<InputFolder> m_files;
    QString m_input;

    QString path(const QString& name) const { return m_files->path(name); }

    // What a run with the given weights, typed in the given locale, gives
    // for a noisy image.
    QByteArray segmentedWith(const QString& beta, const QString& gamma,
                             const QLocale& locale = QLocale::c())
    {
        // A default-constructed QLocale is the current default, so it has to be taken before
        // setDefault() changes it. The guard puts it back on the early return too.
        const QLocale before;
        QLocale::setDefault(locale);
        const auto restore = qScopeGuard([&before] { QLocale::setDefault(before); });
        // Built after the default locale is set, so its widgets start out with that locale, and
        // declared after the guard, so it is destroyed before the old locale returns.
        WindowUnderTest window;
        window.open(path("noisy.tif"));
        window.widget<QLineEdit>("m_Beta")->setText(beta);
        window.widget<QLineEdit>("m_Gamma")->setText(gamma);
        window.setLoops(2, 3);
        // An empty array stands for a run that failed. Callers must test for it before comparing,
        // because two failed runs would compare as equal.
        if (!window.segmentAndWait())
            return QByteArray();
        return WindowFixtures::grayBytes(window.segmentedPaneImage());
    }

private slots:
    void init()
    {
        m_files = std::make_unique<InputFolder>();
        QVERIFY(m_files->isValid());
        m_input = m_files->input();
    }

    void weightThatIsRefusedStopsTheRun_data()
    {
        // "given" is the end of the expected message. Text that cannot be read as a number comes
        // back in quotes as typed, while a number that was read but refused comes back unquoted,
        // as in 1e+39 for 1e39.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("given");
        const QString beta = "m_Beta", gamma = "m_Gamma";
        QTest::newRow("letters") << beta << "C"
                                 << "abc"
                                 << "\"abc\"";
        QTest::newRow("letters, constitution") << gamma << "C"
                                               << "abc"
                                               << "\"abc\"";
        QTest::newRow("empty") << beta << "C"
                               << ""
                               << "\"\"";
        QTest::newRow("trailing text") << gamma << "C"
                                       << "0.1x"
                                       << "\"0.1x\"";
        // In en_US the comma groups digits. The text is refused as unreadable, so it is taken
        // neither as 5.5 nor as 55.
        QTest::newRow("comma where it groups digits") << beta << "en_US"
                                                      << "5,5"
                                                      << "\"5,5\"";
        QTest::newRow("grouped digits where the comma is decimal") << beta << "de_DE"
                                                                   << "1.000,5"
                                                                   << "\"1.000,5\"";
        QTest::newRow("not a number") << beta << "C"
                                      << "nan"
                                      << "nan";
        QTest::newRow("infinite") << gamma << "C"
                                  << "inf"
                                  << "inf";
        // 1e39 fits a double but exceeds the largest float, about 3.4e38. The message still shows
        // the number itself and not infinity.
        QTest::newRow("beyond float") << beta << "C"
                                      << "1e39"
                                      << "1e+39";
        // The decimal comma is understood here, so the refusal is about the range: -100.5 lies
        // just below -100, and the message writes it with a point.
        QTest::newRow("beyond the range, decimal comma") << gamma << "de_DE"
                                                         << "-100,5"
                                                         << "-100.5";
    }

    // A weight that is no number, or one that would give a result of pure
    // noise, stops the run: the status bar says why, with the message of
    // the parameter table, and the field is marked until it is edited.
    void weightThatIsRefusedStopsTheRun()
    {
        QFETCH(QString, field);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QString, given);
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        const auto restore = qScopeGuard([&before] { QLocale::setDefault(before); });

        WindowUnderTest window;
        window.open(m_input);
        // Cleared so that the check after the click can tell whether a refused run sets the flag.
        window.setWindowModified(false);
        const QByteArray copy = WindowFixtures::grayBytes(window.segmentedPaneImage());
        auto* edit = window.widget<QLineEdit>(qPrintable(field));
        auto* other = window.widget<QLineEdit>(field == QLatin1String("m_Beta") ? "m_Gamma"
                                                                                : "m_Beta");
        // Taken before any text is refused. It serves as the unmarked colour of both fields, so
        // they must start out with the same one.
        const QColor normal = edit->palette().color(QPalette::Base);
        edit->setText(text);
        // The button is clicked directly and nothing waits afterwards: the refusal has to be
        // complete when click() returns, with no thread created.
        window.segmentButton()->click();

        const QString rule = field == QLatin1String("m_Beta")
            ? QStringLiteral("Capillarity (beta) must be a finite number from 0 to 50")
            : QStringLiteral("Constitution (gamma) must be a finite number from -100 to 100");
        QCOMPARE(window.messageText(),
                 QStringLiteral("Cannot segment: %1, got %2").arg(rule, given));
        QCOMPARE(window.segmentButton()->text(), QStringLiteral("Segment"));
        QVERIFY(window.findChildren<ZoZerThread*>().isEmpty());
        QVERIFY(window.dialogs->calls.isEmpty());
        QVERIFY(!window.isWindowModified());
        QCOMPARE(WindowFixtures::grayBytes(window.segmentedPaneImage()), copy);
        QVERIFY(edit->palette().color(QPalette::Base) != normal);
        QCOMPARE(other->palette().color(QPalette::Base), normal);
        // The refused text is selected as a whole, so typing replaces it. In the "empty" row both
        // sides are empty.
        QCOMPARE(edit->selectedText(), text);

        // 1 lies within both ranges, 0 to 50 and -100 to 100, so one value serves either field.
        // The mark must go with the edit itself, before the next run.
        edit->setText(QStringLiteral("1"));
        QCOMPARE(edit->palette().color(QPalette::Base), normal);
        QVERIFY(window.segmentAndWait());
    }

    void weightsAsTheLocaleWritesThem_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("beta");
        QTest::addColumn<QString>("gamma");
        QTest::addColumn<bool>("same");
        QTest::newRow("decimal comma") << "de_DE"
                                       << "5,5"
                                       << "0,1" << true;
        // The point groups digits in de_DE, yet "5.5" has to read as 5.5 and not as 55.
        QTest::newRow("decimal point where the comma is decimal") << "de_DE"
                                                                  << "5.5"
                                                                  << "0.1" << true;
        QTest::newRow("decimal comma with spaces") << "fr_FR"
                                                   << " 5,5 "
                                                   << "0,1" << true;
        // 55e-1 is 5.5 and 1e-1 is 0.1, the reference weights in another notation.
        QTest::newRow("exponent") << "C"
                                  << "55e-1"
                                  << "1e-1" << true;
        // The weights reach the run: another one gives another result.
        QTest::newRow("another weight") << "de_DE"
                                        << "0,5"
                                        << "0,1" << false;
    }

    // The point and the decimal comma of the user's locale both read as
    // the number they write: the run gives what "5.5" and "0.1" give.
    void weightsAsTheLocaleWritesThem()
    {
        QFETCH(QString, locale);
        QFETCH(QString, beta);
        QFETCH(QString, gamma);
        QFETCH(bool, same);
        // Must come before segmentedWith(), which opens this file by name for both runs.
        QVERIFY(
            WindowFixtures::write(WindowFixtures::noisyTwoRegionImage(40, 40), path("noisy.tif")));
        const QByteArray reference = segmentedWith(QStringLiteral("5.5"), QStringLiteral("0.1"));
        QVERIFY(!reference.isEmpty());
        const QByteArray typed = segmentedWith(beta, gamma, QLocale(locale));
        QVERIFY(!typed.isEmpty());
        // Compared as a bool so that a row with "same" false demands a difference; it would fail
        // if the typed weights were ignored.
        QCOMPARE(typed == reference, same);
    }
};

VARNIX_WINDOW_TEST_MAIN(TestRunWeights)
#include "tst_runweights.moc"
