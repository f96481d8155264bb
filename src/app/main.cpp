#include <QApplication>
#include <QDir>
#include <QPluginLoader>
#include <QStringList>

#include <iostream>

#include "app/PluginFolders.h"
#include "app/StartupWindow.h"
#include "app/WindowCommandLine.h"
#include "imageio/ImageReadingLimit.h"

int main(int argc, char** argv)
{
    // --help and --version are answered before the application object
    // exists, which would need a display.
    const WindowCommandLine early(WindowCommandLine::fromMain(argc, argv));
    if (early.action() == WindowCommandLine::Action::ShowHelp) {
        std::cout << early.helpText().toLocal8Bit().constData() << std::flush;
        return 0;
    }
    if (early.action() == WindowCommandLine::Action::ShowVersion) {
        std::cout << WindowCommandLine::versionText().toLocal8Bit().constData() << std::flush;
        return 0;
    }

    QApplication app(argc, argv);
    // These name the settings store, so they come before anything reads it.
    QCoreApplication::setOrganizationName(QStringLiteral("Tarnwell Software"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("tarnwellsoftware.com"));
    QCoreApplication::setApplicationName(QStringLiteral("Varnix"));
    // Large micrographs exceed Qt's default reading limit.
    ImageReadingLimit::install();

    // Qt has taken its own options out of the arguments by now, so whatever
    // is left unknown is a mistake.
    const WindowCommandLine commandLine(QCoreApplication::arguments());
    if (commandLine.action() == WindowCommandLine::Action::UsageError) {
        std::cerr << WindowCommandLine::programName().toLocal8Bit().constData() << ": "
                  << commandLine.errorText().toLocal8Bit().constData() << "\n\n"
                  << commandLine.helpText().toLocal8Bit().constData() << std::flush;
        return 2;
    }

    QStringList filters;
    filters << QStringLiteral("*.dll") << QStringLiteral("*.dylib");
#ifdef Q_OS_LINUX
    // Shared libraries on Linux end in .so; without it nothing could load here.
    filters << QStringLiteral("*.so");
#endif

    const QDir baseDir(PluginFolders::baseFolder(QCoreApplication::applicationDirPath()));

    QString pluginPath = baseDir.absolutePath() + QDir::separator() + QStringLiteral("Libraries");
    std::cout << "plugin_path: " << pluginPath.toStdString() << std::endl;
    const QStringList libraries = QDir(pluginPath).entryList(filters);
    for (const QString& fileName : libraries) {
        std::cout << "Trying to load: " << fileName.toStdString() << std::endl;
        // A loaded library stays loaded when its loader goes away.
        QPluginLoader loader(pluginPath + QDir::separator() + fileName);
        if (loader.load())
            std::cout << "Plugin: " << fileName.toStdString() << " Loaded." << std::endl;
        else
            std::cout << "Plugin did NOT load: Error was " << loader.errorString().toStdString()
                      << std::endl;
    }

    pluginPath = baseDir.absolutePath() + QDir::separator() + QStringLiteral("Plugins");
    std::cout << "plugin_path: " << pluginPath.toStdString() << std::endl;
    const QStringList plugins = QDir(pluginPath).entryList(filters);
    for (const QString& fileName : plugins) {
        QPluginLoader loader(pluginPath + QDir::separator() + fileName);
        if (loader.load())
            std::cout << "Plugin: " << fileName.toStdString() << " Loaded." << std::endl;
    }

    QApplication::setQuitOnLastWindowClosed(true);
    // Lives until the process ends; closing it only ends the event loop.
    StartupWindow* window = new StartupWindow;
    window->show();
    // Opened on the shown window, so that its panes fit the image as after
    // File > Open.
    window->openFromCommandLine(commandLine.file());
    return QApplication::exec();
}
