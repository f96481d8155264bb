/*
 * Asks the system with stat about the path itself, then about its folder, and falls back to the
 * cleaned absolute path when neither answers.
 */
#include "batch/FileIdentity.h"

#include "imageio/LocalFileName.h"

#include <QDir>

#include <sys/stat.h>

FileIdentity FileIdentity::of(const QString& path)
{
    FileIdentity identity;
    struct stat status;
    const QByteArray name = LocalFileName::encode(path);
    if (stat(name.constData(), &status) == 0) {
        identity.m_Device = quint64(status.st_dev);
        identity.m_Inode = quint64(status.st_ino);
        return identity;
    }
    const qsizetype slash = name.lastIndexOf('/');
    // x.tif has no slash and lies in the current folder; /x.tif keeps its slash, so its folder is
    // the root.
    const QByteArray folder = slash < 0 ? QByteArray(".") : name.left(slash + 1);
    if (stat(folder.constData(), &status) == 0) {
        identity.m_Device = quint64(status.st_dev);
        identity.m_Inode = quint64(status.st_ino);
        identity.m_Name = name.mid(slash + 1);
        return identity;
    }
    identity.m_Name = LocalFileName::encode(
        QDir::cleanPath(QDir::current().absoluteFilePath(path)));
    return identity;
}
