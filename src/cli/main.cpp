#include "AppVersion.h"
#include "ImageReadingLimit.h"
#include "SegmentCommand.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    // A core application is enough for reading and writing images, and
    // keeps the tool free of any display.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnix-segment"));
    QCoreApplication::setApplicationVersion(AppVersion::Complete);
    ImageReadingLimit::install();
    return SegmentCommand::run(QCoreApplication::arguments(), AppVersion::Complete);
}
