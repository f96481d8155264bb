#include "cli/SegmentCommand.h"
#include "imageio/ImageReadingLimit.h"
#include "imageio/LocalFileName.h"
#include "version/VarnixVersion.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <sys/resource.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char* argv[])
{
#if defined(__GLIBC__)
    // The buffers of a run (an image, its labels and counts, the encoded
    // result) come from the heap and stay there when freed, so that the
    // result's encoding and the next page or file reuse pages the process
    // already has: each new page costs a fault that a serial step of the
    // run would pay. Beyond 32 MiB the C library maps every buffer apart.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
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
