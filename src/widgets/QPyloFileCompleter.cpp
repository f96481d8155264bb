#include "widgets/QPyloFileCompleter.h"

#include <QDir>
#include <QFileSystemModel>

namespace {

// The model fills itself on a worker thread, one folder at a time as the
// completer walks into it. Rooting it at the file system's root lets any
// absolute path be completed.
QFileSystemModel* newDirModel(QDir::Filters filters, const QStringList& nameFilters)
{
    auto* model = new QFileSystemModel;
    model->setFilter(filters);
    model->setNameFilters(nameFilters);
    model->setNameFilterDisables(false);
    model->setRootPath(QDir::rootPath());
    return model;
}

} // namespace

QFileSystemModel* pathDirModel()
{
    static QFileSystemModel* const model =
        newDirModel(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot, {});
    return model;
}

QFileSystemModel* fileDirModel()
{
    // Folders come in through AllDirs whatever their names, so "*.*" only
    // leaves out files without a dot.
    static QFileSystemModel* const model = newDirModel(QDir::AllDirs | QDir::Files | QDir::Drives
                                                           | QDir::System | QDir::NoDotAndDotDot,
                                                       {QStringLiteral("*.*")});
    return model;
}

QPyloFileCompleter::QPyloFileCompleter(QObject* parent, bool foldersOnly) : QCompleter(parent)
{
    setModel(foldersOnly ? pathDirModel() : fileDirModel());
}

QPyloFileCompleter::~QPyloFileCompleter() = default;

QString QPyloFileCompleter::pathFromIndex(const QModelIndex& index) const
{
    return QDir::fromNativeSeparators(QCompleter::pathFromIndex(index));
}
