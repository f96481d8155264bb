#include <QDir>
#include <QFile>
#include <QPluginLoader>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Runs the built executable from a temporary layout, tmp/bin/varnix beside
// tmp/Libraries and tmp/Plugins, and checks its start-up trace line for line.
// The preloaded quit probe ends the process once its event loop runs.
class TestStartup final : public QObject
{
    Q_OBJECT

private:
    // Files whose names start with "probe" are copies of a real plug-in;
    // any other file is a few bytes that no loader accepts.
    static bool populate(const QString& folder, const QStringList& files)
    {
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
            if (!file.open(QIODevice::WriteOnly) || file.write("not a library\n") < 0)
                return false;
        }
        return true;
    }

    // "{root}" stands for the layout's folder, "{error:<relative path>}" for
    // the reason Qt's loader gives for that file.
    static QStringList resolve(const QStringList& lines, const QString& root)
    {
        static const QRegularExpression errorToken(QStringLiteral("\\{error:([^}]*)\\}"));
        QStringList resolved;
        for (QString line : lines) {
            line.replace(QLatin1String("{root}"), root);
            const QRegularExpressionMatch match = errorToken.match(line);
            if (match.hasMatch()) {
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
    void trace_data()
    {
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
        const int closeWindows = -1;

        QTest::newRow("neither folder") << false << none << false << none << "." << closeWindows
                                        << QStringList{libraries, plugins};
        QTest::newRow("readme.txt only")
            << true << QStringList{"readme.txt"} << true << QStringList{"readme.txt"} << "."
            << closeWindows << QStringList{libraries, plugins};
        QTest::newRow("broken x.dylib in each folder")
            << true << QStringList{"x.dylib"} << true << QStringList{"x.dylib"} << "."
            << closeWindows
            << QStringList{libraries, "Trying to load: x.dylib",
                           "Plugin did NOT load: Error was {error:Libraries/x.dylib}", plugins};
        QTest::newRow("tried by name, case ignored")
            << true << QStringList{"b.dylib", "C.dll", "A.dylib"} << false << none << "."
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
            << false << none << true << QStringList{"probe.so", "readme.txt"} << "bin"
            << closeWindows << QStringList{libraries, plugins, "Plugin: probe.so Loaded."};
        QTest::newRow("plug-in in Plugins, started from /")
            << false << none << true << QStringList{"probe.so"} << "/" << closeWindows
            << QStringList{libraries, plugins, "Plugin: probe.so Loaded."};
        QTest::newRow("plug-in in Libraries")
            << true << QStringList{"probe.so"} << true << none << "/" << closeWindows
            << QStringList{libraries, "Trying to load: probe.so", "Plugin: probe.so Loaded.",
                           plugins};
        QTest::newRow("exit code of the event loop")
            << false << none << false << none << "." << 7 << QStringList{libraries, plugins};
    }

    void trace()
    {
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
        QVERIFY(QDir().mkpath(root + QStringLiteral("/bin")));
        const QString executable = root + QStringLiteral("/bin/varnix");
        QVERIFY(QFile::copy(QStringLiteral(VARNIX_BIN_DIR "/varnix"), executable));
        if (withLibraries)
            QVERIFY(populate(root + QStringLiteral("/Libraries"), libraries));
        if (withPlugins)
            QVERIFY(populate(root + QStringLiteral("/Plugins"), plugins));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VARNIX_QUIT_PROBE));
        // Whatever the window stores goes to the layout, not the user's store.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        env.remove(QStringLiteral("VARNIX_PROBE_EXIT_CODE"));
        if (exitCode >= 0)
            env.insert(QStringLiteral("VARNIX_PROBE_EXIT_CODE"), QString::number(exitCode));

        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QDir(root).absoluteFilePath(workDir));
        process.start(executable, QStringList());
        QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            QFAIL("the application did not quit by itself");
        }
        const QString errors = QString::fromLocal8Bit(process.readAllStandardError());

        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode >= 0 ? exitCode : 0);
        const QStringList lines = QString::fromLocal8Bit(process.readAllStandardOutput())
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines, resolve(expected, root));
        QVERIFY2(errors.contains(QLatin1String("probe: shown Varnix \"ZoZer[*]\"")),
                 qPrintable(errors));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
