#include "app/support/WindowFixtures.h"
#include "app/support/WindowTestMain.h"
#include "app/support/WindowUnderTest.h"
#include "imageio/GrayImageConversion.h"
#include "support/ForkedChild.h"
#include "support/TestFiles.h"
#include "views/NorvImageGraphicsDelegate.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The image the window saves: before any run both panes show the input.
QImage shownImage(const WindowUnderTest& window)
{
    return window.segmentedPaneImage();
}

qint64 encodedSize(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "tif").write(image);
    return bytes.size();
}

ino_t inode(const QString& path)
{
    struct stat status
    { };
    return stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

} // namespace

// The window's Save where the write fails part of the way, where the folder
// cannot be written, and over the image that is open: the file that was
// there before stays whole, and the window says when the save failed.
class TestWindowSaving final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_input;
    QString m_earlier;
    QByteArray m_earlierBytes;

    QString path(const QString& name) const { return m_dir->filePath(name); }

    // The checks of a failed save, inside the child that made it fail.
    static QString failedSave(WindowUnderTest& window, const QString& target)
    {
        if (window.saveSegmentedImage() != -1)
            return QStringLiteral("the save reported success");
        const QString prefix = QStringLiteral("Error saving segmented image to %1: ")
                                   .arg(QDir::toNativeSeparators(target));
        if (!window.messageText().startsWith(prefix) || window.messageText() == prefix)
            return QStringLiteral("message \"%1\"").arg(window.messageText());
        if (!window.isWindowModified()
            || window.segmentedTitle() != QLatin1String("Unsaved Segmented Image"))
            return QStringLiteral("the window shows the image as saved");
        return QString();
    }

    void verifyEarlierFileIntact()
    {
        QCOMPARE(TestFiles::readAll(m_earlier), m_earlierBytes);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files),
                 (QStringList{QFileInfo(m_input).fileName(), QFileInfo(m_earlier).fileName()}));
    }

private slots:
    // Every test gets fresh files: the input, and a segmented image saved
    // earlier under the name the save will use.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_input = path("cells.tif");
        QVERIFY(WindowFixtures::write(WindowFixtures::noisyTwoRegionImage(96, 64), m_input));
        m_earlier = path("earlier segmented.tif");
        QVERIFY(WindowFixtures::write(WindowFixtures::twoRegionImage(96, 64, 0, 255), m_earlier));
        m_earlierBytes = TestFiles::readAll(m_earlier);
        QVERIFY(!m_earlierBytes.isEmpty());
    }

    // A file-size limit, in a child so that it does not reach this process,
    // cuts the write at the start, in the middle, or before its last byte.
    void writeCutShort_data()
    {
        QTest::addColumn<int>("numerator");
        QTest::addColumn<int>("denominator");
        QTest::addColumn<int>("bytesShort");
        QTest::newRow("at the start") << 0 << 1 << -256;
        QTest::newRow("in the middle") << 1 << 2 << 0;
        QTest::newRow("the last byte") << 1 << 1 << 1;
    }

    void writeCutShort()
    {
        QFETCH(int, numerator);
        QFETCH(int, denominator);
        QFETCH(int, bytesShort);
        WindowUnderTest window;
        window.open(m_input);
        const qint64 size = encodedSize(shownImage(window));
        const qint64 limit = size * numerator / denominator - bytesShort;
        QVERIFY(limit > 0 && limit < size);
        window.dialogs->pick(m_earlier);

        const QString problem = ForkedChild::check([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            if (!ForkedChild::limit(RLIMIT_FSIZE, quint64(limit)))
                return QStringLiteral("no file-size limit");
            return failedSave(window, m_earlier);
        });
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        verifyEarlierFileIntact();
    }

    // Root writes into any folder, so the save is made by a user without
    // root's rights; without root the folder's own permissions hold.
    void readOnlyFolder()
    {
        WindowUnderTest window;
        window.open(m_input);
        window.dialogs->pick(m_earlier);
        const QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
            | QFileDevice::ExeOther;
        QVERIFY(QFile::setPermissions(m_dir->path(), readable));

        const QString problem = ForkedChild::check([&] {
            if (!ForkedChild::dropRootPrivileges())
                return QStringLiteral("root's rights could not be dropped");
            return failedSave(window, m_earlier);
        });
        QVERIFY(QFile::setPermissions(m_dir->path(), readable | QFileDevice::WriteOwner));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        verifyEarlierFileIntact();
    }

    // The segmented image replaces the input file as a whole, by a new file
    // put in its place: a reader that had the file open goes on reading the
    // old image to its end, and the input pane keeps showing it.
    void overTheOpenInput()
    {
        WindowUnderTest window;
        QVERIFY(window.showExposed());
        window.open(m_input);
        window.setLoops(2, 2);
        QVERIFY(window.segmentAndWait());
        const QList<NorvImageGraphicsDelegate*> panes =
            window.findChildren<NorvImageGraphicsDelegate*>();
        QCOMPARE(panes.size(), 2);
        const QImage original = panes.first()->cachedImage();
        const QImage segmented = panes.last()->cachedImage();
        QVERIFY(WindowFixtures::grayBytes(original) != WindowFixtures::grayBytes(segmented));

        const QByteArray inputBytes = TestFiles::readAll(m_input);
        QFile earlierReader(m_input);
        QVERIFY(earlierReader.open(QIODevice::ReadOnly));
        const ino_t inputInode = inode(m_input);
        window.dialogs->pick(m_input);
        window.widget<QAction>("actionSave_As")->trigger();

        QVERIFY(!window.isWindowModified());
        QCOMPARE(window.segmentedTitle(), m_input);
        QCOMPARE(window.originalTitle(), m_input);
        QVERIFY(inode(m_input) != inputInode);
        QCOMPARE(earlierReader.readAll(), inputBytes);
        QCOMPARE(WindowFixtures::grayBytes(m_input), WindowFixtures::grayBytes(segmented));
        QCOMPARE(window.findChildren<NorvImageGraphicsDelegate*>(), panes);
        QCOMPARE(panes.first()->cachedImage().cacheKey(), original.cacheKey());
    }
};

VARNIX_WINDOW_TEST_MAIN(TestWindowSaving)
#include "tst_windowsaving.moc"
