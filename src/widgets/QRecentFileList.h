#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QSettings;

// The application-wide list of recently opened files, oldest first. Only
// paths that exist when they are added get in, each at most once (exact,
// case-sensitive comparison); an entry keeps its place when added again.
// GUI thread only.
class QRecentFileList final : public QObject
{
    Q_OBJECT

public:
    // The one list of the application, created on the first call and never
    // destroyed.
    static QRecentFileList* instance();

    explicit QRecentFileList(QObject* parent = nullptr);

    bool contains(const QString& file) const;
    // Appends file and emits fileListChanged() if a file or folder exists at
    // file and the list does not hold it yet; otherwise does nothing.
    void addFile(const QString& file);
    // Removes every entry equal to file; emits nothing.
    void removeFile(const QString& file);
    QStringList fileList() const;

    // Replace the list with, or store it as, the string list under
    // "RecentFiles/recentFileList". Reading neither checks the paths nor emits.
    void readList(QSettings& settings);
    void writeList(QSettings& settings);

    // The last component of file.
    static QString strippedName(const QString& file);
    // The name of the folder holding file, the native separator and the file
    // name: /data/images/cells.tif gives images/cells.tif, /cells.tif gives
    // /cells.tif and cells.tif gives ./cells.tif.
    static QString parentAndFileName(const QString& file);

signals:
    void fileListChanged(const QString& file);

private:
    QStringList m_RecentFiles;
};
