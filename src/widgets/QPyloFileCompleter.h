#pragma once

#include <QCompleter>

class QFileSystemModel;

// The shared model of all folder completers: every folder and drive, without
// the "." and ".." entries. Created on the first call, never destroyed.
QFileSystemModel* pathDirModel();
// The shared model of all file completers: every folder, drive and system
// entry plus the files whose names match "*.*" (others are hidden), without
// "." and "..". Created on the first call, never destroyed.
QFileSystemModel* fileDirModel();

// Completes file or folder paths typed into a line edit from the file
// system. Completed paths always use the slash as separator.
class QPyloFileCompleter final : public QCompleter
{
    Q_OBJECT

public:
    // Completes folders only when foldersOnly is true, otherwise folders and
    // files.
    QPyloFileCompleter(QObject* parent, bool foldersOnly);
    ~QPyloFileCompleter() override;

    QString pathFromIndex(const QModelIndex& index) const override;
};
