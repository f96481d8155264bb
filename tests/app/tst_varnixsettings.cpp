/*
 * Checks how five segmentation parameters travel between the window's fields and the settings
 * store. A window reads the store while it is built, so each test prepares the store first and
 * builds the window after. Closing writes the fields back, and a second window then shows what was
 * kept. A close that is refused must leave the store as it was.
 */
#include "app/support/WindowFixtures.h"
#include "app/support/WindowTestMain.h"
#include "app/support/WindowUnderTest.h"

#include <QAction>
#include <QLineEdit>
#include <QSpinBox>
#include <QtTest>

namespace {

// The order is fixed: the expected lists in the tests name beta, gamma, MPM loops, EM loops and
// classes in this sequence.
const char* const parameterKeys[] = {"m_Beta", "m_Gamma", "m_MpmIterations", "m_EmIterations",
                                     "m_NumClasses"};

// What a parameter field shows: a line edit's text or a spin box's value.
QString shownValue(const WindowUnderTest& window, const char* name)
{
    // The lookup by type gives null for a spin box, which then falls through to the line below.
    if (auto* edit = window.widget<QLineEdit>(name))
        return edit->text();
    return QString::number(window.widget<QSpinBox>(name)->value());
}

QStringList shownParameters(const WindowUnderTest& window)
{
    QStringList shown;
    for (const char* key : parameterKeys)
        shown << shownValue(window, key);
    return shown;
}

QVariantMap storedParameters()
{
    QVariantMap values;
    const auto store = WindowTestEnvironment::store();
    for (const char* key : parameterKeys) {
        // A missing key is left out instead of being added as an empty value, so comparing two
        // maps also notices a key that appears or vanishes.
        if (store->contains(QLatin1String(key)))
            values.insert(QLatin1String(key), store->value(QLatin1String(key)));
    }
    return values;
}

// MPM comes before EM here. The weights are set as text, so a value that is no number reaches the
// field unchanged.
void setParameters(WindowUnderTest& window, const QString& beta, const QString& gamma, int mpm,
                   int em, int classes)
{
    window.widget<QLineEdit>("m_Beta")->setText(beta);
    window.widget<QLineEdit>("m_Gamma")->setText(gamma);
    window.widget<QSpinBox>("m_MpmIterations")->setValue(mpm);
    window.widget<QSpinBox>("m_EmIterations")->setValue(em);
    window.widget<QSpinBox>("m_NumClasses")->setValue(classes);
}

} // namespace

