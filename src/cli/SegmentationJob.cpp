#include "cli/SegmentationJob.h"

#include "cli/JobMemoryPool.h"
#include "imageio/AtomicImageWriter.h"
#include "imageio/GrayImageConversion.h"
#include "imageio/ImageFileReader.h"
#include "imageio/InputImageReader.h"
#include "imageio/TiffStackWriter.h"
#include "kernel/SegmentationKernel.h"
#include "report/ClassCensus.h"

#include <QFileInfo>
#include <QImageWriter>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

QString sizeText(qint64 width, qint64 height)
{
    return QStringLiteral("%1 x %2").arg(width).arg(height);
}

QString suffixOf(const QString& fileName)
{
    return QFileInfo(fileName).suffix().toLower();
}

QSharedPointer<NorvImage> copyOf(const NorvImage& image)
{
    QSharedPointer<NorvImage> copy(new NorvImage);
    if (copy->initializeImageWithSourceData(image.getImagePixelWidth(), image.getImagePixelHeight(),
                                            image.getImageBuffer())
        < 0)
        return {};
    return copy;
}

// One run of a job: the files it reads and writes, and how far it got.
// Each step returns false after recording the file at fault and why.
class JobRun final
{
public:
    JobRun(const QString& input, const QString& output, const SegmentationJob::Settings& settings)
        : m_Input(input),
          m_Output(output),
          m_Settings(settings),
          m_Reader(input, settings.range, settings.budget)
    {
    }

    bool open();
    bool segment(qsizetype position, const SegmentationJob::ProgressReport& progress);
    bool write();

    qsizetype pageCount() const { return m_Pages.size(); }
    SegmentationJob::Result& result() { return m_Result; }

private:
    bool checkOutputFormat();
    bool claim(int page, const QSize& size, std::optional<JobMemoryPool::Claim>& held);
    QSharedPointer<NorvImage> readInput(int page, std::optional<JobMemoryPool::Claim>& held);
    QSharedPointer<NorvImage> seedFor(int page, const NorvImage& input);
    bool fail(const QString& file, const QString& reason);
    // "page k: " before what is said of one page of a file of several.
    QString pagePrefix(int page) const;

    const QString m_Input;
    const QString m_Output;
    const SegmentationJob::Settings& m_Settings;
    InputImageReader m_Reader;
    std::unique_ptr<ImageFileReader> m_Labels;
    QList<int> m_Pages;
    std::unique_ptr<TiffStackWriter> m_Stack;
    QSharedPointer<NorvImage> m_Single;
    SegmentationJob::Result m_Result;
};

bool JobRun::open()
{
    if (!m_Reader.file().inspect())
        return fail(m_Input, m_Reader.file().reason());
    QString reason;
    if (!m_Settings.pages.resolve(m_Reader.file().pageCount(), &m_Pages, &reason))
        return fail(m_Input, reason);
    if (!checkOutputFormat())
        return false;
    if (!m_Settings.initialLabels.isEmpty()) {
        m_Labels = std::make_unique<ImageFileReader>(m_Settings.initialLabels, m_Settings.budget);
        if (!m_Labels->inspect())
            return fail(m_Settings.initialLabels, m_Labels->reason());
        const int last = *std::max_element(m_Pages.cbegin(), m_Pages.cend());
        if (last >= m_Labels->pageCount())
            return fail(
                m_Settings.initialLabels,
                QStringLiteral("has no page %1, the input's page to start from it").arg(last + 1));
    }
    if (m_Pages.size() > 1) {
        quint64 totalPixels = 0;
        for (const int page : m_Pages) {
            const QSize size = m_Reader.file().pageSize(page);
            totalPixels += quint64(std::max(0, size.width())) * quint64(std::max(0, size.height()));
        }
        m_Stack = std::make_unique<TiffStackWriter>(m_Output, totalPixels);
        m_Stack->setPixelSize(m_Reader.file().pixelSize(m_Pages.first()));
    }
    return true;
}

bool JobRun::checkOutputFormat()
{
    // Known before any run: hours of segmentation must not end in a file
    // name that cannot be written.
    const QString suffix = suffixOf(m_Output);
    if (m_Pages.size() > 1 && !SegmentationJob::isTiffName(m_Output))
        return fail(m_Output,
                    QStringLiteral("cannot write image: a result of %1 pages is written "
                                   "only as TIFF (.tif, .tiff)")
                        .arg(m_Pages.size()));
    if (!QImageWriter::supportedImageFormats().contains(suffix.toLatin1()))
        return fail(m_Output,
                    QStringLiteral("cannot write image: %1")
                        .arg(suffix.isEmpty()
                                 ? QStringLiteral("the file name has no image format suffix")
                                 : QStringLiteral("unsupported image format \"%1\"").arg(suffix)));
    return true;
}

bool JobRun::claim(int page, const QSize& size, std::optional<JobMemoryPool::Claim>& held)
{
    const int classes = m_Settings.parameters.numberOfClasses;
    const ImageSizeBudget& budget = m_Settings.budget;
    if (!budget.allowsRun(quint64(size.width()), quint64(size.height()), classes)) {
        return fail(m_Input,
                    pagePrefix(page)
                        + budget.runTooLargeReason(quint64(size.width()), quint64(size.height()),
                                                   classes));
    }
    if (m_Settings.memory)
        held.emplace(*m_Settings.memory,
                     ImageSizeBudget::runBytesPerPixel(classes) * quint64(size.width())
                         * quint64(size.height()));
    return true;
}

