#include "cli/SegmentCommand.h"
#include "imageio/ImageReadingLimit.h"
#include "imageio/LocalFileName.h"
#include "version/VarnixVersion.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <sys/resource.h>

int main(int argc, char* argv[])
{
    // A core application is enough for reading and writing images, and
    // keeps the tool free of any display.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnix-segment"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VARNIX_VERSION));
    ImageReadingLimit::install();
    // Each file of a batch run at once holds a descriptor per output until
    // it is placed (a result and a mask per class); the soft limit is
    // often a small part of what the system allows.
    struct rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    // A file that fails gets one line naming it and the reason; the image
    // plug-ins' own warnings would add lines that name neither.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio*=false"));
    // Not QCoreApplication::arguments(): it turns bytes that are not UTF-8
    // into U+FFFD, and such a name would name no file.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << LocalFileName::decode(QByteArray(argv[i]));
    return SegmentCommand::run(arguments, QStringLiteral(VARNIX_VERSION));
}
