/*
 * Mounts a size-limited tmpfs over a temporary directory.
 */
#include "support/LimitedFolder.h"

#include <QDir>
#include <QFile>

#include <sys/mount.h>

LimitedFolder::LimitedFolder(qint64 bytes)
{
    const QByteArray options = "size=" + QByteArray::number(bytes);
    m_Mounted = m_Dir.isValid()
        && mount("tmpfs", QFile::encodeName(m_Dir.path()).constData(), "tmpfs", 0,
                 options.constData())
            == 0;
}

LimitedFolder::~LimitedFolder()
{
    // Runs before m_Dir is destroyed, so the directory is no longer a mount point when
    // QTemporaryDir removes it; MNT_DETACH succeeds even with files open.
    if (m_Mounted)
        umount2(QFile::encodeName(m_Dir.path()).constData(), MNT_DETACH);
}

QStringList LimitedFolder::entries() const
{
    return QDir(m_Dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}
