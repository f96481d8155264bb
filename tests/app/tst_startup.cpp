/*
 * Each row of trace_data() describes one start of the executable: the layout, the files put into
 * the two plug-in folders, the working folder, the exit code and the expected output. trace()
 * first calls lay(), whose returned folder is the base both for populate(), which fills Libraries
 * and Plugins, and for resolve(), which turns the tokens in the expected lines into real paths and
 * loader messages. Only then does it run the program and compare how it ended, what it printed and
 * whether its window was shown.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPluginLoader>
#include <QTemporaryDir>
#include <QtTest>

#include "probes/StartedApplication.h"

// Runs the executable from a temporary layout and checks its start-up trace
// line for line. A build's layout is tmp/bin/varnix beside tmp/Libraries and
// tmp/Plugins; the installed layout is a copy of the tree that the install
// rules made (tmp/bin/varnix, tmp/lib/varnix/Libraries, ...). The preloaded
// quit probe ends the process once its event loop runs.
class TestStartup final : public QObject
{
    Q_OBJECT

private:
    // Copies the folder tree at from into to, which exists.
    static bool copyTree(const QString& from, const QString& to)
    {
        // Hidden entries are copied as well. QFile::copy() creates no folders, so a folder entry
        // goes through mkpath() instead.
        QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            // The cut keeps the leading slash: with from "/a/inst", the entry "/a/inst/bin/varnix"
            // becomes to + "/bin/varnix". from must therefore not end in a slash itself.
            const QString target = to + source.mid(from.size());
            const bool copied = it.fileInfo().isDir() ? QDir().mkpath(target)
                                                      : QFile::copy(source, target);
            if (!copied)
                return false;
        }
        return true;
    }

    // Lays out root as layout gives and returns the folder that should hold
    // Libraries and Plugins; empty on failure.
    static QString lay(const QString& layout, const QString& root)
    {
        // The installed tree brings its own bin/varnix, so nothing else is copied here. Every
        // other layout name takes the build branch below.
        if (layout == QLatin1String("installed"))
            return copyTree(QStringLiteral(VARNIX_TEST_INSTALLED_PREFIX), root)
                ? root + QStringLiteral("/lib/varnix")
                : QString();
        // The bin folder has to exist before the copy. QFile::copy() carries the permissions over,
        // so the copied program can still be executed.
        if (!QDir().mkpath(root + QStringLiteral("/bin"))
            || !QFile::copy(QStringLiteral(VARNIX_BIN_DIR "/varnix"),
                            root + QStringLiteral("/bin/varnix")))
            return QString();
        // A build's lib/ holds the static libraries; it does not make the
        // layout an installed one.
        if (layout == QLatin1String("build with lib/")
            && (!QDir().mkpath(root + QStringLiteral("/lib"))
                || !populate(root + QStringLiteral("/lib"), {"libvarnix_app.a"})))
            return QString();
        // In a build layout the plug-in folders sit beside bin, so the base is root itself. They
        // are not made here: a row that wants them has populate() do it.
        return root;
    }

    // Files whose names start with "probe" are copies of a real plug-in;
    // any other file is a few bytes that no loader accepts.
    static bool populate(const QString& folder, const QStringList& files)
    {
        // mkpath() also succeeds for a folder that is already there, as in the installed tree.
        // With an empty list this is the only step, which leaves an empty folder.
        if (!QDir().mkpath(folder))
            return false;
        for (const QString& name : files) {
            const QString path = folder + QLatin1Char('/') + name;
            if (name.startsWith(QLatin1String("probe"))) {
                if (!QFile::copy(QStringLiteral(VARNIX_PROBE_PLUGIN), path))
                    return false;
                continue;
            }
            QFile file(path);
            // write() returns -1 on failure. The file is closed when it goes out of scope at the
            // end of each round, before the program starts.
            if (!file.open(QIODevice::WriteOnly) || file.write("not a library\n") < 0)
                return false;
        }
        return true;
    }

    // "{root}" stands for the folder that holds Libraries and Plugins,
    // "{error:<relative path>}" for the reason Qt's loader gives for that
    // file.
    static QStringList resolve(const QStringList& lines, const QString& root)
    {
        static const QRegularExpression errorToken(QStringLiteral("\\{error:([^}]*)\\}"));
        QStringList resolved;
        for (QString line : lines) {
            // The root is filled in before the match, so the match positions used below fit the
            // line as it then stands. One error token per line is replaced.
            line.replace(QLatin1String("{root}"), root);
            const QRegularExpressionMatch match = errorToken.match(line);
            if (match.hasMatch()) {
                // The loader's wording depends on the platform and the Qt version, so it is
                // produced here by loading the same file. errorString() has a reason to give only
                // after load() has failed; "<loaded>" shows up in the comparison if the file loads
                // after all.
                QPluginLoader loader(root + QLatin1Char('/') + match.captured(1));
                const QString reason = loader.load() ? QStringLiteral("<loaded>")
                                                     : loader.errorString();
                line.replace(match.capturedStart(), match.capturedLength(), reason);
            }
            resolved << line;
        }
        return resolved;
    }

private slots:
    // The values of a row are matched to the columns by position, so they must follow the order of
    // the addColumn() calls.
    void trace_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("withLibraries");
        QTest::addColumn<QStringList>("libraries");
        QTest::addColumn<bool>("withPlugins");
        QTest::addColumn<QStringList>("plugins");
        QTest::addColumn<QString>("workDir");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("expected");

        const QString libraries = QStringLiteral("plugin_path: {root}/Libraries");
        const QString plugins = QStringLiteral("plugin_path: {root}/Plugins");
        const QStringList none;
        // A negative code makes trace() expect exit code 0; the row that passes 7 expects 7.
        const int closeWindows = -1;
        const QString build = QStringLiteral("build");
        const QString installed = QStringLiteral("installed");

        QTest::newRow("neither folder") << build << false << none << false << none << "."
                                        << closeWindows << QStringList{libraries, plugins};
        // The text file leaves no loading line in the expected trace, so the output equals that of
        // the row without folders.
        QTest::newRow("readme.txt only")
            << build << true << QStringList{"readme.txt"} << true << QStringList{"readme.txt"}
            << "." << closeWindows << QStringList{libraries, plugins};
        // The two folders differ in the trace: the failure in Libraries is reported, the one in
        // Plugins leaves no line.
        QTest::newRow("broken x.dylib in each folder")
            << build << true << QStringList{"x.dylib"} << true << QStringList{"x.dylib"} << "."
            << closeWindows
            << QStringList{libraries, "Trying to load: x.dylib",
                           "Plugin did NOT load: Error was {error:Libraries/x.dylib}", plugins};
        // Plain character order would give A, C, b, since capitals sort before small letters. The
        // expected A, b, C therefore tells the two orders apart.
        QTest::newRow("tried by name, case ignored")
            << build << true << QStringList{"b.dylib", "C.dll", "A.dylib"} << false << none << "."
            << closeWindows
            << QStringList{libraries,
                           "Trying to load: A.dylib",
                           "Plugin did NOT load: Error was {error:Libraries/A.dylib}",
                           "Trying to load: b.dylib",
                           "Plugin did NOT load: Error was {error:Libraries/b.dylib}",
                           "Trying to load: C.dll",
                           "Plugin did NOT load: Error was {error:Libraries/C.dll}",
                           plugins};
        QTest::newRow("plug-in in Plugins, started from bin")
            << build << false << none << true << QStringList{"probe.so", "readme.txt"} << "bin"
            << closeWindows << QStringList{libraries, plugins, "Plugin: probe.so Loaded."};
        QTest::newRow("plug-in in Plugins, started from /")
            << build << false << none << true << QStringList{"probe.so"} << "/" << closeWindows
            << QStringList{libraries, plugins, "Plugin: probe.so Loaded."};
        // Plugins is made but stays empty. A plug-in in Libraries is announced before it loads,
        // while one in Plugins gets only the "Loaded." line.
        QTest::newRow("plug-in in Libraries")
            << build << true << QStringList{"probe.so"} << true << none << "/" << closeWindows
            << QStringList{libraries, "Trying to load: probe.so", "Plugin: probe.so Loaded.",
                           plugins};
        QTest::newRow("exit code of the event loop") << build << false << none << false << none
                                                     << "." << 7 << QStringList{libraries, plugins};
        // The installed tree has both folders, empty, under lib/varnix.
        QTest::newRow("installed, empty folders")
            << installed << false << none << false << none << "/" << closeWindows
            << QStringList{libraries, plugins};
        QTest::newRow("installed, broken x.dylib in each folder")
            << installed << true << QStringList{"x.dylib"} << true << QStringList{"x.dylib"} << "."
            << closeWindows
            << QStringList{libraries, "Trying to load: x.dylib",
                           "Plugin did NOT load: Error was {error:Libraries/x.dylib}", plugins};
        // Here {root} becomes tmp/lib/varnix, so both path lines must point below lib although the
        // program lies in tmp/bin.
        QTest::newRow("installed, plug-ins in both folders, started from /")
            << installed << true << QStringList{"probe.so"} << true << QStringList{"probe.so"}
            << "/" << closeWindows
            << QStringList{libraries, "Trying to load: probe.so", "Plugin: probe.so Loaded.",
                           plugins, "Plugin: probe.so Loaded."};
        // The extra lib folder must not move the base: {root} is still tmp, not tmp/lib/varnix.
        QTest::newRow("build with lib/, plug-in in Plugins")
            << QString("build with lib/") << false << none << true << QStringList{"probe.so"}
            << "bin" << closeWindows << QStringList{libraries, plugins, "Plugin: probe.so Loaded."};
    }

    void trace()
    {
        QFETCH(QString, layout);
        QFETCH(bool, withLibraries);
        QFETCH(QStringList, libraries);
        QFETCH(bool, withPlugins);
        QFETCH(QStringList, plugins);
        QFETCH(QString, workDir);
        QFETCH(int, exitCode);
        QFETCH(QStringList, expected);

        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        // The executable finds its folder through the resolved path.
        const QString root = QDir(tmp.path()).canonicalPath();
        const QString pluginBase = lay(layout, root);
        QVERIFY(!pluginBase.isEmpty());
        // False means the folder is left as lay() made it: missing in a build layout, as copied in
        // an installed one.
        if (withLibraries)
            QVERIFY(populate(pluginBase + QStringLiteral("/Libraries"), libraries));
        if (withPlugins)
            QVERIFY(populate(pluginBase + QStringLiteral("/Plugins"), plugins));

        StartedApplication application;
        StartedApplication::Options options;
        // "bin" becomes root/bin and "." stays at root, while "/" is already absolute and is taken
        // unchanged.
        options.workDir = QDir(root).absoluteFilePath(workDir);
        // Whatever the window stores goes to the layout, not the user's store.
        options.configHome = root + QStringLiteral("/config");
        options.probeExitCode = exitCode;
        QVERIFY2(application.run(root + QStringLiteral("/bin/varnix"), QStringList(), options),
                 qPrintable(application.failure()));

        // Checked first, because the exit code means nothing after a crash.
        QCOMPARE(application.exitStatus(), QProcess::NormalExit);
        QCOMPARE(application.exitCode(), exitCode >= 0 ? exitCode : 0);
        // The tokens are resolved against the plug-in base, not root; the two differ in the
        // installed layout. Lines are compared as whole texts, in order.
        QCOMPARE(application.outputLines(), resolve(expected, pluginBase));
        // The trace could match without a window ever appearing; the probe's own line proves that
        // one was shown. The title still holds its raw "[*]" placeholder.
        QVERIFY2(application.errors().contains(QLatin1String("probe: shown Varnix \"ZoZer[*]\"")),
                 qPrintable(application.errors()));
    }
};

// The test process needs no GUI application object, since the window lives in the process it
// starts.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
