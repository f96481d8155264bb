#include "app/PluginFolders.h"

#include <QDir>
#include <QFileInfo>

QString PluginFolders::baseFolder(const QString& executableFolder)
{
    QDir base(executableFolder);
    base.cdUp();
    const QString installed = base.absoluteFilePath(installedRelativePath());
    // A build's lib/ folder holds static libraries but never this folder.
    if (QFileInfo(installed).isDir())
        return QDir(installed).absolutePath();
    return base.absolutePath();
}

QString PluginFolders::installedRelativePath()
{
    // The install rules name the same folder; both come from one CMake
    // variable.
    return QStringLiteral(VARNIX_INSTALL_PLUGINDIR);
}
