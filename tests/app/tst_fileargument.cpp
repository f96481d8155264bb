/*
 * Runs the built executable as a child process on a range of command lines and checks its exit
 * code, both output streams and, through a probe, the state of its window. One temporary folder,
 * filled once before the first test, is the child's working folder and the source of the files, so
 * relative names resolve there. The file tests then open the same file in a window of this process
 * and compare the two, and also compare that window with fixed texts, so both going wrong alike is
 * noticed. The other tests judge the child by its streams and exit code.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "app/support/WindowFixtures.h"
#include "app/support/WindowTestMain.h"
#include "app/support/WindowUnderTest.h"
#include "probes/StartedApplication.h"
#include "version/VarnixVersion.h"

// `varnix FILE` opens FILE at start-up as File > Open does. Each file is
// opened twice: by the built executable started with it, and by Open in a
// window of this process; both must end with the same status-bar message
// and original-image title. --help and --version answer without any
// display; other mistakes on the command line end with exit code 2 before
// the plug-in search or the window.
class TestFileArgument final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_Files;

    // Only joins the path and does not look at the disk, so it also serves for the missing file
    // and for the configuration folder.
    QString filePath(const QString& name) const { return m_Files.filePath(name); }

    // VARNIX_BIN_DIR must be a string literal, because it is joined to "/varnix" at compile time.
    static QString executable() { return QStringLiteral(VARNIX_BIN_DIR "/varnix"); }

    // Callers get a copy and adjust the probe settings on it before run(). All runs share the same
    // configuration folder inside the temporary one.
    StartedApplication::Options options(bool withDisplay = true) const
    {
        StartedApplication::Options options;
        options.workDir = m_Files.path();
        options.configHome = filePath(QStringLiteral("config"));
        options.withDisplay = withDisplay;
        return options;
    }

private slots:
    // Qt Test calls this once before the other tests and runs none of them if it fails.
    void initTestCase()
    {
        QVERIFY(m_Files.isValid());
        const QImage image = WindowFixtures::twoRegionImage(64, 48);
        QVERIFY(WindowFixtures::write(image, filePath(QStringLiteral("cells.pgm"))));
        QVERIFY(WindowFixtures::write(image, filePath(QStringLiteral("cells.tif"))));
        QFile notes(filePath(QStringLiteral("notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        QVERIFY(notes.write("not an image\n") > 0);
        // Closing flushes the buffered text, so a child started later finds the whole file.
        notes.close();
        QVERIFY(QDir(m_Files.path()).mkdir(QStringLiteral("stack")));
    }

    // The arguments may hold options besides the file, so the file has a column of its own for the
    // window in this process.
    void opensAsOpenDoes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // The file the arguments name, in the files' folder.
        QTest::addColumn<QString>("file");
        // Rows with false still expect a normal start with exit code 0: a file that cannot be
        // opened is reported inside the window, not by the exit code.
        QTest::addColumn<bool>("opens");

        QTest::newRow("PGM by its absolute path")
            << QStringList{filePath("cells.pgm")} << "cells.pgm" << true;
        QTest::newRow("TIFF relative to the working folder")
            << QStringList{"cells.tif"} << "cells.tif" << true;
        // "Fusion" belongs to -style, which QApplication handles itself. Counted as a FILE it
        // would make two, and two files are a usage error.
        QTest::newRow("after a Qt option")
            << QStringList{"-style", "Fusion", "cells.pgm"} << "cells.pgm" << true;
        QTest::newRow("missing file") << QStringList{"nosuch.tif"} << "nosuch.tif" << false;
        QTest::newRow("not an image") << QStringList{"notes.txt"} << "notes.txt" << false;
        QTest::newRow("a folder") << QStringList{"stack"} << "stack" << false;
    }

    void opensAsOpenDoes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        QFETCH(bool, opens);

        StartedApplication application;
        StartedApplication::Options started = options();
        // Ends the event loop without closing: an opened image leaves an
        // unsaved segmented copy, and closing would ask about it.
        started.probeExitCode = 0;
        QVERIFY2(application.run(executable(), arguments, started),
                 qPrintable(application.failure()));
        QCOMPARE(application.exitStatus(), QProcess::NormalExit);
        QCOMPARE(application.exitCode(), 0);
        QVERIFY2(application.errors().contains(QLatin1String("probe: shown Varnix")),
                 qPrintable(application.errors()));
        // The file is opened after the plug-in search, which traces as ever.
        const QString base = QDir(QStringLiteral(VARNIX_BIN_DIR "/..")).canonicalPath();
        const QStringList trace = application.outputLines();
        QVERIFY2(!trace.isEmpty(), qPrintable(application.output()));
        // The search trace must be the very first output. The base is canonical, so a
        // VARNIX_BIN_DIR of /b/bin gives /b/Libraries here, not /b/bin/../Libraries.
        QCOMPARE(trace.first(),
                 QStringLiteral("plugin_path: ") + base + QStringLiteral("/Libraries"));
        QVERIFY(
            trace.contains(QStringLiteral("plugin_path: ") + base + QStringLiteral("/Plugins")));

        WindowUnderTest window;
        QVERIFY(window.showExposed());
        // This window gets the absolute path however the child was given it, so for "cells.tif"
        // the child's title must show the full path as well.
        window.open(QFileInfo(filePath(file)).absoluteFilePath());
        QCOMPARE(application.probeReport(QStringLiteral("status")), window.statusText());
        QCOMPARE(application.probeReport(QStringLiteral("message")), window.messageText());
        QCOMPARE(application.probeReport(QStringLiteral("original-title")), window.originalTitle());
        if (opens) {
            QCOMPARE(window.statusText(), QStringLiteral("Input Image Loaded"));
            QCOMPARE(window.messageText(), QString());
            QCOMPARE(window.originalTitle(), QFileInfo(filePath(file)).absoluteFilePath());
        } else {
            // The message names the file without its folder. The reason after the colon is left
            // open here, but the comparison above already holds it equal in both windows.
            QVERIFY2(window.messageText().startsWith(
                         QStringLiteral("Error Loading Original Image: ") + file + ": "),
                     qPrintable(window.messageText()));
        }
    }

    void helpAndVersionWithoutDisplay_data()
    {
        // In the expected column "help" is only a marker that selects the checks on the usage
        // text, while the version rows hold the exact output.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");

        const QString help = QStringLiteral("help");
        const QString version = QStringLiteral("varnix " VARNIX_VERSION "\n");
        QTest::newRow("--help") << QStringList{"--help"} << help;
        QTest::newRow("-h") << QStringList{"-h"} << help;
        QTest::newRow("-help") << QStringList{"-help"} << help;
        // Help wins over mistakes: --bogus without --help ends with exit code 2 in usageErrors().
        QTest::newRow("--help after a file and an unknown option")
            << QStringList{"cells.pgm", "--bogus", "--help"} << help;
        QTest::newRow("--version") << QStringList{"--version"} << version;
        QTest::newRow("-v") << QStringList{"-v"} << version;
    }

    void helpAndVersionWithoutDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);

        StartedApplication application;
        StartedApplication::Options started = options(false);
        // Probe lines arrive in errors(), which has to be empty below.
        started.withProbe = false;
        QVERIFY2(application.run(executable(), arguments, started),
                 qPrintable(application.failure()));
        QCOMPARE(application.exitStatus(), QProcess::NormalExit);
        QCOMPARE(application.exitCode(), 0);
        QCOMPARE(application.errors(), QString());
        if (expected == QLatin1String("help")) {
            const QString text = application.output();
            QVERIFY2(text.startsWith(QLatin1String("Usage: varnix [options] [FILE]\n")),
                     qPrintable(text));
            // The leading newline and two spaces pin each entry to the start of its own line, so a
            // mention inside another description does not count.
            QVERIFY(text.contains(QLatin1String("\n  -h, --help ")));
            QVERIFY(text.contains(QLatin1String("\n  -v, --version ")));
            QVERIFY(text.contains(QLatin1String("\n  FILE ")));
        } else {
            QCOMPARE(application.output(), expected);
        }
    }

    // The settings above really lack a display: a plain start cannot bring
    // the window up.
    void startNeedsTheDisplayThatTheHelpDoesNot()
    {
        StartedApplication application;
        StartedApplication::Options started = options(false);
        started.withProbe = false;
        QVERIFY2(application.run(executable(), QStringList(), started),
                 qPrintable(application.failure()));
        // Qt aborts when no platform plug-in can start, which is no normal exit; a plain non-zero
        // exit code is accepted too.
        QVERIFY(application.exitStatus() != QProcess::NormalExit || application.exitCode() != 0);
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");

        QTest::newRow("unknown option")
            << QStringList{"--bogus", "cells.pgm"} << "varnix: Unknown option 'bogus'.";
        QTest::newRow("two files") << QStringList{"cells.pgm", "cells.tif"}
                                   << "varnix: Only one FILE can be opened, 2 were given.";
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);

        StartedApplication application;
        // Display and probe are both left on, so a missing window is due to the usage error and
        // not to the settings.
        QVERIFY2(application.run(executable(), arguments, options()),
                 qPrintable(application.failure()));
        QCOMPARE(application.exitStatus(), QProcess::NormalExit);
        QCOMPARE(application.exitCode(), 2);
        // Nothing was loaded and no window shown.
        QCOMPARE(application.output(), QString());
        // Split into lines, each message must match a whole line, while other lines may stand
        // around it.
        const QStringList errors = application.errors().split(QLatin1Char('\n'));
        QVERIFY(errors.contains(message));
        QVERIFY(errors.contains(QStringLiteral("Usage: varnix [options] [FILE]")));
        QVERIFY(!application.errors().contains(QLatin1String("probe: shown")));
    }
};

VARNIX_WINDOW_TEST_MAIN(TestFileArgument)
#include "tst_fileargument.moc"
