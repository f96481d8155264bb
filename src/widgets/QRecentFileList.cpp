/*
 * Keeps the recent files in memory as a plain string list. Settings are touched only in readList()
 * and writeList(), so a change made by addFile() or removeFile() lasts beyond the process only if
 * writeList() is called afterwards.
 */
#include "widgets/QRecentFileList.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {
const char* const settingsGroup = "RecentFiles";
const char* const settingsKey = "recentFileList";
} // namespace

QRecentFileList* QRecentFileList::instance()
{
    // Never deleted: the list lives until the process ends.
    static QRecentFileList* const list = new QRecentFileList(nullptr);
    return list;
}

QRecentFileList::QRecentFileList(QObject* parent) : QObject(parent)
{
}

bool QRecentFileList::contains(const QString& file) const
{
    return m_RecentFiles.contains(file, Qt::CaseSensitive);
}

void QRecentFileList::addFile(const QString& file)
{
    // A relative path is looked up from the current working directory, and is stored as given.
    if (!QFileInfo::exists(file) || contains(file))
        return;
    m_RecentFiles.append(file);
    emit fileListChanged(file);
}

void QRecentFileList::removeFile(const QString& file)
{
    // Removes all matches because a list read from settings may hold duplicates, which addFile()
    // would have kept out.
    m_RecentFiles.removeAll(file);
}

QStringList QRecentFileList::fileList() const
{
    return m_RecentFiles;
}

void QRecentFileList::readList(QSettings& settings)
{
    settings.beginGroup(settingsGroup);
    // A missing key gives an empty list, so the entries held before are dropped in that case too.
    m_RecentFiles = settings.value(settingsKey).toStringList();
    settings.endGroup();
}

void QRecentFileList::writeList(QSettings& settings)
{
    settings.beginGroup(settingsGroup);
    settings.setValue(settingsKey, m_RecentFiles);
    settings.endGroup();
}

QString QRecentFileList::strippedName(const QString& file)
{
    return QFileInfo(file).fileName();
}

QString QRecentFileList::parentAndFileName(const QString& file)
{
    // The folder of a file directly under the root has an empty name, and a
    // bare file name lies in ".".
    const QFileInfo info(file);
    // For /data/images/cells.tif, path() is /data/images, and the last component of that is
    // images.
    return QFileInfo(info.path()).fileName() + QDir::separator() + info.fileName();
}
