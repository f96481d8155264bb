/*
 * Checks and prepares every place a batch writes to, stopping at the first that fails. prepare
 * collects the tables asked for, checks those whose folder can be judged already, then the output
 * file or folder, and then the tables that had to wait for that folder. Stale temporaries are
 * removed last, once every check has passed.
 */
#include "batch/Destinations.h"

#include "batch/BatchRequest.h"
#include "imageio/LocalFileName.h"
#include "report/AtomicFileWriter.h"
#include "report/TemporaryFileNames.h"

#include <QList>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/stat.h>

namespace {

// mkdir -p; 0 or the error of the folder that could not be made.
int makeFolders(const QByteArray& path)
{
    // For out/a/b this makes out and out/a, and the return line makes the last component.
    // Searching from 1 skips the leading slash of an absolute path, which would give an empty
    // name.
    for (qsizetype end = path.indexOf('/', 1); end != -1; end = path.indexOf('/', end + 1)) {
        if (mkdir(path.left(end).constData(), 0777) != 0 && errno != EEXIST)
            return errno;
    }
    return mkdir(path.constData(), 0777) != 0 && errno != EEXIST ? errno : 0;
}

QString textOf(const std::string& text)
{
    return QString::fromLocal8Bit(text.c_str());
}

QByteArray folderOf(const QByteArray& path)
{
    // The slash is kept: out/r.csv gives out/, while r.csv gives an empty path, which stands for
    // the current folder.
    return path.left(path.lastIndexOf('/') + 1);
}

bool checkFolder(const QString& folder, QString* reason)
{
    const QByteArray path = LocalFileName::encode(folder);
    struct stat status;
    // Tested before makeFolders, because mkdir answers EEXIST for a plain file too and the file
    // would pass as a folder.
    if (stat(path.constData(), &status) == 0 && !S_ISDIR(status.st_mode)) {
        *reason = QStringLiteral("is not a folder");
        return false;
    }
    const int error = makeFolders(path);
    if (error != 0) {
        *reason = QStringLiteral("the folder cannot be made: %1").arg(textOf(std::strerror(error)));
        return false;
    }
    // A folder that exists can still refuse new files, so this is asked even when nothing had to
    // be made.
    const std::string problem = AtomicFileWriter::folderReason(path.toStdString());
    if (problem.empty())
        return true;
    *reason = QStringLiteral("the folder %1").arg(textOf(problem));
    return false;
}

bool checkFile(const QString& path, const QString& what, QString* reason)
{
    const std::string problem = AtomicFileWriter::unwritableReason(LocalFileName::path(path));
    if (problem.empty())
        return true;
    *reason = QStringLiteral("cannot write %1: %2").arg(what, textOf(problem));
    return false;
}

} // namespace

bool Destinations::prepare(const BatchRequest& request, QString* file, QString* reason)
{
    const QString folder = request.outputFolder;
    const QString output = folder.isEmpty() ? request.outputPath : folder;
    struct TableFile
    {
        QString path;
        QString what;
        QByteArray folder;
        bool later;
    };
    QList<TableFile> tables;
    for (const auto& [path, what] :
         {std::pair{request.reportPath, QStringLiteral("the report")},
          std::pair{request.objectsPath, QStringLiteral("the particle table")},
          std::pair{request.pageReportPath, QStringLiteral("the page report")}}) {
        if (path.isEmpty())
            continue;
        const QByteArray tableFolder = folderOf(LocalFileName::encode(path));
        // Nothing is made while a check is known to fail, but a table in an
        // output folder that is yet to be made can be checked only once it
        // is.
        struct stat status;
        // Without an output folder no folder will be made, so waiting could not help and the table
        // is checked in the first pass.
        const bool later = !folder.isEmpty()
            && stat(tableFolder.isEmpty() ? "." : tableFolder.constData(), &status) != 0;
        tables.append({path, what, tableFolder, later});
    }
    const auto failAt = [file](const QString& at) {
        *file = at;
        return false;
    };
    for (const TableFile& table : tables) {
        if (!table.later && !checkFile(table.path, table.what, reason))
            return failAt(table.path);
    }
    if (folder.isEmpty() ? !checkFile(output, QStringLiteral("image"), reason)
                         : !checkFolder(folder, reason))
        return failAt(output);
    // A table whose folder is still missing fails here: making out does not make other for
    // other/r.csv.
    for (const TableFile& table : tables) {
        if (table.later && !checkFile(table.path, table.what, reason))
            return failAt(table.path);
    }

    // A set, so that a folder shared by the result and the tables is cleared once. The slash is
    // added to match the form folderOf gives.
    QSet<QByteArray> folders{folder.isEmpty() ? folderOf(LocalFileName::encode(output))
                                              : LocalFileName::encode(folder) + '/'};
    for (const TableFile& table : tables)
        folders.insert(table.folder);
    for (const QByteArray& written : folders)
        TemporaryFileNames::removeStale(written.toStdString());
    return true;
}
