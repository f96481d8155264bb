/*
 * Hand-built drag and drop events go to the main window, and the checks read back whether it
 * accepts them, which file it opens and what it reports. initTestCase() first puts an image, a
 * text file and a folder into m_dir; the tests turn those paths into URLs and wrap them with
 * urlData(). Most tests call the window's event handlers directly, while dropOnAPaneOpensTheFile()
 * goes through Qt's event delivery to check the routing as well. The tests build a new
 * WindowUnderTest for themselves, but the recent file list is one instance for the whole process,
 * so files opened earlier stay in it.
 */
#include "app/support/WindowFixtures.h"
#include "app/support/WindowTestMain.h"
#include "app/support/WindowUnderTest.h"
#include "widgets/QRecentFileList.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsView>
#include <QMimeData>
#include <QtTest>

namespace {

// The caller owns the result and must keep it alive as long as the event built from it, because
// Qt's drag and drop events store just the bare pointer.
std::unique_ptr<QMimeData> urlData(const QList<QUrl>& urls)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

// The folder the next "Open ..." dialog starts in.
QString nextOpenFolder(WindowUnderTest& window)
{
    // Triggering the action makes the window ask for a file, and the newest recorded call then
    // holds the folder it asked with. last() needs at least one recorded call.
    window.widget<QAction>("actionOpen")->trigger();
    return window.dialogs->calls.last().start;
}

} // namespace

