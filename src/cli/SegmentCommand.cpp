#include "SegmentCommand.h"

#include "AtomicImageWriter.h"
#include "ConsoleProgress.h"
#include "GrayImageConversion.h"
#include "SegmentCommandLine.h"
#include "SegmentationKernel.h"

#include <QImageReader>

#include <cstdio>

namespace {

const char* const ProgramName = "varnix-segment";

void printTo(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

int fail(const QString& file, const QString& reason)
{
    printTo(stderr, QStringLiteral("%1: %2: %3\n").arg(QLatin1String(ProgramName), file, reason));
    return SegmentCommand::Failure;
}

// Loads path the way the window opens an image: read, gray ramp, gray
// conversion. Null with reason set on failure.
QSharedPointer<NorvImage> loadGray(const QString& path, QString* reason)
{
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        *reason = QStringLiteral("cannot read image: %1").arg(reader.errorString());
        return {};
    }
    QSharedPointer<NorvImage> gray = GrayImageConversion::fromLoadedImage(image);
    if (!gray)
        *reason = QStringLiteral("not enough memory to convert the image");
    return gray;
}

QSharedPointer<NorvImage> copyOf(const NorvImage& image)
{
    QSharedPointer<NorvImage> copy(new NorvImage);
    copy->initializeImageWithSourceData(image.getImagePixelWidth(), image.getImagePixelHeight(),
                                        image.getImageBuffer());
    return copy;
}

QString sizeText(const NorvImage& image)
{
    return QStringLiteral("%1 x %2").arg(image.getImagePixelWidth()).arg(image.getImagePixelHeight());
}

int segment(const SegmentCommandLine& commandLine)
{
    QString reason;
    const QSharedPointer<NorvImage> input = loadGray(commandLine.inputPath(), &reason);
    if (!input)
        return fail(commandLine.inputPath(), reason);

    QSharedPointer<NorvImage> output;
    const QString labelsPath = commandLine.initialLabelsPath();
    if (labelsPath.isEmpty()) {
        output = copyOf(*input);
    } else {
        output = loadGray(labelsPath, &reason);
        if (!output)
            return fail(labelsPath, reason);
        if (output->getImagePixelWidth() != input->getImagePixelWidth()
            || output->getImagePixelHeight() != input->getImagePixelHeight())
            return fail(labelsPath, QStringLiteral("the image is %1 pixels, the input %2")
                                        .arg(sizeText(*output), sizeText(*input)));
    }

    ConsoleProgress progress(stderr, !commandLine.quiet());
    SegmentationCallbacks callbacks;
    callbacks.progress = [&progress](const SweepProgress& sweep) { progress.report(sweep.percent); };
    progress.report(0);
    const SegmentationOutcome outcome = SegmentationKernel::segment(
        input->getImageBuffer(), output->getImageBuffer(), input->getImagePixelWidth(),
        input->getImagePixelHeight(), commandLine.parameters(), callbacks);
    progress.finish();
    if (!outcome.finished())
        return fail(commandLine.inputPath(), QString::fromStdString(outcome.message));

    const QImage segmented = GrayImageConversion::toDisplayImage(*output);
    if (segmented.isNull())
        return fail(commandLine.outputPath(),
                    QStringLiteral("not enough memory to convert the segmented image"));
    const AtomicImageWriter::Result written =
        AtomicImageWriter::write(segmented, commandLine.outputPath());
    if (!written.ok)
        return fail(commandLine.outputPath(),
                    QStringLiteral("cannot write image: %1").arg(written.errorText));
    return SegmentCommand::Success;
}

} // namespace

int SegmentCommand::run(const QStringList& arguments, const QString& version)
{
    const SegmentCommandLine commandLine(arguments);
    switch (commandLine.action()) {
    case SegmentCommandLine::Action::ShowHelp:
        printTo(stdout, commandLine.helpText());
        return Success;
    case SegmentCommandLine::Action::ShowVersion:
        printTo(stdout, QStringLiteral("%1 %2\n").arg(QLatin1String(ProgramName), version));
        return Success;
    case SegmentCommandLine::Action::UsageError:
        printTo(stderr, QStringLiteral("%1: %2\n\n%3")
                            .arg(QLatin1String(ProgramName), commandLine.errorText(),
                                 commandLine.helpText()));
        return UsageError;
    case SegmentCommandLine::Action::Run:
        break;
    }
    return segment(commandLine);
}
