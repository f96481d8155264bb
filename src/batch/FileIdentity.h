#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

// Which file a path names, so that every spelling of one file compares
// equal: "a.tif", "./a.tif", "../here/a.tif", a symbolic link to it and a
// hard link of it. An existing file is known by its device and inode (links
// followed); a name that does not exist yet by its folder's device and
// inode and its own last component, so that "out/x.tif" and
// "./out/../out/x.tif" are one file before either is written.
class FileIdentity final
{
public:
    // path: as LocalFileName decodes it.
    static FileIdentity of(const QString& path);

    bool operator==(const FileIdentity& other) const
    {
        return m_Device == other.m_Device && m_Inode == other.m_Inode && m_Name == other.m_Name;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }

    friend size_t qHash(const FileIdentity& identity, size_t seed = 0)
    {
        return qHashMulti(seed, identity.m_Device, identity.m_Inode, identity.m_Name);
    }

private:
    quint64 m_Device = 0;
    quint64 m_Inode = 0;
    // Empty for an existing file; the last component of a name that does
    // not exist (the whole cleaned path when its folder does not exist
    // either).
    QByteArray m_Name;
};
