// Bytes of any kind go the way of a file opened in the window: OpenedImage
// judges them (format, size budget, TIFF pages), decodes the first page and
// maps it under the window's first range mode, the window's gray copy of
// what it shows follows, and a short segmentation runs on them. A crash, a
// sanitizer report, a refusal without a reason or a result that is not a
// two-class image stops the fuzzer.
#include "engine/ZoZerTask.h"
#include "image/NorvImage.h"
#include "imageio/ImageSizeBudget.h"
#include "imageio/OpenedImage.h"
#include "imageio/TiffDirectoryReader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The same rule as the window's, with room for images of a few hundred
// thousand pixels only, so that every input is judged and segmented in
// milliseconds.
const ImageSizeBudget& fuzzBudget()
{
    static const ImageSizeBudget budget(1ull << 20);
    return budget;
}

// What the image readers say about broken files is of no interest here,
// and printing it would slow the fuzzer down.
void dropMessage(QtMsgType, const QMessageLogContext&, const QString&)
{
}

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The application object gives Qt its plug-in paths (the TIFF reader is
    // a plug-in); it lives as long as the process.
    static int argc = 1;
    static char name[] = "varnix-fuzz-open";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    TiffDirectoryReader::silenceLibtiff();
    qInstallMessageHandler(dropMessage);
    QImageReader::setAllocationLimit(fuzzBudget().megabytes());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                                     qsizetype(size));
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);

    const OpenedImage opened = OpenedImage::openInput(&device, QStringLiteral("input"),
                                                      RangeMapping::Mode(), fuzzBudget());
    if (!opened.isOpen()) {
        require(!opened.reason().isEmpty());
        return 0;
    }
    // The input image and the separate gray copy that seeds the run.
    const QSharedPointer<NorvImage> input = opened.gray();
    const QSharedPointer<NorvImage> segmented = opened.grayCopy();
    require(!segmented.isNull());
    require(input->getImagePixelWidth() == opened.shown().width()
            && input->getImagePixelHeight() == opened.shown().height());
    // What the window shows of the input is what it segments.
    require(std::memcmp(input->getImageBuffer(), segmented->getImageBuffer(),
                        std::size_t(input->getTotalPixels()))
            == 0);

    ZoZerTask task;
    task.setInputImage(input);
    task.setOutputImage(segmented);
    task.setEmIterations(1);
    task.setMpmIterations(1);
    task.setNumberOfClasses(2);
    task.setThreads(1);
    bool failed = false;
    QObject::connect(&task, &ZoZerTask::sendTaskFailed, [&failed] { failed = true; });
    task.run();
    require(!failed);

    const unsigned char* labels = segmented->getImageBuffer();
    for (std::size_t i = 0; i < std::size_t(segmented->getTotalPixels()); ++i)
        require(labels[i] == 0 || labels[i] == 255);
    return 0;
}
