/*
 * Runs the command line tool on small fixture folders and checks what it does to the files that
 * its arguments name. The tests share a pattern: fill a fresh temporary folder, run the tool there
 * with relative names, then compare the exit code, the error text and the files left behind. Where
 * a run must change nothing, contentsOf takes a snapshot after the fixtures are complete and
 * another after the run, and the two must be equal. One test drives the segmentation job in
 * process instead, because it has to act while the job is running.
 */
#include "batch/BatchPlan.h"
#include "batch/SegmentationJob.h"
#include "cli/support/BatchFixtures.h"
#include "imageio/LocalFileName.h"
#include "support/TestFiles.h"

#include <QScopeGuard>
#include <QtTest>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

using namespace BatchFixtures;
using SegmentTool::Outcome;

namespace {

// Every entry below folder, hidden ones included, with its bytes; folders
// as themselves.
QMap<QString, QByteArray> contentsOf(const QString& folder)
{
    // The map sorts by relative path, so two snapshots compare equal whatever order the file
    // system lists its entries in.
    QMap<QString, QByteArray> contents;
    // Without FollowSymlinks the iterator lists a link to a folder but does not descend into it.
    // QDir::System brings in entries such as broken links, which would otherwise be missing from
    // the snapshot.
    QDirIterator entries(folder,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QFileInfo info = entries.fileInfo();
        // The link test has to come first, as isDir() and reading both follow a link. A link that
        // was replaced by a regular file with the same bytes therefore still shows up as a change.
        contents.insert(QDir(folder).relativeFilePath(path),
                        info.isSymLink()   ? "-> " + info.symLinkTarget().toUtf8()
                            : info.isDir() ? QByteArray("folder")
                                           : TestFiles::readAll(path));
    }
    return contents;
}

// Runs the tool in folder as "nobody" (where the test runs as root, whose
// rights ignore a folder's permissions).
Outcome runUnprivileged(const QString& folder, const QStringList& arguments)
{
    SegmentTool::Options options;
    // The arguments and the expected messages use relative names, which resolve against this
    // folder.
    options.workingDirectory = folder;
    options.unprivileged = true;
    return SegmentTool::run(arguments, options);
}

// Removes everything below folder through the names' bytes: QTemporaryDir
// meets a name that is not UTF-8 as Qt decodes it, and could not remove it.
void removeContents(const QByteArray& folder)
{
    // A folder that cannot be opened is skipped silently; this is cleanup and has no result to
    // report.
    DIR* entries = opendir(folder.constData());
    if (!entries)
        return;
    while (const dirent* entry = readdir(entries)) {
        // The name is copied out of the dirent, whose storage belongs to the directory stream and
        // may be reused by the next readdir.
        const QByteArray name(entry->d_name);
        // Following these two would recurse into the same folder without end or climb out of it.
        if (name == "." || name == "..")
            continue;
        const QByteArray path = folder + '/' + name;
        // A symbolic link to a folder has the type DT_LNK, so it is unlinked itself and its target
        // is left alone.
        if (entry->d_type == DT_DIR) {
            // rmdir takes only an empty folder, so the contents go first. The outermost folder
            // stays, for its QTemporaryDir to remove.
            removeContents(path);
            rmdir(path.constData());
        } else {
            unlink(path.constData());
        }
    }
    closedir(entries);
}

} // namespace