// The five parameters in the settings store: read when the window is built,
// written when it closes.
class TestVarnixSettings final : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each row and before any window is built, so no window reads values kept by an
    // earlier one.
    void init() { WindowTestEnvironment::store()->clear(); }

    void emptyStoreGivesTheFormDefaults()
    {
        WindowUnderTest window;
        QCOMPARE(shownParameters(window), (QStringList{"5.5", "0.1", "5", "5", "2"}));
    }

    // A weight is shown as stored, even "abc", and only an empty one gives way to the default. A
    // count that is no number gives the default, while one out of range moves to the nearest
    // limit: 0 becomes 1, 32001 becomes 32000 and 500 classes become 99.
    void readingRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty beta") << "m_Beta" << QVariant(QString()) << "5.5";
        QTest::newRow("beta as typed") << "m_Beta" << QVariant("abc") << "abc";
        QTest::newRow("empty gamma") << "m_Gamma" << QVariant(QString()) << "0.1";
        QTest::newRow("gamma") << "m_Gamma" << QVariant("0.25") << "0.25";
        QTest::newRow("classes not a number") << "m_NumClasses" << QVariant("x") << "2";
        QTest::newRow("EM loops as text") << "m_EmIterations" << QVariant("7") << "7";
        QTest::newRow("MPM loops") << "m_MpmIterations" << QVariant(12) << "12";
        QTest::newRow("MPM loops not a number") << "m_MpmIterations" << QVariant("many") << "5";
        QTest::newRow("EM loops above range") << "m_EmIterations" << QVariant(1000000) << "32000";
        QTest::newRow("MPM loops below range") << "m_MpmIterations" << QVariant(-3) << "1";
        QTest::newRow("EM loops below range") << "m_EmIterations" << QVariant(0) << "1";
        QTest::newRow("MPM loops above range") << "m_MpmIterations" << QVariant(32001) << "32000";
        QTest::newRow("no class") << "m_NumClasses" << QVariant(0) << "1";
        QTest::newRow("classes above range") << "m_NumClasses" << QVariant(500) << "99";
    }

    void readingRules()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, shown);
        // Only this key is stored. It has to be there before the window is built, since that is
        // when it is read.
        WindowTestEnvironment::store()->setValue(key, stored);
        WindowUnderTest window;
        QCOMPARE(shownValue(window, qPrintable(key)), shown);
    }

    // The weights are kept as typed, the counts as integers, and the next
    // window shows them again.
    void closeStoresWhatTheNextWindowReads_data()
    {
        // An empty name stands for closing the window directly.
        QTest::addColumn<QString>("action");
        QTest::newRow("window closed") << "";
        QTest::newRow("exit") << "actionExit";
    }

    void closeStoresWhatTheNextWindowReads()
    {
        QFETCH(QString, action);
        {
            // The inner block destroys the first window before the store is read, so the second
            // one can learn the values only from the store.
            WindowUnderTest window;
            QVERIFY(window.showExposed());
            // All five differ from the defaults, and 11 and 13 from each other, so a swap of the
            // loop counts would show. The trailing "x" and the leading blank show that the weights
            // are neither parsed nor trimmed.
            setParameters(window, QStringLiteral("7.25x"), QStringLiteral(" 0.3"), 11, 13, 4);
            if (action.isEmpty())
                QVERIFY(window.close());
            else
                window.widget<QAction>(qPrintable(action))->trigger();
            QVERIFY(!window.isVisible());
        }
        const QVariantMap stored = storedParameters();
        QCOMPARE(stored.value("m_Beta").toString(), QStringLiteral("7.25x"));
        QCOMPARE(stored.value("m_Gamma").toString(), QStringLiteral(" 0.3"));
        QCOMPARE(stored.value("m_MpmIterations").toInt(), 11);
        QCOMPARE(stored.value("m_EmIterations").toInt(), 13);
        QCOMPARE(stored.value("m_NumClasses").toInt(), 4);

        WindowUnderTest next;
        QCOMPARE(shownParameters(next), (QStringList{"7.25x", " 0.3", "11", "13", "4"}));
    }

    void refusedCloseLeavesTheStoreUnchanged_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("cancel") << int(QMessageBox::Cancel);
        // No file name is scripted for this row, so the save is abandoned and the close with it.
        QTest::newRow("save, dialog cancelled") << int(QMessageBox::Save);
    }

    void refusedCloseLeavesTheStoreUnchanged()
    {
        QFETCH(int, answer);
        QTemporaryDir dir;
        const QString input = dir.filePath("cells.tif");
        // An open image gives the close something to ask about.
        QVERIFY(WindowFixtures::write(WindowFixtures::twoRegionImage(16, 16), input));
        // One key is stored and four are absent, so writing any of the five would change the map.
        WindowTestEnvironment::store()->setValue("m_Beta", "1.5");
        const QVariantMap before = storedParameters();

        WindowUnderTest window;
        QVERIFY(window.showExposed());
        window.open(input);
        // 9 is neither stored nor a default for any field.
        setParameters(window, QStringLiteral("9"), QStringLiteral("9"), 9, 9, 9);
        window.dialogs->answer(QMessageBox::StandardButton(answer));
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        // Compared while the window is still open, so the refusal alone is judged.
        QCOMPARE(storedParameters(), before);
    }
};

VARNIX_WINDOW_TEST_MAIN(TestVarnixSettings)
#include "tst_varnixsettings.moc"
