/*
 * Writes real files in temporary folders and checks both the bytes at the name and the folder's
 * full listing, so that a temporary left behind fails the test. Tests that depend on the file
 * system run each row twice, with FileSystemKind switching the writer's features for the scope of
 * the test. Tests that need lower rights or a file-size limit do the critical call in a forked
 * child, which answers with an empty string when all went as expected.
 */
#include "report/AtomicFileWriter.h"
#include "report/ClassReportWriter.h"
#include "report/TemporaryFileNames.h"
#include "support/ForkedChild.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Converts to the bytes the file system uses for the name, so that non-ASCII names reach the
// writer as Qt itself would open them.
std::string pathOf(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Every entry of folder, hidden ones included, so that a temporary left
// behind shows.
QStringList entriesOf(const QString& folder)
{
    // QDir::System is needed for links that point to nothing, which Qt leaves out of a listing
    // otherwise.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot);
}

// Follows links and so gives the mode of the file behind one. A failed stat gives 0, which equals
// none of the modes expected here unless the umask strips everything.
mode_t modeOf(const QString& path)
{
    struct stat status;
    return stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The writers' features as on a local file system (unnamed temporaries, a
// rename that refuses an existing name) or as on NFS, which has neither,
// for the scope of one test.
class FileSystemKind final
{
public:
    // The switch is static, and the destructor sets it to local rather than to what it was before.
    // Two of these must not be nested; the inner one would end the outer one's setting.
    explicit FileSystemKind(bool local) { AtomicFileWriter::useLocalFileSystemFeatures(local); }
    ~FileSystemKind() { AtomicFileWriter::useLocalFileSystemFeatures(true); }
    // A copy would switch the features back at its own end, while the original is still in scope.
    FileSystemKind(const FileSystemKind&) = delete;
    FileSystemKind& operator=(const FileSystemKind&) = delete;
};

// Each row of a table once per kind of file system.
void addForBothKinds(const char* name, const std::function<void(QTestData&)>& columns)
{
    // Streams the kind before the row's own values, so every table filled through this needs
    // "local" as its first column. "new file" becomes the rows "new file, local" and "new file,
    // NFS".
    for (const bool local : {true, false}) {
        QTestData& row = QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(
            QLatin1String(name), QLatin1String(local ? "local" : "NFS"))));
        row << local;
        columns(row);
    }
}

// The id of a process that has ended.
pid_t endedProcess()
{
    // The child leaves by _exit() so that it runs none of the exit handlers it shares with the
    // test. Waiting for it matters: until it is reaped, an ended process still occupies its id.
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    int status = 0;
    waitpid(pid, &status, 0);
    return pid;
}

