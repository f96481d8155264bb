// Preloaded (LD_PRELOAD) into the application by the start-up tests, so that
// the unmodified executable ends by itself once its event loop runs.
//
// When the application object is created, a zero-timer is queued; it fires
// from inside exec(), after start-up has shown the window. It reports the
// visible top-level windows on standard error, and for a main window its
// status-bar message, the message its message area shows (empty while it is
// hidden) and the title of its original image, then either
// closes all windows (the application quits on the last one, exit code 0)
// or, when VARNIX_PROBE_EXIT_CODE is set, ends the event loop with that code.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

void reportAndQuit()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible())
            continue;
        std::fprintf(stderr, "probe: shown %s \"%s\"\n", widget->metaObject()->className(),
                     qPrintable(widget->windowTitle()));
        const QMainWindow* window = qobject_cast<QMainWindow*>(widget);
        if (!window)
            continue;
        std::fprintf(stderr, "probe: status %s\n",
                     qPrintable(window->statusBar()->currentMessage()));
        const QWidget* area = window->findChild<QWidget*>(QStringLiteral("messageArea"));
        const QLabel* message = window->findChild<QLabel*>(QStringLiteral("messageText"));
        std::fprintf(stderr, "probe: message %s\n",
                     qPrintable(area && message && !area->isHidden() ? message->text()
                                                                     : QString()));
        if (const QLabel* title = window->findChild<QLabel*>(QStringLiteral("originalImageTitle")))
            std::fprintf(stderr, "probe: original-title %s\n", qPrintable(title->text()));
    }
    std::fflush(stderr);
    bool ok = false;
    const int code = qEnvironmentVariableIntValue("VARNIX_PROBE_EXIT_CODE", &ok);
    if (ok)
        QCoreApplication::exit(code);
    else
        QApplication::closeAllWindows();
}

void scheduleQuit()
{
    QTimer::singleShot(0, &reportAndQuit);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(scheduleQuit)