// What varnix-segment must never destroy, where it must not start to write,
// and the names it must open and write whatever their bytes.
class TestSegmentDestinations final : public QObject
{
    Q_OBJECT

private slots:
    // Two names of one file (by device and inode after links, or by folder
    // and name before it exists) where writing one would destroy the other:
    // a usage error before anything runs, and every file stays as it was.
    void oneFileNamedTwiceIsRefused_data()
    {
        // The messages leave out the "varnix-segment: " prefix, which the test adds. Every name in
        // them is spelled as it was given on the command line, not in a resolved form.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        const QString input = QStringLiteral("INPUT \"a.tif\": writing it would replace the input");
        QTest::newRow("same name")
            << QStringList{"a.tif", "a.tif"}
            << QStringLiteral("OUTPUT \"a.tif\" is the same file as ") + input;
        QTest::newRow("dot slash")
            << QStringList{"a.tif", "./a.tif"}
            << QStringLiteral("OUTPUT \"./a.tif\" is the same file as ") + input;
        // The folder sub has to exist for this path to resolve, so the test creates it.
        QTest::newRow("through a folder")
            << QStringList{"a.tif", "sub/../a.tif"}
            << QStringLiteral("OUTPUT \"sub/../a.tif\" is the same file as ") + input;
        QTest::newRow("symbolic link")
            << QStringList{"a.tif", "link.tif"}
            << QStringLiteral("OUTPUT \"link.tif\" is the same file as ") + input;
        // Resolving the path would not reveal this one: both names are ordinary files, and they
        // share just the device and inode.
        QTest::newRow("hard link")
            << QStringList{"a.tif", "hard.tif"}
            << QStringLiteral("OUTPUT \"hard.tif\" is the same file as ") + input;
        // No argument names this file twice. The mask's name is derived from OUTPUT, m.tif giving
        // m-class1.tif for class 1, and the fixture makes that name a link to a.tif.
        QTest::newRow("a mask is the input")
            << QStringList{"--masks", "a.tif", "m.tif"}
            << QStringLiteral("the mask \"m-class1.tif\" is the same file as ") + input;
        QTest::newRow("report is the input")
            << QStringList{"--report", "img.csv", "img.csv", "out.tif"}
            << QStringLiteral("--report \"img.csv\" is the same file as INPUT \"img.csv\": writing "
                              "it would replace the input");
        // The clash is with the second input, so comparing the report with the first input alone
        // would miss it.
        QTest::newRow("report is an input of the batch")
            << QStringList{"--report", "./img.csv", "a.tif", "img.csv", "--output-dir", "out"}
            << QStringLiteral("--report \"./img.csv\" is the same file as INPUT \"img.csv\": "
                              "writing it would replace the input");
        // Neither name exists yet, so there is no inode to compare. Both come down to the same
        // folder and the same file name, new.csv.
        QTest::newRow("report named as OUTPUT, neither there yet")
            << QStringList{"--report", "sub/../new.csv", "a.tif", "new.csv"}
            << QStringLiteral("--report \"sub/../new.csv\" is the same file as OUTPUT \"new.csv\": "
                              "writing it would replace the segmented image");
        QTest::newRow("particle table is the input")
            << QStringList{"--objects", "img.csv", "img.csv", "out.tif"}
            << QStringLiteral("--objects \"img.csv\" is the same file as INPUT \"img.csv\": "
                              "writing it would replace the input");
        QTest::newRow("particle table named as OUTPUT")
            << QStringList{"--objects", "sub/../new.csv", "a.tif", "new.csv"}
            << QStringLiteral("--objects \"sub/../new.csv\" is the same file as OUTPUT "
                              "\"new.csv\": writing it would replace the segmented image");
        // Here both names belong to files the tool writes, and no input is involved. The table is
        // the one refused, with the report named as what would be lost.
        QTest::newRow("particle table is the report")
            << QStringList{"--report", "r.json", "--objects", "./r.json", "a.tif", "out.tif"}
            << QStringLiteral("--objects \"./r.json\" is the same file as --report \"r.json\": "
                              "writing it would replace the report");
        QTest::newRow("particle table as the initial labels")
            << QStringList{"--initial-labels", "img.csv", "--objects",
                           "img.csv",          "a.tif",   "out.tif"}
            << QStringLiteral("--objects \"img.csv\" is the same file as --initial-labels "
                              "\"img.csv\": writing it would replace the initial labels");
        QTest::newRow("initial labels as OUTPUT")
            << QStringList{"--initial-labels", "seg.tif", "a.tif", "./seg.tif"}
            << QStringLiteral("OUTPUT \"./seg.tif\" is the same file as --initial-labels "
                              "\"seg.tif\": writing it would replace the initial labels");
        // The output's name is derived from a.tif and the folder out, and that file is already
        // there. With --overwrite its existence is no reason to refuse, which leaves the shared
        // name as the reason.
        QTest::newRow("initial labels as the batch's output")
            << QStringList{"--initial-labels", "out/a-segmented.tif",
                           "--overwrite",      "a.tif",
                           "--output-dir",     "out"}
            << QStringLiteral("the output \"out/a-segmented.tif\" is the same file as "
                              "--initial-labels \"out/a-segmented.tif\": writing it would replace "
                              "the initial labels");
    }

    void oneFileNamedTwiceIsRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(makeFixture(dir.path(), QStringLiteral("a.tif")));
        const QByteArray image = TestFiles::readAll(dir.filePath(QStringLiteral("a.tif")));
        // The .csv and .tif copies hold real image bytes, so one name can stand both as an image
        // and as a table or label file.
        QVERIFY(TestFiles::write(dir.filePath(QStringLiteral("img.csv")), image));
        QVERIFY(TestFiles::write(dir.filePath(QStringLiteral("seg.tif")), image));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("out")));
        QVERIFY(TestFiles::write(dir.filePath(QStringLiteral("out/a-segmented.tif")), image));
        // The target is stored as the relative name a.tif and resolves from the folder the link is
        // in.
        QVERIFY(QFile::link(QStringLiteral("a.tif"), dir.filePath(QStringLiteral("link.tif"))));
        QVERIFY(QFile::link(QStringLiteral("a.tif"), dir.filePath(QStringLiteral("m-class1.tif"))));
        // QFile::link makes symbolic links on Unix, so the hard link needs the POSIX call.
        QCOMPARE(link(QFile::encodeName(dir.filePath(QStringLiteral("a.tif"))).constData(),
                      QFile::encodeName(dir.filePath(QStringLiteral("hard.tif"))).constData()),
                 0);
        // The snapshot has to follow the last fixture, or the fixtures themselves would count as
        // changes.
        const QMap<QString, QByteArray> before = contentsOf(dir.path());

        const Outcome outcome = runIn(dir.path(), arguments);
        // Exit code 2 marks a usage error, as against the 1 that the tests below expect when a
        // file cannot be read or written.
        QCOMPARE(outcome.exitCode, 2);
        // value(0) gives an empty string when there is no error line, so the comparison fails with
        // a message instead of reading past the end of the list.
        QCOMPARE(outcome.errLines().value(0), QStringLiteral("varnix-segment: ") + message);
        QCOMPARE(contentsOf(dir.path()), before);
    }

    // A destination that cannot be written is found before the first image
    // is read (no progress line comes first), for either form and for the
    // report, and nothing is written.
    void unwritableDestinationsStopBeforeRunning_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("failure");
        // The system's own wording is asked for rather than spelled out, as it can differ between
        // C libraries.
        const QString denied = QString::fromLocal8Bit(std::strerror(EACCES));
        // 251 letters and the 4 bytes of ".tif" make 255 bytes, the longest name allowed. The row
        // below puts one more "n" in front, which gives the 256 bytes its message states.
        const QString longName = QString(251, QLatin1Char('n')) + QStringLiteral(".tif");
        QTest::newRow("missing folder")
            << QStringList{"a.tif", "no/such/out.tif"}
            << QStringLiteral("no/such/out.tif: cannot write image: its folder does not exist");
        QTest::newRow("folder in OUTPUT's place")
            << QStringList{"a.tif", "folder.tif"}
            << QStringLiteral("folder.tif: cannot write image: a folder has that name");
        QTest::newRow("name of 256 bytes") << QStringList{"a.tif", QLatin1Char('n') + longName}
                                           << QLatin1Char('n') + longName
                + QStringLiteral(": cannot write image: its name is 256 bytes long, more than "
                                 "the 255 its file system allows");
        QTest::newRow("read-only folder")
            << QStringList{"a.tif", "locked/out.tif"}
            << QStringLiteral("locked/out.tif: cannot write image: its folder cannot be written: ")
                + denied;
        // With --output-dir the message names the folder itself, as the obstacle is the same for
        // every output in it.
        QTest::newRow("read-only output folder")
            << QStringList{"a.tif", "--output-dir", "locked"}
            << QStringLiteral("locked: the folder cannot be written: ") + denied;
        QTest::newRow("report in a read-only folder")
            << QStringList{"--report", "locked/r.csv", "a.tif", "out.tif"}
            << QStringLiteral("locked/r.csv: cannot write the report: its folder cannot be "
                              "written: ")
                + denied;
        QTest::newRow("particle table in a read-only folder")
            << QStringList{"--objects", "locked/o.json", "a.tif", "--output-dir", "out"}
            << QStringLiteral("locked/o.json: cannot write the particle table: its folder "
                              "cannot be written: ")
                + denied;
        // The report's destination is fine and comes first on the command line. The unchanged
        // folder then shows that checking it left no r.csv behind when the table was refused.
        QTest::newRow("folder in the particle table's place, after the report")
            << QStringList{"--report", "r.csv", "--objects", "folder.csv", "a.tif", "out.tif"}
            << QStringLiteral("folder.csv: cannot write the particle table: a folder has that "
                              "name");
        QTest::newRow("folder in the report's place")
            << QStringList{"--report", "folder.csv", "a.tif", "--output-dir", "out"}
            << QStringLiteral("folder.csv: cannot write the report: a folder has that name");
    }

    void unwritableDestinationsStopBeforeRunning()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, failure);
        QTemporaryDir dir;
        QVERIFY(makeFixture(dir.path(), QStringLiteral("a.tif")));
        // The folder out, which some rows name, is deliberately not among these: the final
        // comparison then also shows that a refused run does not create it.
        for (const char* folder : {"folder.tif", "folder.csv", "locked"})
            QVERIFY(QDir(dir.path()).mkpath(QLatin1String(folder)));
        // Open to "nobody" but for the locked folder.
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
        // Each hex digit is one class of Qt's permissions, and 5 is read and execute without
        // write. The folder stays empty, so QTemporaryDir can still remove it, which takes write
        // permission on the parent alone.
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("locked")),
                                      QFileDevice::Permissions(0x5555)));
        const QMap<QString, QByteArray> before = contentsOf(dir.path());

        const Outcome outcome = runUnprivileged(dir.path(), arguments);
        QCOMPARE(outcome.exitCode, 1);
        // The whole list is compared, so the failure must be the one line printed. No row passes
        // --quiet, and a progress line ahead of the failure would make the test fail.
        QCOMPARE(outcome.errLines(), QStringList{QStringLiteral("varnix-segment: ") + failure});
        QCOMPARE(contentsOf(dir.path()), before);
    }

    // In a batch an output that cannot be written fails its input alone,
    // before anything runs; the others are segmented.
    void batchOutputThatCannotBeWrittenFailsAlone_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("reason");
        // The input's name is 242 + 4 = 246 bytes and can be created. Its output gains the 10
        // bytes of "-segmented" and reaches 256, one more than the 255 allowed.
        const QString longInput = QString(242, QLatin1Char('n')) + QStringLiteral(".tif");
        QTest::newRow("name too long")
            << longInput
            << QStringLiteral("cannot write image: its name is 256 bytes long, more than the 255 "
                              "its file system allows; %1 is not segmented")
                   .arg(longInput);
        QTest::newRow("folder in the output's place")
            << QStringLiteral("taken.tif")
            << QStringLiteral("cannot write image: a folder has that name; taken.tif is not "
                              "segmented");
    }

    void batchOutputThatCannotBeWrittenFailsAlone()
    {
        QFETCH(QString, input);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(makeFixture(dir.path(), QStringLiteral("good.tif")));
        QVERIFY(makeFixture(dir.path(), input));
        // The folder takes the name that the output of taken.tif would have. It is made for both
        // rows and is in nobody's way in the other.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("out/taken-segmented.tif")));
        const QString output = BatchPlan::outputFor(input, QStringLiteral("out"));
        // The failing input comes first, so the result of good.tif shows that the batch went on
        // after it.
        const Outcome outcome = runBatch(dir.path(), {input, QStringLiteral("good.tif")},
                                         {QStringLiteral("--quiet")});
        QCOMPARE(outcome.exitCode, 1);
        // One line is expected for the failure; good.tif must add no error of its own.
        QCOMPARE(outcome.errLinesBesidesWarnings(),
                 QStringList{QStringLiteral("varnix-segment: %1: %2").arg(output, reason)});
        QVERIFY(!SegmentTool::grayPages(dir.filePath(QStringLiteral("out/good-segmented.tif")))
                     .isEmpty());
    }

    // A file that takes the output's name after the batch was planned (a
    // second batch into the same folder) is never replaced without
    // --overwrite: the job fails with the same reason as one that existed
    // at the start. With --overwrite it is replaced.
    void outputThatAppearsMeanwhileIsKept_data()
    {
        // The image and the stack are separate rows so that both a single page and several pages
        // are covered when the name is taken during the run.
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("image") << QStringLiteral("good.tif") << false;
        QTest::newRow("stack") << QStringLiteral("stack.tif") << false;
        QTest::newRow("stack, --overwrite") << QStringLiteral("stack.tif") << true;
    }

    // Calls the job directly, since the test needs a moment between its start and its end. The
    // progress callback provides that moment: its first call puts a file in the output's place,
    // and the job finds it there when it finishes.
    void outputThatAppearsMeanwhileIsKept()
    {
        QFETCH(QString, input);
        QFETCH(bool, overwrite);
        QTemporaryDir dir;
        QVERIFY(makeFixture(dir.path(), input));
        const QString output = dir.filePath(QStringLiteral("out.tif"));
        SegmentationJob::Settings settings;
        // Few classes and iterations keep the run short; the test looks at which file survives,
        // not at the quality of the segmentation.
        settings.parameters.numberOfClasses = 3;
        settings.parameters.emIterations = 2;
        settings.parameters.mpmIterations = 2;
        settings.parameters.threads = 1;
        settings.budget = ImageSizeBudget::forThisProcess();
        settings.existing = overwrite ? AtomicFileWriter::Existing::Replace
                                      : AtomicFileWriter::Existing::Keep;
        // The option's name is passed in because the reason for a failure mentions it, and the
        // expected text below is built from the same string.
        settings.overwriteOption = QStringLiteral("--overwrite");
        int pages = 0;
        // The file appears once the job is under way.
        const SegmentationJob::Result result =
            SegmentationJob(dir.filePath(input), output, settings)
                .run([&](const SegmentationJob::Progress& state) {
                    // The counter goes up on each progress call, so the file is written on the
                    // first call and not again. A later write could otherwise cover up what the
                    // job did to it.
                    if (pages++ == 0)
                        QVERIFY(TestFiles::write(output, "precious"));
                    Q_UNUSED(state);
                });
        // The job succeeds exactly when it may replace the file.
        QCOMPARE(result.ok, overwrite);
        if (overwrite) {
            // Three gray pages mean the whole stack took the place of the "precious" bytes, which
            // are no image.
            QCOMPARE(SegmentTool::grayPages(output).size(), 3);
        } else {
            QCOMPARE(result.failedFile, output);
            QCOMPARE(result.reason,
                     BatchPlan::existsReason(dir.filePath(input), settings.overwriteOption));
            QCOMPARE(TestFiles::readAll(output), QByteArray("precious"));
        }
        // Hidden files are listed too, so a temporary file left beside the output would fail the
        // test in the success case as well as in the failure case. The expected names are sorted
        // because entryList sorts by name.
        QStringList expected{input, QStringLiteral("out.tif")};
        expected.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), expected);
    }

    // Names whose bytes are not UTF-8 open and are written byte for byte;
    // messages give them as they came; the report's UTF-8 shows each such
    // byte as U+FFFD.
    void namesThatAreNotUtf8_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::newRow("INPUT OUTPUT") << false;
        QTest::newRow("--output-dir") << true;
    }

    void namesThatAreNotUtf8()
    {
        QFETCH(bool, batch);
        QTemporaryDir dir;
        // Declared after dir, the guard runs before QTemporaryDir's destructor, and it also runs
        // when a failing check returns early.
        const auto removed = qScopeGuard([&] { removeContents(QFile::encodeName(dir.path())); });
        // A lone 0xE9 byte followed by a dot is not valid UTF-8. In these literals each \x escape
        // is followed by a character that is no hex digit; a letter from a to f would be taken
        // into the escape.
        const QString input = LocalFileName::decode("caf\xe9.tif");
        const QString output = batch ? LocalFileName::decode("out\xff/caf\xe9-segmented.tif")
                                     : LocalFileName::decode("caf\xe9-seg.tif");
        QVERIFY(makeFixture(dir.path(), QStringLiteral("plain.tif")));
        // The fixture is made under a plain name and then hard linked under the odd bytes, so both
        // names give the same pixels. The plain one serves as the reference further down.
        QCOMPARE(link(QFile::encodeName(dir.filePath(QStringLiteral("plain.tif"))).constData(),
                      LocalFileName::encode(dir.filePath(input)).constData()),
                 0);
        // The batch also lists a file that does not exist, to get an error message with a
        // non-UTF-8 name in it.
        const QStringList files = batch
            ? QStringList{input, LocalFileName::decode("gone\xe9.tif"),
                          QStringLiteral("--output-dir"), LocalFileName::decode("out\xff")}
            : QStringList{input, output};
        const Outcome outcome =
            runIn(dir.path(),
                  QStringList{QStringLiteral("--quiet"), QStringLiteral("--report=r.csv")} + files);
        // The missing file makes the batch exit with 1, although the other input is segmented.
        QCOMPARE(outcome.exitCode, batch ? 1 : 0);
        const QList<QByteArray> written = SegmentTool::grayPages(dir.filePath(output));
        QVERIFY(!written.isEmpty());
        QCOMPARE(written, singleRun(dir.path(), QStringLiteral("plain.tif")));
        // Built and searched for as raw bytes: going through a decoded string could change the
        // very byte under test. The single run has no missing file, so there the line must be
        // absent.
        const QByteArray missing = QByteArray("varnix-segment: gone\xe9.tif: cannot be opened: ")
            + std::strerror(ENOENT);
        QCOMPARE(outcome.err.split('\n').contains(missing), batch);
        const QList<QVariantMap> rows = readReport(dir.filePath(QStringLiteral("r.csv")));
        // Both forms give three rows, so the input that could not be opened adds none to the
        // report.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.first().value("file").toString(), QStringLiteral("caf\ufffd.tif"));
    }

    // A file whose name begins with "-" is named after "--" or as "./-x";
    // the error for one taken as options says so. A negative value stays a
    // value.
    void namesThatBeginWithADash_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("after --") << QStringList{"--", "-x.tif", "out.tif"};
        QTest::newRow("./-x.tif") << QStringList{"./-x.tif", "out.tif"};
        // The value begins with a dash as well, but it follows an option that takes a value and
        // must not be read as an option itself.
        QTest::newRow("negative value") << QStringList{"--gamma", "-0.5", "./-x.tif", "out.tif"};
        QTest::newRow("batch after --")
            << QStringList{"--output-dir", "folder", "--", "-x.tif", "-y.tif"};
    }

    void namesThatBeginWithADash()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir dir;
        QVERIFY(makeFixture(dir.path(), QStringLiteral("-x.tif")));
        QVERIFY(makeFixture(dir.path(), QStringLiteral("-y.tif")));
        const Outcome outcome = runIn(dir.path(),
                                      QStringList{QStringLiteral("--quiet")} + arguments);
        QVERIFY2(outcome.exitCode == 0, outcome.err.constData());
        // The word "folder" appears in the arguments of the batch row alone and so tells which
        // outputs to expect. The test does not create that folder; the tool has to.
        const QStringList written = arguments.contains(QStringLiteral("folder"))
            ? QStringList{QStringLiteral("folder/-x-segmented.tif"),
                          QStringLiteral("folder/-y-segmented.tif")}
            : QStringList{QStringLiteral("out.tif")};
        // The name is passed along as the failure message, since the loop would not show which
        // output was empty.
        for (const QString& file : written)
            QVERIFY2(!SegmentTool::grayPages(dir.filePath(file)).isEmpty(), qPrintable(file));
    }
};

// The guiless main starts a QCoreApplication, so the tests need no display. The .moc include has
// to follow the class, because Q_OBJECT is used in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSegmentDestinations)
#include "tst_segmentdestinations.moc"
