#include "app/support/InputFolder.h"
#include "app/support/WindowTestMain.h"
#include "app/support/WindowUnderTest.h"
#include "kernel/ParameterTable.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QtTest>

namespace {

// One value of one run parameter, as a user types it into the window or
// varnix-segment, or passes it to varnix.segment.
struct Value
{
    const char* parameter;
    const char* text;
    // How a refusal shows the value: the number read, or the quoted text.
    const char* given;
    bool accepted;
    // Python refuses the type (a text, or a float for a count) with a
    // TypeError of its own, not the table's ValueError.
    bool pythonTypeError;
};

// The bounds, one past each, the non-finite values, one beyond float and a
// text that is no number, for every parameter.
const Value Values[] = {
    {"beta", "5.5", "", true, false},
    {"beta", "0", "", true, false},
    {"beta", "50", "", true, false},
    {"beta", "-0.5", "-0.5", false, false},
    {"beta", "50.5", "50.5", false, false},
    {"beta", "nan", "nan", false, false},
    {"beta", "inf", "inf", false, false},
    {"beta", "-inf", "-inf", false, false},
    {"beta", "1e39", "1e+39", false, false},
    {"beta", "abc", "\"abc\"", false, true},
    {"gamma", "-100", "", true, false},
    {"gamma", "100", "", true, false},
    {"gamma", "-100.5", "-100.5", false, false},
    {"gamma", "100.5", "100.5", false, false},
    {"gamma", "nan", "nan", false, false},
    {"gamma", "inf", "inf", false, false},
    {"gamma", "-inf", "-inf", false, false},
    {"gamma", "1e39", "1e+39", false, false},
    {"gamma", "0.1x", "\"0.1x\"", false, true},
    {"em", "1", "", true, false},
    {"em", "32000", "", true, false},
    {"em", "0", "0", false, false},
    {"em", "32001", "32001", false, false},
    {"em", "nan", "\"nan\"", false, true},
    {"em", "inf", "\"inf\"", false, true},
    {"em", "1e39", "\"1e39\"", false, true},
    {"em", "abc", "\"abc\"", false, true},
    {"mpm", "1", "", true, false},
    {"mpm", "32000", "", true, false},
    {"mpm", "0", "0", false, false},
    {"mpm", "32001", "32001", false, false},
    {"mpm", "2.5", "\"2.5\"", false, true},
    {"classes", "1", "", true, false},
    {"classes", "99", "", true, false},
    {"classes", "0", "0", false, false},
    {"classes", "100", "100", false, false},
    {"classes", "-inf", "\"-inf\"", false, true},
    {"classes", "two", "\"two\"", false, true},
    {"threads", "0", "", true, false},
    {"threads", "1024", "", true, false},
    {"threads", "-1", "-1", false, false},
    {"threads", "1025", "1025", false, false},
    {"threads", "nan", "\"nan\"", false, true},
};

const ParameterTable::Declaration& declarationOf(const Value& value)
{
    return ParameterTable::declaration(value.parameter);
}

// The table's message for a refused value.
QString refusal(const Value& value)
{
    return QString::fromStdString(ParameterTable::refusal(declarationOf(value), value.given));
}

void addValueRows()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(Values)); ++i)
        QTest::addRow("%s %s", Values[i].parameter, Values[i].text) << i;
}

// A small image of two phases as a binary PGM, which varnix-segment reads.
bool writeSmallImage(const QString& path)
{
    QByteArray pgm("P5\n6 4\n255\n");
    for (int y = 0; y < 4; ++y)
        pgm += QByteArray(3, char(40)) + QByteArray(3, char(200));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(pgm) == pgm.size();
}

struct PythonOutcome
{
    QString outcome; // "accepted", "ValueError" or "TypeError"
    QString message;
};

} // namespace

// The same values through the window's form and Segment button,
// varnix-segment and varnix.segment: all three take and refuse the same,
// with the parameter table's message.
class TestParameterFrontEnds final : public QObject
{
    Q_OBJECT

private:
    QList<PythonOutcome> m_python;