std::string hostName()
{
    // One byte more than gethostname() may fill, and all of them zero, so the name is terminated
    // even if it is cut off.
    char name[65] = {};
    gethostname(name, 64);
    return name;
}

} // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name
// ending in _data, so both names must change together. QVERIFY and QCOMPARE return from the slot
// on failure, which is why cleaning up has to come before them or sit in a destructor.
class TestAtomicFileWriter final : public QObject
{
    Q_OBJECT

private slots:
    // The file is replaced whole; it keeps its permissions, and a link to it
    // stays a link to the new contents.
    void replacesTheFile_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("throughLink");
        addForBothKinds("new file", [](QTestData& row) {
            row << QStringLiteral("report.csv") << false << false;
        });
        addForBothKinds("existing file", [](QTestData& row) {
            row << QStringLiteral("report.csv") << true << false;
        });
        addForBothKinds("through a link",
                        [](QTestData& row) { row << QStringLiteral("link.csv") << true << true; });
        addForBothKinds("non-ASCII name", [](QTestData& row) {
            row << QStringLiteral("caf\u00e9 \u00b5m.csv") << true << false;
        });
    }

    void replacesTheFile()
    {
        QFETCH(bool, local);
        QFETCH(QString, name);
        QFETCH(bool, existing);
        QFETCH(bool, throughLink);
        const FileSystemKind kind(local);
        QTemporaryDir dir;
        // target is the file that holds the bytes: the name itself, or the file behind it when the
        // name is a link.
        const QString target = dir.filePath(throughLink ? QStringLiteral("real.csv") : name);
        if (existing) {
            QVERIFY(TestFiles::write(target, "old"));
            // Mode 0640 differs from what a new file gets under the common umask 022, which is
            // 0644, so a writer that forgot to carry the mode over would show.
            QVERIFY(QFile::setPermissions(target,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        }
        if (throughLink)
            QVERIFY(QFile::link(QStringLiteral("real.csv"), dir.filePath(name)));

        std::string error;
        QVERIFY(AtomicFileWriter::write(pathOf(dir.filePath(name)), "new\n", &error));
        QCOMPARE(error, std::string());
        QCOMPARE(TestFiles::readAll(target), QByteArray("new\n"));
        QCOMPARE(QFileInfo(dir.filePath(name)).isSymLink(), throughLink);
        // The umask can be read only by setting it, so it is put back at once.
        const mode_t umaskNow = umask(0);
        umask(umaskNow);
        QCOMPARE(modeOf(target), existing ? mode_t(0640) : mode_t(0666 & ~umaskNow));
        QStringList expected{name};
        if (throughLink)
            expected << QStringLiteral("real.csv");
        expected.sort();
        QCOMPARE(entriesOf(dir.path()), expected);
    }

    // A write that fails at any step leaves what was at the name as it was
    // and no temporary beside it. Each runs in a child: as root, whose
    // rights ignore a folder's permissions, the child gives them up; the
    // file-size limit cuts a write short.
    void failedWriteLeavesTheOldFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("error");
        // The second column is the errno whose text the writer must report.
        QTest::newRow("read-only folder") << QStringLiteral("locked/report.csv") << EACCES;
        QTest::newRow("folder in the file's place") << QStringLiteral("report.csv") << EISDIR;
        QTest::newRow("write cut short") << QStringLiteral("report.csv") << EFBIG;
        QTest::newRow("missing folder") << QStringLiteral("no/such/report.csv") << ENOENT;
    }

    void failedWriteLeavesTheOldFile()
    {
        QFETCH(QString, name);
        QFETCH(int, error);
        QTemporaryDir dir;
        const QByteArray tag(QTest::currentDataTag());
        const QString path = dir.filePath(name);
        const QString folder = QFileInfo(path).absolutePath();
        if (tag == "read-only folder") {
            // Others may pass through, so that the unprivileged child
            // reaches the folder.
            QVERIFY(QFile::setPermissions(dir.path(),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                              | QFile::ExeOther));
            // The old file has to be in place before the folder loses its write permission.
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(TestFiles::write(path, "precious"));
            QVERIFY(QFile::setPermissions(
                folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        } else if (tag == "folder in the file's place") {
            // The folder at the name is not empty, so its content can prove afterwards that it was
            // neither removed nor replaced.
            QVERIFY(QDir().mkpath(path));
            QVERIFY(TestFiles::write(path + QStringLiteral("/inside"), "precious"));
        } else if (tag == "write cut short") {
            QVERIFY(TestFiles::write(path, "precious"));
        }
        // Both listings are taken before the write. For the missing folder the second one is empty
        // and must still be so at the end.
        const QStringList top = entriesOf(dir.path());
        const QStringList beside = entriesOf(folder);

        const QString reason = QString::fromLocal8Bit(std::strerror(error));
        const QString failure = ForkedChild::check([&]() -> QString {
            if (tag == "read-only folder" && !ForkedChild::dropRootPrivileges())
                return QStringLiteral("cannot give up root's rights");
            if (tag == "write cut short") {
                // By default this signal ends the process that writes past its size limit.
                // Ignored, it lets the write fail with EFBIG, which the 64 KiB text provokes at a
                // limit of 4096 bytes.
                std::signal(SIGXFSZ, SIG_IGN);
                if (!ForkedChild::limit(RLIMIT_FSIZE, 4096))
                    return QStringLiteral("cannot limit the file size");
            }
            std::string text;
            if (AtomicFileWriter::write(pathOf(path), std::string(64 * 1024, 'x'), &text))
                return QStringLiteral("the write succeeded");
            const QString given = QString::fromLocal8Bit(text.c_str());
            return given == reason ? QString() : QStringLiteral("the reason is \"%1\"").arg(given);
        });
        // Gives the owner the right to write back before the first check that can return, since
        // the temporary folder could not be emptied otherwise.
        if (tag == "read-only folder")
            QVERIFY(QFile::setPermissions(folder,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The row with the missing folder takes neither branch: there is no old content to
        // compare.
        if (tag == "folder in the file's place")
            QCOMPARE(TestFiles::readAll(path + QStringLiteral("/inside")), QByteArray("precious"));
        else if (QFileInfo::exists(path))
            QCOMPARE(TestFiles::readAll(path), QByteArray("precious"));
        QCOMPARE(entriesOf(dir.path()), top);
        QCOMPARE(entriesOf(folder), beside);
    }

    // A file that is to be kept is never replaced, also when it appears at
    // the name after the temporary was made (another batch finishing the
    // same output), and the commit says so; a free name is claimed.
    void keptFileIsNeverReplaced_data()
    {
        // "before" says what stands at the name: nothing, a file, a link to nothing, or a file
        // that is created only between the append and the commit.
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("written");
        addForBothKinds("free name", [](QTestData& row) { row << QString() << true; });
        addForBothKinds("existing file", [](QTestData& row) { row << "file" << false; });
        addForBothKinds("link to nothing", [](QTestData& row) { row << "dangling" << false; });
        addForBothKinds("file appears meanwhile", [](QTestData& row) { row << "later" << false; });
    }

    void keptFileIsNeverReplaced()
    {
        QFETCH(bool, local);
        QFETCH(QString, before);
        QFETCH(bool, written);
        const FileSystemKind kind(local);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.tif"));
        if (before == QLatin1String("file"))
            QVERIFY(TestFiles::write(path, "precious"));
        else if (before == QLatin1String("dangling"))
            QVERIFY(QFile::link(QStringLiteral("nowhere.tif"), path));

        // Opening and appending are expected to succeed even when the name is already taken; the
        // answer comes from commit() alone.
        AtomicFileWriter file(pathOf(path), AtomicFileWriter::Existing::Keep);
        QVERIFY(file.open());
        QVERIFY(file.append("new", 3));
        // Placed here, after the bytes are written, so that a check made only on opening would
        // miss it.
        if (before == QLatin1String("later"))
            QVERIFY(TestFiles::write(path, "precious"));
        const AtomicFileWriter::Outcome outcome = file.commit();
        QCOMPARE(outcome,
                 written ? AtomicFileWriter::Outcome::Written : AtomicFileWriter::Outcome::Exists);
        if (written) {
            QCOMPARE(TestFiles::readAll(path), QByteArray("new"));
        } else {
            QCOMPARE(file.errorText(), std::string(std::strerror(EEXIST)));
            // The link itself must survive with its target. The listing below also shows that
            // nothing was created at nowhere.tif through it.
            if (before == QLatin1String("dangling"))
                QCOMPARE(QFileInfo(path).symLinkTarget(),
                         dir.filePath(QStringLiteral("nowhere.tif")));
            else
                QCOMPARE(TestFiles::readAll(path), QByteArray("precious"));
        }
        QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("out.tif")});
    }

    // prepare() readies the bytes without placing them: nothing is at the
    // name until commit(), nothing more is appended, and a prepared file
    // that is never committed leaves nothing.
    void preparedFileIsPlacedByCommitOnly_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("committed");
        addForBothKinds("committed", [](QTestData& row) { row << true; });
        addForBothKinds("given up", [](QTestData& row) { row << false; });
    }

    void preparedFileIsPlacedByCommitOnly()
    {
        QFETCH(bool, local);
        QFETCH(bool, committed);
        const FileSystemKind kind(local);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.tif"));
        {
            // The writer lives in this inner block so that its destructor has run before the
            // folder is checked.
            AtomicFileWriter file(pathOf(path), AtomicFileWriter::Existing::Keep);
            QVERIFY(file.open());
            QVERIFY(file.append("new", 3));
            QVERIFY(file.prepare());
            // A repeated call must succeed as well and change nothing.
            QVERIFY(file.prepare());
            QVERIFY(!file.append("more", 4));
            QVERIFY(!QFile::exists(path));
            if (committed)
                QCOMPARE(file.commit(), AtomicFileWriter::Outcome::Written);
        }
        // An empty result stands for an absent file here; the listing that follows tells it apart
        // from an empty file left at the name.
        QCOMPARE(TestFiles::readAll(path), committed ? QByteArray("new") : QByteArray());
        QCOMPARE(entriesOf(dir.path()),
                 committed ? QStringList{QStringLiteral("out.tif")} : QStringList());
    }

    // Without unnamed temporaries the temporary has a name of its owner's
    // (process id and host) while it is written, and none is left once the
    // writer is done with it, committed or not; with them, none shows at
    // all.
    void temporaryIsNamedForItsOwner_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("commit");
        addForBothKinds("given up", [](QTestData& row) { row << false; });
        addForBothKinds("committed", [](QTestData& row) { row << true; });
    }

    void temporaryIsNamedForItsOwner()
    {
        QFETCH(bool, local);
        QFETCH(bool, commit);
        const FileSystemKind kind(local);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("stack.tif"));
        {
            AtomicFileWriter file(pathOf(path));
            QVERIFY(file.open());
            QVERIFY(file.append("pages", 5));
            // Listed while the writer is still open, the only time at which a named temporary can
            // be seen.
            const QStringList during = entriesOf(dir.path());
            if (local) {
                QCOMPARE(during, QStringList());
            } else {
                const QString owner = QStringLiteral("%1%2@%3-")
                                          .arg(QLatin1String(TemporaryFileNames::prefix()))
                                          .arg(getpid())
                                          .arg(QString::fromStdString(hostName()));
                // The size is compared first because first() must not be called on an empty list.
                QCOMPARE(during.size(), 1);
                QVERIFY2(during.first().startsWith(owner), qPrintable(during.first()));
            }
            if (commit)
                QCOMPARE(file.commit(), AtomicFileWriter::Outcome::Written);
        }
        QCOMPARE(entriesOf(dir.path()),
                 commit ? QStringList{QStringLiteral("stack.tif")} : QStringList());
    }

    // A later run removes the temporaries that a killed writer of this host
    // left, and nothing else: not those of a live process, nor of another
    // host that shares the folder, nor files that only look alike.
    void staleTemporariesOfEndedProcessesAreRemoved_data()
    {
        // A temporary's name is the prefix, the process id, '@', the host, '-' and six characters.
        // Each row below keeps that form and alters one part of it, except for the last, which is
        // an ordinary file.
        const std::string prefix = TemporaryFileNames::prefix();
        const std::string here = hostName();
        const std::string ended = std::to_string(endedProcess());
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("removed");
        const auto row = [&](const char* tag, const std::string& name, bool removed) {
            QTest::newRow(tag) << QString::fromStdString(name) << removed;
        };
        row("ended process of this host", prefix + ended + '@' + here + "-a1B2c3", true);
        row("this process", prefix + std::to_string(getpid()) + '@' + here + "-a1B2c3", false);
        // Process 1 lives as long as the system runs, although an ordinary user may not signal it.
        row("the first process", prefix + "1@" + here + "-a1B2c3", false);
        // The id is one that has ended here, but that says nothing about a process with the same
        // id on the other host.
        row("another host", prefix + ended + "@elsewhere-a1B2c3", false);
        row("no process id", prefix + "x@" + here + "-a1B2c3", false);
        // Three characters where a temporary has six.
        row("suffix cut short", prefix + ended + '@' + here + "-a1B", false);
        row("a result", "cells-segmented.tif", false);
    }

    void staleTemporariesOfEndedProcessesAreRemoved()
    {
        QFETCH(QString, name);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        QVERIFY(TestFiles::write(dir.filePath(name), "left behind"));
        QVERIFY(TestFiles::write(dir.filePath(QStringLiteral("keep.csv")), "mine"));
        // The folder is passed with its closing slash, and the result is the number of files
        // removed.
        QCOMPARE(TemporaryFileNames::removeStale(pathOf(dir.path() + QLatin1Char('/'))),
                 removed ? 1 : 0);
        QStringList expected{QStringLiteral("keep.csv")};
        if (!removed)
            expected << name;
        expected.sort();
        QCOMPARE(entriesOf(dir.path()), expected);
    }

    // What stands in the way of a file, found without writing one; the
    // folder is left as it was.
    void unwritableReasons_data()
    {
        // An empty reason means that the file could be written.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("writable") << QStringLiteral("out.tif") << QString();
        QTest::newRow("missing folder")
            << QStringLiteral("no/such/out.tif") << QStringLiteral("its folder does not exist");
        QTest::newRow("folder is a file")
            << QStringLiteral("file/out.tif") << QStringLiteral("its folder is not a folder");
        QTest::newRow("folder in the file's place")
            << QStringLiteral("taken") << QStringLiteral("a folder has that name");
        // 252 letters and the four of ".tif" make 256 bytes, one too many; the row after it has
        // 251 and just fits.
        QTest::newRow("name of 256 bytes")
            << QString(252, QLatin1Char('n')) + QStringLiteral(".tif")
            << QStringLiteral("its name is 256 bytes long, more than the 255 its file system "
                              "allows");
        QTest::newRow("name of 255 bytes")
            << QString(251, QLatin1Char('n')) + QStringLiteral(".tif") << QString();
        QTest::newRow("read-only folder") << QStringLiteral("locked/out.tif")
                                          << QStringLiteral("its folder cannot be written: ")
                + QString::fromLocal8Bit(std::strerror(EACCES));
    }

    void unwritableReasons()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // All rows share these three entries: a file where a folder is wanted, a folder where the
        // file would go, and a folder without write permission.
        QVERIFY(TestFiles::write(dir.filePath(QStringLiteral("file")), "a file"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken")));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
        // The permission need not be restored later: the folder stays empty, and removing an empty
        // folder takes rights on its parent only.
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("locked")),
                                      QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther
                                          | QFile::ExeOther));
        // Open to the unprivileged child but for the locked folder.
        QVERIFY(QFile::setPermissions(dir.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                          | QFile::ReadOther | QFile::WriteOther
                                          | QFile::ExeOther));
        const QStringList before = entriesOf(dir.path());
        // Every row gives up root's rights, not just the locked one, so the writable rows also
        // show that an ordinary user is given no false reason.
        const QString failure = ForkedChild::check([&]() -> QString {
            if (!ForkedChild::dropRootPrivileges())
                return QStringLiteral("cannot give up root's rights");
            const QString given = QString::fromLocal8Bit(
                AtomicFileWriter::unwritableReason(pathOf(dir.filePath(name))).c_str());
            return given == reason ? QString() : QStringLiteral("the reason is \"%1\"").arg(given);
        });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(entriesOf(dir.path()), before);
        QCOMPARE(entriesOf(dir.filePath(QStringLiteral("locked"))), QStringList());
    }

    // The report goes through the same rule, in UTF-8 whatever the names,
    // and a name that is neither .csv nor .json is refused before any file
    // is touched.
    void reportWrittenByItsSuffix_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("written");
        // The capitals check that the suffix is matched without regard to case.
        QTest::newRow("csv") << QStringLiteral("r\u00e9sum\u00e9.CSV") << true;
        QTest::newRow("json") << QStringLiteral("r\u00e9sum\u00e9.json") << true;
        QTest::newRow("other") << QStringLiteral("r\u00e9sum\u00e9.txt") << false;
    }

    void reportWrittenByItsSuffix()
    {
        QFETCH(QString, name);
        QFETCH(bool, written);
        QTemporaryDir dir;
        ClassReportRow row;
        // The comma and the quotation marks force both formats to quote, and the accented letter
        // shows the encoding.
        row.file = "caf\u00e9, \"1\".tif";
        row.unit = "\u00b5m";
        row.pixelWidth = 0.5;
        row.pixelHeight = 0.5;
        row.area = 0.25;
        std::string error;
        // Success must equal the expected flag, so a refused name that was written after all fails
        // here too.
        QCOMPARE(ClassReportWriter::write(pathOf(dir.filePath(name)), {row}, &error), written);
        if (!written) {
            QCOMPARE(error, std::string("a report is written as .csv or .json"));
            QCOMPARE(entriesOf(dir.path()), QStringList());
            return;
        }
        const QByteArray text = TestFiles::readAll(dir.filePath(name));
        const bool csv = name.endsWith(QLatin1String(".CSV"));
        // The file must hold exactly the text that the string functions give, with nothing added
        // on the way to disk.
        QCOMPARE(text,
                 QByteArray::fromStdString(csv ? ClassReportWriter::csv({row})
                                               : ClassReportWriter::json({row})));
        // CSV doubles a quotation mark inside a quoted field, while JSON puts a backslash before
        // it. The bytes c3 a9 are the accented letter in UTF-8.
        QVERIFY(text.contains(csv ? QByteArray("\"caf\xc3\xa9, \"\"1\"\".tif\"")
                                  : QByteArray("\"caf\xc3\xa9, \\\"1\\\".tif\"")));
        // The unit needs no quoting in CSV and stands bare between its commas.
        QVERIFY(text.contains(csv ? QByteArray(",\xc2\xb5m,") : QByteArray("\"\xc2\xb5m\"")));
        QCOMPARE(entriesOf(dir.path()), QStringList{name});
    }
};

// Runs without a GUI application, so no display is needed. The class is declared in a source file,
// so the moc output has to be included after it.
QTEST_GUILESS_MAIN(TestAtomicFileWriter)
#include "tst_atomicfilewriter.moc"
