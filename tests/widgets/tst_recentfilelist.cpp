/*
 * Exercises a recent-file list that keeps paths in the order they were added and announces each
 * new entry by signal. Entries are matched by exact text, and a path must exist to get in.
 * initTestCase() therefore creates real files and a folder, whose short names pathOf() turns into
 * full paths. Apart from the shared instance, slots work on lists of their own, so no entries
 * carry over; storing and loading go through INI files in the same temporary folder.
 */
#include "widgets/QRecentFileList.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestRecentFileList final : public QObject
{
    Q_OBJECT

private:
    // Names below the fixture folder; an empty name stays an empty path.
    QString pathOf(const QString& name) const
    {
        // For an empty name filePath() would lead to the fixture folder itself, which exists and
        // would be added, so the empty-path row would no longer test an empty path.
        return name.isEmpty() ? QString() : m_dir.filePath(name);
    }

    QStringList pathsOf(const QStringList& names) const
    {
        QStringList paths;
        for (const QString& name : names)
            paths.append(pathOf(name));
        return paths;
    }

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // Sends QStandardPaths lookups to test locations, and comes first so that no list is made
        // before it.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        // Where the file system ignores letter case, A.tif and a.tif are one file and the later
        // open just rewrites it. The tests still hold, since the list compares text.
        for (const char* name : {"A.tif", "B.tif", "a.tif", "notes.txt"}) {
            QFile file(m_dir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder")));
    }

    void instanceIsOneListThatStartsEmpty()
    {
        QRecentFileList* list = QRecentFileList::instance();
        QVERIFY(list);
        QCOMPARE(QRecentFileList::instance(), list);
        QCOMPARE(list->parent(), nullptr);
        QVERIFY(list->fileList().isEmpty());
    }

    void addFile_data()
    {
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("expected");

        // The second A.tif neither moves its entry to the end nor is announced.
        QTest::newRow("A, B, A keeps A before B")
            << QStringList{"A.tif", "B.tif", "A.tif"} << QStringList{"A.tif", "B.tif"};
        QTest::newRow("letter case makes two entries")
            << QStringList{"A.tif", "a.tif", "A.tif"} << QStringList{"A.tif", "a.tif"};
        QTest::newRow("missing path adds nothing")
            << QStringList{"missing.tif", "B.tif", "missing.tif"} << QStringList{"B.tif"};
        QTest::newRow("empty path adds nothing") << QStringList{""} << QStringList{};
        QTest::newRow("existing file that is no image is added")
            << QStringList{"notes.txt"} << QStringList{"notes.txt"};
        QTest::newRow("folder is added") << QStringList{"folder"} << QStringList{"folder"};
    }

    void addFile()
    {
        QFETCH(QStringList, added);
        QFETCH(QStringList, expected);

        QRecentFileList list;
        QSignalSpy changed(&list, &QRecentFileList::fileListChanged);
        for (const QString& name : added)
            list.addFile(pathOf(name));

        QCOMPARE(list.fileList(), pathsOf(expected));
        QStringList announced;
        for (const QList<QVariant>& arguments : changed)
            announced.append(arguments.at(0).toString());
        // Only a path that enters the list is announced, once and in order, so the signals must
        // spell out the list itself: adding A, B, A announces A, B.
        QCOMPARE(announced, pathsOf(expected));

        for (const QString& name : added)
            QCOMPARE(list.contains(pathOf(name)), expected.contains(name));
        // B.tif is in some of these lists, so this also checks that contains() minds letter case.
        QVERIFY(!list.contains(pathOf("b.tif")));
    }

    void removeFileIsSilentAndAddingAgainAppends()
    {
        QRecentFileList list;
        list.addFile(pathOf("A.tif"));
        list.addFile(pathOf("B.tif"));
        list.addFile(pathOf("notes.txt"));

        QSignalSpy changed(&list, &QRecentFileList::fileListChanged);
        // Differs from B.tif in case only, so it matches no entry, and B.tif is left for the next
        // call to remove.
        list.removeFile(pathOf("b.tif"));
        list.removeFile(pathOf("B.tif"));
        QCOMPARE(list.fileList(), pathsOf({"A.tif", "notes.txt"}));
        QCOMPARE(changed.count(), 0);

        // The former middle place is not kept: A, notes becomes A, notes, B, with a signal as for
        // a new path.
        list.addFile(pathOf("B.tif"));
        QCOMPARE(list.fileList(), pathsOf({"A.tif", "notes.txt", "B.tif"}));
        QCOMPARE(changed.count(), 1);
    }

    void shortNames_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("parentAndFileName");
        QTest::addColumn<QString>("strippedName");

        // The inputs use '/', while the expected parent and name are joined by the platform's
        // separator.
        const QString sep = QDir::separator();
        QTest::newRow("absolute") << "/data/images/cells.tif"
                                  << "images" + sep + "cells.tif"
                                  << "cells.tif";
        // The parent of a file in the root has an empty name, which leaves just the separator in
        // front.
        QTest::newRow("under the root") << "/cells.tif" << sep + "cells.tif"
                                        << "cells.tif";
        QTest::newRow("bare name") << "cells.tif"
                                   << "." + sep + "cells.tif"
                                   << "cells.tif";
        QTest::newRow("relative") << "data/images/cells.tif"
                                  << "images" + sep + "cells.tif"
                                  << "cells.tif";
    }

    void shortNames()
    {
        QFETCH(QString, file);
        QFETCH(QString, parentAndFileName);
        QFETCH(QString, strippedName);
        QCOMPARE(QRecentFileList::parentAndFileName(file), parentAndFileName);
        QCOMPARE(QRecentFileList::strippedName(file), strippedName);
    }

    void writeThenReadGivesTheSameList()
    {
        const QString store = m_dir.filePath(QStringLiteral("recent.ini"));
        // Not in alphabetical order, so sorting on the way out or in would show.
        const QStringList files = pathsOf({"B.tif", "A.tif", "folder", "a.tif"});
        {
            QRecentFileList written;
            for (const QString& file : files)
                written.addFile(file);
            QSettings settings(store, QSettings::IniFormat);
            written.writeList(settings);
            // writeList() must close the group it opens, or later keys written through the same
            // object would land inside it.
            QCOMPARE(settings.group(), QString());
        }

        QSettings settings(store, QSettings::IniFormat);
        // Pins the key as stored; under another key, lists saved earlier would no longer be found.
        QCOMPARE(settings.value(QStringLiteral("RecentFiles/recentFileList")).toStringList(),
                 files);
        QRecentFileList read;
        QSignalSpy changed(&read, &QRecentFileList::fileListChanged);
        read.readList(settings);
        QCOMPARE(read.fileList(), files);
        // Loading is silent, so a listener that shows the list has to ask for fileList() after
        // readList().
        QCOMPARE(changed.count(), 0);
        QCOMPARE(settings.group(), QString());
    }

    void readWithoutTheKeyEmptiesTheList()
    {
        QRecentFileList list;
        // Gives readList() something to clear: it has to replace the contents even when nothing is
        // stored.
        list.addFile(pathOf("A.tif"));
        QSettings settings(m_dir.filePath(QStringLiteral("empty.ini")), QSettings::IniFormat);
        list.readList(settings);
        QVERIFY(list.fileList().isEmpty());
    }
};

// Starts a QCoreApplication, which is enough because no widget is created, so the test needs no
// display.
QTEST_GUILESS_MAIN(TestRecentFileList)
#include "tst_recentfilelist.moc"
