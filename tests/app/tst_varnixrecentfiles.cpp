/*
 * Files are opened through a window, and the actions of its "Recent Files" submenu are then
 * compared with the paths that were opened. The list behind the menu is a single instance that
 * outlasts each window, so entries pile up from test to test. That is why the check for an empty
 * menu has to run first and the later tests count from an earlier snapshot or from the end of the
 * menu.
 */
#include "app/support/WindowFixtures.h"
#include "app/support/WindowTestMain.h"
#include "app/support/WindowUnderTest.h"
#include "widgets/QRecentFileList.h"

#include <QAction>
#include <QMenu>
#include <QtTest>

namespace {

QMenu* recentMenu(const WindowUnderTest& window)
{
    return window.widget<QMenu>("menu_RecentFiles");
}

QStringList entryTexts(const WindowUnderTest& window)
{
    QStringList texts;
    for (QAction* action : recentMenu(window)->actions())
        texts << action->text();
    return texts;
}

// The full path is kept in the action's data, because the text shows just the last folder and the
// file name, as in "images/cells.tif".
QStringList entryPaths(const WindowUnderTest& window)
{
    QStringList paths;
    for (QAction* action : recentMenu(window)->actions())
        paths << action->data().toString();
    return paths;
}

} // namespace

// The "Recent Files" submenu of the main window, built from the
// application's recent file list.
class TestVarnixRecentFiles final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // An image file at name below the temporary folder.
    QString image(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        // An existing file is left as it is. Where file names ignore case, asking for Cells.tif
        // finds cells.tif and writes nothing.
        if (!QFileInfo::exists(path))
            WindowFixtures::write(WindowFixtures::twoRegionImage(16, 16), path);
        return path;
    }

private slots:
    // Nothing has been opened yet in this process.
    void submenuStartsEmpty()
    {
        WindowUnderTest window;
        QVERIFY(recentMenu(window)->actions().isEmpty());
    }

    // Oldest first, each path once, only files that opened; every window
    // follows the list.
    void entriesFollowTheOpens()
    {
        // Taken before anything is opened here, so the expected list holds whatever other tests
        // have added.
        const QStringList earlier = QRecentFileList::instance()->fileList();
        const QString a = image("images/cells.tif");
        const QString b = image("other/B.tif");
        const QString upperA = image("images/Cells.tif");
        QFile notes(m_dir.filePath("notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.close();

        WindowUnderTest window;
        // Opening the first path again neither repeats nor moves its entry, and a path that
        // differs only in case counts as another file. The missing file and the empty notes.txt
        // fail to open and so get no entry.
        for (const QString& path :
             {a, b, a, upperA, m_dir.filePath("missing.tif"), notes.fileName()})
            window.open(path);
        const QStringList expected = earlier + QStringList{a, b, upperA};
        QCOMPARE(entryPaths(window), expected);
        QCOMPARE(entryTexts(window).mid(earlier.size()),
                 (QStringList{"images/cells.tif", "other/B.tif", "images/Cells.tif"}));
        for (QAction* action : recentMenu(window)->actions())
            QVERIFY(action->isVisible());

        // Created after the opens, so it has to build its menu from the list instead of following
        // changes.
        WindowUnderTest later;
        QCOMPARE(entryPaths(later), expected);
    }

    // Two entries with the same text each open their own file.
    void entryOpensItsStoredPath()
    {
        const QString first = image("one/images/same.tif");
        const QString second = image("two/images/same.tif");
        WindowUnderTest window;
        window.open(first);
        window.open(second);
        const QList<QAction*> entries = recentMenu(window)->actions();
        // The two files opened last are the final two entries. The copied list holds plain
        // pointers, so the second trigger relies on the first one leaving these actions alive.
        QAction* firstEntry = entries.at(entries.size() - 2);
        QCOMPARE(firstEntry->text(), entries.last()->text());

        firstEntry->trigger();
        QCOMPARE(window.originalTitle(), first);
        QCOMPARE(window.statusText(), QStringLiteral("Input Image Loaded"));
        entries.last()->trigger();
        QCOMPARE(window.originalTitle(), second);
    }

    // A file deleted since it was listed keeps its entry and is reported.
    void entryOfAVanishedFileIsReported()
    {
        const QString path = image("gone/gone.tif");
        WindowUnderTest window;
        window.open(path);
        // Removed only after a successful open, since a file that never opened would have no entry
        // to trigger.
        QVERIFY(QFile::remove(path));
        recentMenu(window)->actions().last()->trigger();
        QCOMPARE(window.messageText(),
                 QStringLiteral("Error Loading Original Image: gone.tif: cannot be opened: No such "
                                "file or directory"));
        QCOMPARE(entryPaths(window).last(), path);
    }
};

VARNIX_WINDOW_TEST_MAIN(TestVarnixRecentFiles)
#include "tst_varnixrecentfiles.moc"
