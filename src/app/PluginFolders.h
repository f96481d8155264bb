#pragma once

#include <QString>

// Where start-up looks for plug-ins: the folders "Libraries" and "Plugins"
// in one base folder, chosen from the folder that holds the executable.
//
// Run from a build (build/bin/varnix), the base folder is the parent of the
// executable's folder, as it is for an application bundle (Contents/MacOS).
// Installed (<prefix>/bin/varnix), it is <prefix>/lib/varnix. The install
// creates that folder, so an executable counts as installed exactly when
// the parent of its folder holds lib/varnix; this follows the files
// wherever they were installed (another prefix, a DESTDIR, a package)
// without a path fixed when the program was built.
class PluginFolders final
{
public:
    // The base folder for an executable in executableFolder, an absolute
    // path. When the folder has no parent it is its own parent.
    static QString baseFolder(const QString& executableFolder);

    // The installed base folder relative to the prefix: "lib/varnix".
    static QString installedRelativePath();
};