// Input files dragged onto the main window and dropped there.
class TestVarnixDragDrop final : public QObject
{
    Q_OBJECT

private:
    // Deleted with its contents when the test object goes, so the paths below stay valid through
    // every test.
    QTemporaryDir m_dir;
    QString m_image;
    QString m_text;
    QString m_folder;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_image = m_dir.filePath("cells.tif");
        QVERIFY(WindowFixtures::write(WindowFixtures::twoRegionImage(16, 16), m_image));
        m_text = m_dir.filePath("notes.txt");
        QFile text(m_text);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("no image");
        text.close();
        m_folder = m_dir.filePath("folder");
        QVERIFY(QDir().mkpath(m_folder));
    }

    // The urls column holds keywords that dragEnter() turns into URLs of the prepared files; a
    // word it doesn't know, such as the web link, is parsed as a URL itself.
    void dragEnter_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<bool>("plainText");
        QTest::addColumn<bool>("taken");
        QTest::newRow("image file") << QStringList{"image"} << false << true;
        QTest::newRow("text file") << QStringList{"text"} << false << true;
        QTest::newRow("folder") << QStringList{"folder"} << false << false;
        QTest::newRow("missing file") << QStringList{"missing"} << false << false;
        QTest::newRow("web link") << QStringList{"http://example.com/cells.tif"} << false << false;
        QTest::newRow("plain text") << QStringList{} << true << false;
        QTest::newRow("file, then folder") << QStringList{"image", "folder"} << false << true;
        QTest::newRow("folder, then file") << QStringList{"folder", "image"} << false << false;
    }

    // Only the first URL counts; any existing regular file is taken.
    void dragEnter()
    {
        QFETCH(QStringList, urls);
        QFETCH(bool, plainText);
        QFETCH(bool, taken);
        QList<QUrl> list;
        for (const QString& url : urls) {
            if (url == "image")
                list << QUrl::fromLocalFile(m_image);
            else if (url == "text")
                list << QUrl::fromLocalFile(m_text);
            else if (url == "folder")
                list << QUrl::fromLocalFile(m_folder);
            else if (url == "missing")
                list << QUrl::fromLocalFile(m_dir.filePath("missing.tif"));
            else
                list << QUrl(url);
        }
        std::unique_ptr<QMimeData> data = urlData(list);
        // The text is the path of a real image, so the refusal expected here shows that a path
        // given as plain text doesn't count as a file.
        if (plainText)
            data->setText(m_image);

        WindowUnderTest window;
        QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        window.dragEnterEvent(&event);
        QCOMPARE(event.isAccepted(), taken);
    }

    // Dragging over without dropping moves the start folder of the dialogs;
    // a drag that names no local file leaves it.
    void dragMovesTheStartFolder_data()
    {
        // Both local rows expect the folder that holds the dragged item: cells.tif and folder lie
        // directly in m_dir. The web link row expects the home folder, which is where a new window
        // starts, even after the earlier rows moved the start folder of theirs.
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("folder");
        QTest::newRow("file") << QUrl::fromLocalFile(m_image) << m_dir.path();
        QTest::newRow("refused folder") << QUrl::fromLocalFile(m_folder) << m_dir.path();
        QTest::newRow("web link") << QUrl("http://example.com/cells.tif") << QDir::homePath();
    }

    void dragMovesTheStartFolder()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, folder);
        WindowUnderTest window;
        const std::unique_ptr<QMimeData> data = urlData({url});
        QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        window.dragEnterEvent(&event);
        QCOMPARE(nextOpenFolder(window), folder);
    }

    // A file dragged onto either image pane, its view or the viewport the
    // picture is drawn in, goes to the window as on the rest of the form:
    // no pane takes drops for itself, so the window is the drop target
    // found from each, and the events sent there reach it.
    void dropOnAPaneOpensTheFile_data()
    {
        // The viewport is a child widget of the graphics view and gets the mouse and drag events
        // over the picture, so both are tried as targets.
        QTest::addColumn<QString>("view");
        QTest::addColumn<bool>("viewport");
        QTest::newRow("original view") << "originalImageGView" << false;
        QTest::newRow("original viewport") << "originalImageGView" << true;
        QTest::newRow("segmented view") << "mountImageGView" << false;
        QTest::newRow("segmented viewport") << "mountImageGView" << true;
    }

    void dropOnAPaneOpensTheFile()
    {
        QFETCH(QString, view);
        QFETCH(bool, viewport);
        // A different file from the one opened first, so the title can match it only if the drop
        // replaced the earlier image.
        const QString second = m_dir.filePath("pane-drop.tif");
        QVERIFY(WindowFixtures::write(WindowFixtures::flatImage(8, 8, 3), second));
        WindowUnderTest window;
        QVERIFY(window.showExposed());
        // Panes with scenes: a scene is what took the drags before.
        window.open(m_image);
        auto* graphicsView = window.widget<QGraphicsView>(qPrintable(view));
        QWidget* target = viewport ? graphicsView->viewport() : graphicsView;
        // Climbs as Qt does when it looks for a drop target: from the viewport to the view, then
        // through its parents, stopping at the first widget that accepts drops or at the window. A
        // pane that accepted drops itself would end the walk early and fail the comparison.
        QWidget* taker = target;
        while (taker && !taker->acceptDrops() && !taker->isWindow())
            taker = taker->parentWidget();
        QCOMPARE(taker, static_cast<QWidget*>(&window));

        const std::unique_ptr<QMimeData> data = urlData({QUrl::fromLocalFile(second)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        // The enter event has to come first: Qt passes it up from the target until a widget
        // accepts it, and delivers the drop that follows to that widget.
        QCoreApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton,
                        Qt::NoModifier);
        QCoreApplication::sendEvent(taker, &drop);
        QCOMPARE(window.originalTitle(), second);
        QCOMPARE(window.statusText(), QStringLiteral("Input Image Loaded"));
    }

    void dropOpensTheFirstFile()
    {
        const QString second = m_dir.filePath("second.tif");
        QVERIFY(WindowFixtures::write(WindowFixtures::flatImage(8, 8, 3), second));
        WindowUnderTest window;
        const std::unique_ptr<QMimeData> data = urlData(
            {QUrl::fromLocalFile(m_image), QUrl::fromLocalFile(second)});
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton,
                         Qt::NoModifier);
        // Marked accepted beforehand, so the check after the call passes only if the handler
        // itself clears the flag.
        event.accept();
        window.dropEvent(&event);
        QVERIFY(!event.isAccepted());
        QCOMPARE(window.originalTitle(), m_image);
        QCOMPARE(window.statusText(), QStringLiteral("Input Image Loaded"));
        // The title alone would not show whether the second file was opened too; its absence from
        // the recent file list does.
        QVERIFY(QRecentFileList::instance()->contains(m_image));
        QVERIFY(!QRecentFileList::instance()->contains(second));
    }

    void droppedTextFileIsReported()
    {
        WindowUnderTest window;
        const std::unique_ptr<QMimeData> data = urlData({QUrl::fromLocalFile(m_text)});
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton,
                         Qt::NoModifier);
        window.dropEvent(&event);
        QVERIFY(!event.isAccepted());
        // dragEnter() takes this same file, since a drag isn't judged by content; the failure
        // comes up when the dropped file is loaded. The message gives the bare file name, not the
        // path.
        QCOMPARE(window.messageText(),
                 QStringLiteral("Error Loading Original Image: notes.txt: not "
                                "an image: the file holds text"));
        QVERIFY(!window.isWindowModified());
        QVERIFY(!QRecentFileList::instance()->contains(m_text));
    }
};

VARNIX_WINDOW_TEST_MAIN(TestVarnixDragDrop)
#include "tst_varnixdragdrop.moc"