    // Every value through one Python process; empty when the module is not
    // built or the process failed (the failure then says why).
    bool runPython(QString* failure)
    {
        QByteArray input;
        for (const Value& value : Values) {
            const ParameterTable::Declaration& parameter = declarationOf(value);
            QJsonObject row;
            row[QStringLiteral("keyword")] = QLatin1String(parameter.keyword);
            row[QStringLiteral("kind")] = parameter.kind == ParameterTable::Kind::Real
                ? QStringLiteral("real")
                : QStringLiteral("integer");
            row[QStringLiteral("text")] = QLatin1String(value.text);
            input += QJsonDocument(row).toJson(QJsonDocument::Compact) + '\n';
        }
        QProcess python;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PYTHONPATH"), QStringLiteral(VARNIX_PYTHON_DIR));
        environment.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
        python.setProcessEnvironment(environment);
        python.start(QStringLiteral(VARNIX_PYTHON),
                     {QStringLiteral(VARNIX_TEST_SOURCE_DIR "/frontends/segment_values.py")});
        python.write(input);
        python.closeWriteChannel();
        if (!python.waitForFinished(300000) || python.exitCode() != 0) {
            *failure = QString::fromLocal8Bit(python.readAllStandardError());
            return false;
        }
        for (const QByteArray& line : python.readAllStandardOutput().split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject result = QJsonDocument::fromJson(line).object();
            m_python.append({result.value(QStringLiteral("outcome")).toString(),
                             result.value(QStringLiteral("message")).toString()});
        }
        return m_python.size() == int(std::size(Values));
    }

    // Types text into a spin box as a user would, keystroke by keystroke,
    // starting from a value other than the one typed; true when the box
    // took it.
    static bool typeInto(QSpinBox* spinBox, const QString& text)
    {
        const bool isMinimum = text == QString::number(spinBox->minimum());
        spinBox->setValue(isMinimum ? spinBox->maximum() : spinBox->minimum());
        spinBox->selectAll();
        QTest::keyClicks(spinBox, text);
        spinBox->interpretText();
        return spinBox->text() == text && QString::number(spinBox->value()) == text;
    }

private slots:
    void window_data() { addValueRows(); }

    // A weight is typed and Segment pressed: a run starts (and is
    // cancelled), or the status bar gives the table's message. A count is
    // typed into its spin box, which takes only what the table takes.
    void window()
    {
        QFETCH(int, index);
        const Value& value = Values[index];
        const ParameterTable::Declaration& parameter = declarationOf(value);
        if (!parameter.settingsKey)
            QSKIP("The window has no field for this parameter");
        InputFolder files;
        QVERIFY(files.isValid());
        WindowUnderTest window;
        window.open(files.input());
        const QString text = QLatin1String(value.text);
        if (parameter.kind == ParameterTable::Kind::Integer) {
            QCOMPARE(typeInto(window.widget<QSpinBox>(parameter.settingsKey), text),
                     value.accepted);
            if (!value.accepted)
                return;
        } else {
            window.widget<QLineEdit>(parameter.settingsKey)->setText(text);
        }
        QPushButton* segment = window.segmentButton();
        segment->click();
        if (!value.accepted) {
            QCOMPARE(window.messageText(), QStringLiteral("Cannot segment: ") + refusal(value));
            QCOMPARE(segment->text(), QStringLiteral("Segment"));
            return;
        }
        QCOMPARE(segment->text(), QStringLiteral("Cancel"));
        segment->click();
        QTRY_COMPARE_WITH_TIMEOUT(segment->text(), QStringLiteral("Segment"), 30000);
    }