QSharedPointer<NorvImage> JobRun::readInput(int page, std::optional<JobMemoryPool::Claim>& held)
{
    // The header tells the size of a TIFF page, so its memory is claimed
    // before its pixels are decoded; other formats tell it by decoding.
    const QSize headerSize = m_Reader.file().pageSize(page);
    if (headerSize.isValid() && !claim(page, headerSize, held))
        return {};
    QSharedPointer<NorvImage> gray = m_Reader.readGray(page);
    if (!gray) {
        fail(m_Input, m_Reader.reason());
        return {};
    }
    if (!headerSize.isValid() && !claim(page, m_Reader.decodedImage().size(), held))
        return {};
    return gray;
}

QSharedPointer<NorvImage> JobRun::seedFor(int page, const NorvImage& input)
{
    QSharedPointer<NorvImage> seed;
    if (!m_Labels) {
        seed = copyOf(input);
    } else {
        const QImage image = m_Labels->read(page);
        if (image.isNull()) {
            fail(m_Settings.initialLabels, m_Labels->reason());
            return {};
        }
        seed = GrayImageConversion::fromLoadedImage(image);
        if (seed
            && (seed->getImagePixelWidth() != input.getImagePixelWidth()
                || seed->getImagePixelHeight() != input.getImagePixelHeight())) {
            fail(m_Settings.initialLabels,
                 pagePrefix(page)
                     + QStringLiteral("the image is %1 pixels, the input %2")
                           .arg(sizeText(seed->getImagePixelWidth(), seed->getImagePixelHeight()),
                                sizeText(input.getImagePixelWidth(), input.getImagePixelHeight())));
            return {};
        }
    }
    if (!seed)
        fail(m_Input, pagePrefix(page) + QStringLiteral("not enough memory to convert the image"));
    return seed;
}

bool JobRun::segment(qsizetype position, const SegmentationJob::ProgressReport& progress)
{
    const int page = m_Pages[position];
    std::optional<JobMemoryPool::Claim> held;
    const QSharedPointer<NorvImage> input = readInput(page, held);
    if (!input)
        return false;
    const QSharedPointer<NorvImage> output = seedFor(page, *input);
    if (!output)
        return false;
    const int width = input->getImagePixelWidth();
    const int height = input->getImagePixelHeight();

    SegmentationCallbacks callbacks;
    SegmentationJob::Progress state{page + 1, int(position) + 1, int(m_Pages.size()), 0};
    if (progress) {
        callbacks.progress = [&](const SweepProgress& sweep) {
            state.percent = sweep.percent;
            progress(state);
        };
        progress(state);
    }
    const SegmentationParameters& parameters = m_Settings.parameters;
    const SegmentationOutcome outcome = SegmentationKernel::segment(
        input->getImageBuffer(), output->getImageBuffer(), width, height, parameters, callbacks);
    if (!outcome.finished())
        return fail(m_Input, pagePrefix(page) + QString::fromStdString(outcome.message));
    QStringList warnings;
    m_Result.rows += ClassCensus::count(m_Input, page + 1, input->getImageBuffer(),
                                        output->getImageBuffer(), width, height, outcome,
                                        parameters, m_Reader.mapping(),
                                        m_Reader.file().pixelSize(page), &warnings);
    for (const QString& warning : std::as_const(warnings))
        m_Result.warnings.append(pagePrefix(page) + warning);
    if (!m_Stack) {
        m_Single = output;
        return true;
    }
    return m_Stack->addPage(output->getImageBuffer(), width, height)
        || fail(m_Output, QStringLiteral("cannot write image: %1").arg(m_Stack->errorText()));
}

bool JobRun::write()
{
    if (m_Stack) {
        return m_Stack->commit()
            || fail(m_Output, QStringLiteral("cannot write image: %1").arg(m_Stack->errorText()));
    }
    const QImage segmented = GrayImageConversion::toDisplayImage(*m_Single);
    if (segmented.isNull())
        return fail(m_Output, QStringLiteral("not enough memory to convert the segmented image"));
    const AtomicImageWriter::Result written =
        AtomicImageWriter::write(segmented, m_Output, m_Reader.file().pixelSize(m_Pages.first()));
    return written.ok
        || fail(m_Output, QStringLiteral("cannot write image: %1").arg(written.errorText));
}

bool JobRun::fail(const QString& file, const QString& reason)
{
    m_Result.failedFile = file;
    m_Result.reason = reason;
    m_Result.rows.clear();
    return false;
}

QString JobRun::pagePrefix(int page) const
{
    return m_Reader.file().pageCount() > 1 ? QStringLiteral("page %1: ").arg(page + 1) : QString();
}

} // namespace

SegmentationJob::SegmentationJob(const QString& input, const QString& output,
                                 const Settings& settings)
    : m_Input(input),
      m_Output(output),
      m_Settings(settings)
{
}

bool SegmentationJob::isTiffName(const QString& fileName)
{
    const QString suffix = suffixOf(fileName);
    return suffix == QLatin1String("tif") || suffix == QLatin1String("tiff");
}

SegmentationJob::Result SegmentationJob::run(const ProgressReport& progress) const
{
    JobRun run(m_Input, m_Output, m_Settings);
    if (!run.open())
        return run.result();
    for (qsizetype position = 0; position < run.pageCount(); ++position) {
        if (!run.segment(position, progress))
            return run.result();
    }
    if (!run.write())
        return run.result();
    Result result = run.result();
    result.ok = true;
    result.pages = int(run.pageCount());
    return result;
}
