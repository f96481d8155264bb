#include <QApplication>
#include <QDir>
#include <QPluginLoader>
#include <QStringList>

#include <iostream>

#include "app/Varnix.h"
#include "imageio/ImageReadingLimit.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // These name the settings store, so they come before anything reads it.
    QCoreApplication::setOrganizationName(QStringLiteral("Tarnwell Software"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("tarnwellsoftware.com"));
    QCoreApplication::setApplicationName(QStringLiteral("Varnix"));
    // Large micrographs exceed Qt's default reading limit.
    ImageReadingLimit::install();

    QStringList filters;
    filters << QStringLiteral("*.dll") << QStringLiteral("*.dylib");
#ifdef Q_OS_LINUX
    // Shared libraries on Linux end in .so; without it nothing could load here.
    filters << QStringLiteral("*.so");
#endif

    // The plug-in folders sit beside the executable's folder: Contents/ of a
    // bundle, or the folder that holds bin/.
    QDir baseDir(QCoreApplication::applicationDirPath());
    baseDir.cdUp();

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
    Varnix* window = new Varnix(nullptr);
    window->show();
    return app.exec();
}
