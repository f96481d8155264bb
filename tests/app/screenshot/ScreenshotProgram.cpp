/*
 * Sets up the test environment and the application, then has draw make the pixmap and saves it,
 * turning each outcome into an exit code.
 */
#include "app/screenshot/ScreenshotProgram.h"

#include "app/support/WindowTestMain.h"

#include <QTemporaryDir>

#include <cstdio>

namespace ScreenshotProgram {

int run(int argc, char** argv, const Draw& draw)
{
    WindowTestEnvironment environment;
    QApplication application(argc, argv);
    WindowTestEnvironment::registerApplication();
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    // Must outlive draw, which keeps its files there; the destructor removes them.
    const QTemporaryDir dir;
    const QPixmap picture = draw(dir.path());
    if (picture.isNull())
        return 1;
    if (!picture.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

} // namespace ScreenshotProgram
