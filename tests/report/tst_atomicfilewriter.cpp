#include "report/AtomicFileWriter.h"
#include "report/ClassReportWriter.h"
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

namespace {

std::string pathOf(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Every entry of folder, hidden ones included, so that a temporary left
// behind shows.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot);
}

mode_t modeOf(const QString& path)
{
    struct stat status;
    return stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

} // namespace

class TestAtomicFileWriter final : public QObject
{
    Q_OBJECT

private slots:
    // The file is replaced whole; it keeps its permissions, and a link to it
    // stays a link to the new contents.
    void replacesTheFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("new file") << QStringLiteral("report.csv") << false << false;
        QTest::newRow("existing file") << QStringLiteral("report.csv") << true << false;
        QTest::newRow("through a link") << QStringLiteral("link.csv") << true << true;
        QTest::newRow("non-ASCII name") << QStringLiteral("caf\u00e9 \u00b5m.csv") << true << false;
    }

    void replacesTheFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, existing);
        QFETCH(bool, throughLink);
        QTemporaryDir dir;
        const QString target = dir.filePath(throughLink ? QStringLiteral("real.csv") : name);
        if (existing) {
            QVERIFY(TestFiles::write(target, "old"));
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
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(TestFiles::write(path, "precious"));
            QVERIFY(QFile::setPermissions(
                folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        } else if (tag == "folder in the file's place") {
            QVERIFY(QDir().mkpath(path));
            QVERIFY(TestFiles::write(path + QStringLiteral("/inside"), "precious"));
        } else if (tag == "write cut short") {
            QVERIFY(TestFiles::write(path, "precious"));
        }
        const QStringList top = entriesOf(dir.path());
        const QStringList beside = entriesOf(folder);

        const QString reason = QString::fromLocal8Bit(std::strerror(error));
        const QString failure = ForkedChild::check([&]() -> QString {
            if (tag == "read-only folder" && !ForkedChild::dropRootPrivileges())
                return QStringLiteral("cannot give up root's rights");
            if (tag == "write cut short") {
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
        if (tag == "read-only folder")
            QVERIFY(QFile::setPermissions(folder,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        if (tag == "folder in the file's place")
            QCOMPARE(TestFiles::readAll(path + QStringLiteral("/inside")), QByteArray("precious"));
        else if (QFileInfo::exists(path))
            QCOMPARE(TestFiles::readAll(path), QByteArray("precious"));
        QCOMPARE(entriesOf(dir.path()), top);
        QCOMPARE(entriesOf(folder), beside);
    }

    // The report goes through the same rule, in UTF-8 whatever the names,
    // and a name that is neither .csv nor .json is refused before any file
    // is touched.
    void reportWrittenByItsSuffix_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("written");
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
        row.file = "caf\u00e9, \"1\".tif";
        row.unit = "\u00b5m";
        row.pixelWidth = 0.5;
        row.pixelHeight = 0.5;
        row.area = 0.25;
        std::string error;
        QCOMPARE(ClassReportWriter::write(pathOf(dir.filePath(name)), {row}, &error), written);
        if (!written) {
            QCOMPARE(error, std::string("a report is written as .csv or .json"));
            QCOMPARE(entriesOf(dir.path()), QStringList());
            return;
        }
        const QByteArray text = TestFiles::readAll(dir.filePath(name));
        const bool csv = name.endsWith(QLatin1String(".CSV"));
        QCOMPARE(text,
                 QByteArray::fromStdString(csv ? ClassReportWriter::csv({row})
                                               : ClassReportWriter::json({row})));
        QVERIFY(text.contains(csv ? QByteArray("\"caf\xc3\xa9, \"\"1\"\".tif\"")
                                  : QByteArray("\"caf\xc3\xa9, \\\"1\\\".tif\"")));
        QVERIFY(text.contains(csv ? QByteArray(",\xc2\xb5m,") : QByteArray("\"\xc2\xb5m\"")));
        QCOMPARE(entriesOf(dir.path()), QStringList{name});
    }
};

QTEST_GUILESS_MAIN(TestAtomicFileWriter)
#include "tst_atomicfilewriter.moc"
