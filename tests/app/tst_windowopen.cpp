#include "app/support/WindowFixtures.h"
#include "app/support/WindowTestMain.h"
#include "app/support/WindowUnderTest.h"
#include "imageio/GrayImageConversion.h"
#include "support/ForkedChild.h"
#include "support/InputFixtures.h"
#include "views/NorvImageGraphicsDelegate.h"

#include <QGraphicsScene>
#include <QtTest>

#include <sys/resource.h>

namespace {

// What of the open document can be seen from outside the window.
struct Document
{
    QString originalTitle;
    QString segmentedTitle;
    bool modified = false;
    QGraphicsScene* originalScene = nullptr;
    QGraphicsScene* segmentedScene = nullptr;
    QList<NorvImageGraphicsDelegate*> delegates;
    QList<qint64> imageKeys;

    static Document of(const WindowUnderTest& window)
    {
        Document document{window.originalTitle(),
                          window.segmentedTitle(),
                          window.isWindowModified(),
                          window.originalView()->scene(),
                          window.segmentedView()->scene(),
                          {},
                          {}};
        document.delegates = window.findChildren<NorvImageGraphicsDelegate*>();
        for (const NorvImageGraphicsDelegate* delegate : document.delegates)
            document.imageKeys.append(delegate->cachedImage().cacheKey());
        return document;
    }

    bool operator==(const Document& other) const
    {
        return originalTitle == other.originalTitle && segmentedTitle == other.segmentedTitle
            && modified == other.modified && originalScene == other.originalScene
            && segmentedScene == other.segmentedScene && delegates == other.delegates
            && imageKeys == other.imageKeys;
    }
};

QByteArray grayBytes(const QImage& image)
{
    const QSharedPointer<NorvImage> gray = GrayImageConversion::toNorvImage(image);
    return gray ? QByteArray(reinterpret_cast<const char*>(gray->getImageBuffer()),
                             qsizetype(gray->getTotalPixels()))
                : QByteArray();
}

} // namespace

// The window's open routine against every fixture: a file that opens shows
// its first page in both panes with the expected pixels; any other gives a
// message naming the file and the reason and leaves the document that was
// open exactly as it was.
class TestWindowOpen final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_previousInput;
    QString m_previousSegmented;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // An input image with a saved segmented image, unmodified.
    void openPreviousDocument(WindowUnderTest& window)
    {
        window.open(m_previousInput);
        window.dialogs->pick(m_previousSegmented);
        QCOMPARE(window.saveSegmentedImage(), 0);
        window.open(m_previousInput);
        QCOMPARE(window.segmentedTitle(), m_previousSegmented);
        QVERIFY(!window.isWindowModified());
    }

    // The checks of a refused file, inside the child that opened it.
    QString keptDocument(WindowUnderTest& window, const Document& before, const QString& file,
                         const QString& reason)
    {
        const QString prefix = QStringLiteral("Error Loading Original Image: %1: ").arg(file);
        const QString message = window.messageText();
        if (!message.startsWith(prefix) || !message.contains(reason))
            return QStringLiteral("message \"%1\"").arg(message);
        if (!(Document::of(window) == before))
            return QStringLiteral("the document changed");
        // Both paths are the earlier ones: Save writes the segmented image
        // without asking, and opening a segmented image keeps the input.
        const qsizetype dialogs = window.dialogs->calls.size();
        window.saveSegmentedImage();
        if (window.dialogs->calls.size() != dialogs)
            return QStringLiteral("the segmented image lost its file");
        if (window.segmentedTitle() != m_previousSegmented
            && !window.statusText().contains(m_previousSegmented))
            return QStringLiteral("saved elsewhere: \"%1\"").arg(window.statusText());
        window._openSegmentedImage(m_previousSegmented);
        if (window.statusText() != QLatin1String("Input Image Loaded")
            || window.originalTitle() != m_previousInput)
            return QStringLiteral("reopened as \"%1\": %2")
                .arg(window.originalTitle(), window.statusText());
        return QString();
    }

    QString opened(WindowUnderTest& window, const QString& file, const QByteArray& gray)
    {
        // The 16-bit fixtures hold the reference bytes times 257, which the
        // auto range maps back onto the reference bytes.
        const QString loaded = file.startsWith(QLatin1String("gray16"))
            ? QStringLiteral("16-bit, range 257..65535 mapped to 0..255")
            : QStringLiteral("Input Image Loaded");
        if (window.statusText() != loaded)
            return QStringLiteral("status \"%1\"").arg(window.statusText());
        if (window.originalTitle() != path(file)
            || window.segmentedTitle() != QLatin1String("Unsaved Segmented Image"))
            return QStringLiteral("titles \"%1\", \"%2\"")
                .arg(window.originalTitle(), window.segmentedTitle());
        // Before any run both panes show the input image.
        const QList<NorvImageGraphicsDelegate*> delegates =
            window.findChildren<NorvImageGraphicsDelegate*>();
        if (delegates.size() != 2)
            return QStringLiteral("%1 panes").arg(delegates.size());
        for (const NorvImageGraphicsDelegate* delegate : delegates) {
            if (grayBytes(delegate->cachedImage()) != gray)
                return QStringLiteral("other pixels than expected");
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(InputFixtures::writeAll(m_dir.path()));
        m_previousInput = path("previous input.tif");
        m_previousSegmented = path("previous segmented.tif");
        QVERIFY(WindowFixtures::write(WindowFixtures::twoRegionImage(30, 20), m_previousInput));
    }

    void openFixture_data() { InputFixtures::addRows(); }

    // Each open runs in a child of its own below an address-space limit
    // that sets the size budget the rows assume, with a time limit against
    // a hang; the file without permissions is opened without root's rights.
    void openFixture()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        QFETCH(QByteArray, gray);
        QFETCH(bool, unprivileged);
        WindowUnderTest window;
        const bool refused = !reason.isEmpty();
        if (refused)
            openPreviousDocument(window);
        const Document before = Document::of(window);

        const QString problem = ForkedChild::check(
            [&]() -> QString {
                if (!ForkedChild::limit(RLIMIT_AS,
                                        ForkedChild::addressSpaceSize()
                                            + InputFixtures::addressSpaceRoom()))
                    return QStringLiteral("no address-space limit");
                if (unprivileged && !ForkedChild::dropRootPrivileges())
                    return QStringLiteral("root's rights could not be dropped");
                window.open(path(file));
                return refused ? keptDocument(window, before, file, reason)
                               : opened(window, file, gray);
            },
            30);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // A segmented image is read the same way, and refused the same way.
    void refusedSegmentedImageKeepsTheDocument()
    {
        WindowUnderTest window;
        openPreviousDocument(window);
        const Document before = Document::of(window);
        window._openSegmentedImage(path("float32.tif"));
        QCOMPARE(window.messageText(),
                 QStringLiteral("Error Loading Original Image: float32.tif: unsupported TIFF "
                                "sample format: 32-bit floating point"));
        QVERIFY(Document::of(window) == before);
        const qsizetype dialogs = window.dialogs->calls.size();
        QCOMPARE(window.saveSegmentedImage(), 0);
        QCOMPARE(window.dialogs->calls.size(), dialogs);
        QCOMPARE(window.segmentedTitle(), m_previousSegmented);
    }
};

VARNIX_WINDOW_TEST_MAIN(TestWindowOpen)
#include "tst_windowopen.moc"