    void windowHelp_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("range");
        QTest::newRow("Capillarity") << "m_Beta"
                                     << "0 to 50";
        QTest::newRow("Constitution") << "m_Gamma"
                                      << "-100 to 100";
        QTest::newRow("EM loops") << "m_EmIterations"
                                  << "1 to 32000";
        QTest::newRow("MPM loops") << "m_MpmIterations"
                                   << "1 to 32000";
        QTest::newRow("classes") << "m_NumClasses"
                                 << "1 to 99";
    }

    // Each field's tooltip and What's This give the range it takes, and
    // Help > Parameters gives them all, with the rule for the weights.
    void windowHelp()
    {
        QFETCH(QString, field);
        QFETCH(QString, range);
        WindowUnderTest window;
        const QWidget* widget = window.widget<QWidget>(qPrintable(field));
        QVERIFY2(widget->toolTip().contains(range), qPrintable(widget->toolTip()));
        QVERIFY2(widget->whatsThis().contains(range), qPrintable(widget->whatsThis()));
        window.trigger("actionParameters");
        auto* page = window.findChild<QTextBrowser*>();
        QVERIFY(page);
        QTextDocument whatsThis;
        whatsThis.setHtml(widget->whatsThis());
        const QString help = page->toPlainText();
        QVERIFY(help.contains(whatsThis.toPlainText()));
        QVERIFY(help.contains(QLatin1String("Capillarity is kept from 0 to 50 and Constitution "
                                            "from -100 to 100")));
        QVERIFY(!help.contains(QLatin1String("not a number")));
    }

    void commandLine_data() { addValueRows(); }

    // varnix-segment --PARAMETER=VALUE INPUT OUTPUT: exit 0 and a result,
    // or exit 2 with the table's message on the first line.
    void commandLine()
    {
        QFETCH(int, index);
        const Value& value = Values[index];
        const ParameterTable::Declaration& parameter = declarationOf(value);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString input = dir.filePath(QStringLiteral("in.pgm"));
        const QString output = dir.filePath(QStringLiteral("out.pgm"));
        QVERIFY(writeSmallImage(input));
        // Short runs on one thread, but for the value under test, which
        // comes last and wins.
        const QStringList arguments{QStringLiteral("--em=1"),
                                    QStringLiteral("--mpm=1"),
                                    QStringLiteral("--threads=1"),
                                    QStringLiteral("--%1=%2").arg(QLatin1String(parameter.flag),
                                                                  QLatin1String(value.text)),
                                    input,
                                    output};
        QProcess tool;
        tool.start(QStringLiteral(VARNIX_BIN_DIR "/varnix-segment"), arguments);
        QVERIFY(tool.waitForFinished(120000));
        const QString err = QString::fromLocal8Bit(tool.readAllStandardError());
        if (value.accepted) {
            QVERIFY2(tool.exitCode() == 0, qPrintable(err));
            QVERIFY(QFileInfo::exists(output));
            return;
        }
        QCOMPARE(tool.exitCode(), 2);
        QCOMPARE(err.section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("varnix-segment: ") + refusal(value));
        QVERIFY(!QFileInfo::exists(output));
    }

    void python_data() { addValueRows(); }

    // varnix.segment(image, PARAMETER=value): a result, or a ValueError
    // with the table's message; a value of the wrong type (a text, a float
    // for a count) is a TypeError.
    void python()
    {
        QFETCH(int, index);
        if (QDir(QStringLiteral(VARNIX_PYTHON_DIR "/varnix"))
                .entryList({QStringLiteral("_varnix*.so")})
                .isEmpty())
            QSKIP("The Python module is not built");
        if (m_python.isEmpty()) {
            QString failure;
            QVERIFY2(runPython(&failure), qPrintable(failure));
        }
        const Value& value = Values[index];
        const PythonOutcome& outcome = m_python[index];
        if (value.accepted) {
            QCOMPARE(outcome.outcome, QStringLiteral("accepted"));
        } else if (value.pythonTypeError) {
            QCOMPARE(outcome.outcome, QStringLiteral("TypeError"));
        } else {
            QCOMPARE(outcome.outcome, QStringLiteral("ValueError"));
            QCOMPARE(outcome.message, refusal(value));
        }
    }
};

VARNIX_WINDOW_TEST_MAIN(TestParameterFrontEnds)
#include "tst_parameterfrontends.moc"
