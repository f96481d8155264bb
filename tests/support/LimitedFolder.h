#pragma once

#include <QStringList>
#include <QTemporaryDir>

// A folder of a file system of its own, limited to bytes (tmpfs), for as
// long as the object lives, so that a test can fill a disk; only root can
// make one, and a container may refuse even root (isMounted() false: the
// test skips).
class LimitedFolder final
{
public:
    explicit LimitedFolder(qint64 bytes);
    ~LimitedFolder();
    LimitedFolder(const LimitedFolder&) = delete;
    LimitedFolder& operator=(const LimitedFolder&) = delete;

    bool isMounted() const { return m_Mounted; }
    QString filePath(const QString& name) const { return m_Dir.filePath(name); }
    // Every entry, hidden ones (half-written files) included.
    QStringList entries() const;

private:
    QTemporaryDir m_Dir;
    bool m_Mounted = false;
};
