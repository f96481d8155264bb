#include "app/Varnix.h"
#include "app/support/WindowTestMain.h"
#include "widgets/AboutBox.h"

#include <QtTest>

// The main window as the application builds it.
class TestVarnix final : public QObject
{
    Q_OBJECT

private slots:
    void freshWindow()
    {
        Varnix window;
        QCOMPARE(window.objectName(), QStringLiteral("Varnix"));
        QVERIFY(!window.isWindowModified());
        QVERIFY(window.acceptDrops());
        QVERIFY(window.statusBar()->currentMessage().isEmpty());
        for (const char* view : {"originalImageGView", "mountImageGView"}) {
            auto* graphicsView = window.findChild<QGraphicsView*>(QString::fromLatin1(view));
            QVERIFY(graphicsView);
            QVERIFY2(!graphicsView->scene(), view);
        }
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("originalImageTitle"))->text(),
                 QStringLiteral("Original Image"));
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("mountImageTitle"))->text(),
                 QStringLiteral("Segmented Image"));
        QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("m_SegmentBtn"))->text(),
                 QStringLiteral("Segment"));
    }

    // The "[*]" placeholder shows the marker only while the window is
    // modified; the platform title is what a user sees.
    void modifiedMarker()
    {
        Varnix window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowHandle()->title(), QStringLiteral("ZoZer"));
        window.setWindowModified(true);
        QCOMPARE(window.windowHandle()->title(), QStringLiteral("ZoZer*"));
        window.setWindowModified(false);
        QCOMPARE(window.windowHandle()->title(), QStringLiteral("ZoZer"));
    }

    // " ? " opens the about box on top of the window, application-modal,
    // named after the application; Enter closes it.
    void aboutButtonOpensModalBox()
    {
        Varnix window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QString title, name, version;
        QWidget* parent = nullptr;
        Qt::WindowModality modality = Qt::NonModal;
        QTimer::singleShot(0, &window, [&] {
            auto* box = qobject_cast<AboutBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            title = box->windowTitle();
            name = box->findChild<QLabel*>(QStringLiteral("appName"))->text();
            version = box->findChild<QLabel*>(QStringLiteral("appVersion"))->text();
            parent = box->parentWidget();
            modality = box->windowModality();
            QTest::keyClick(box, Qt::Key_Return);
        });
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("aboutBtn")),
                          Qt::LeftButton);

        QCOMPARE(title, QStringLiteral("About Varnix"));
        QCOMPARE(name, QStringLiteral("Varnix"));
        QCOMPARE(version, QStringLiteral("Version 2010.02.11"));
        QCOMPARE(parent, &window);
        QCOMPARE(modality, Qt::ApplicationModal);
        // Built and destroyed within the click.
        QVERIFY(!window.findChild<AboutBox*>());
        QVERIFY(!QApplication::activeModalWidget());
    }

    void taskReportsReachTheWindow()
    {
        Varnix window;
        QVERIFY(QMetaObject::invokeMethod(&window, "receiveTaskMessage",
                                          Q_ARG(QString, QStringLiteral("Starting Segmentation"))));
        QVERIFY(QMetaObject::invokeMethod(&window, "receiveTaskProgress", Q_ARG(int, 40)));
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Starting Segmentation"));
        QCOMPARE(window.findChild<QProgressBar*>(QStringLiteral("progressBar"))->value(), 40);
    }

    // The window asked to be smaller than its form needs, as a window
    // manager that ignores the minimum size does, or none at all: the form
    // keeps every text whole and is cut off at the window's edge instead.
    void formStaysWholeInATooSmallWindow()
    {
        Varnix window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.windowHandle()->resize(300, 200);
        QTRY_COMPARE(window.size(), QSize(300, 200));
        QCoreApplication::processEvents();

        QWidget* form = window.centralWidget();
        QCOMPARE(form->size(), form->minimumSize());
        QVERIFY(form->minimumWidth() > 300);
        const QList<QWidget*> controls = form->findChildren<QWidget*>();
        int checked = 0;
        for (QWidget* control : controls) {
            if (!qobject_cast<QLabel*>(control) && !qobject_cast<QAbstractButton*>(control)
                && !qobject_cast<QComboBox*>(control))
                continue;
            QVERIFY2(control->width() >= control->sizeHint().width(),
                     qPrintable(QStringLiteral("%1 is %2 wide of %3")
                                    .arg(control->objectName())
                                    .arg(control->width())
                                    .arg(control->sizeHint().width())));
            ++checked;
        }
        // At least the form's eight labels, nine buttons and the mode list.
        QVERIFY(checked >= 18);
    }

    void exitClosesTheWindow()
    {
        Varnix window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.findChild<QAction*>(QStringLiteral("actionExit"))->trigger();
        QVERIFY(!window.isVisible());
    }
};

// The window reads and writes the settings store: a temporary one.
VARNIX_WINDOW_TEST_MAIN(TestVarnix)
#include "tst_varnix.moc"
