/*
 * Sends each page of a segmented image to one LabelImageWriter per file and then puts the files in
 * place in two passes. The constructor creates the writers in the order in which they are placed,
 * and addPage() and commit() walk them in that order. The first failure goes into m_Result; both
 * methods look at its failedFile on entry, so a set that has failed takes no further page and is
 * not committed.
 */
#include "imageio/LabelFileSet.h"

#include "imageio/AtomicImageWriter.h"
#include "imageio/LabelImageWriter.h"
#include "imageio/TiffDescription.h"

#include <algorithm>

namespace {

bool isTiff(const QString& fileName)
{
    const QByteArray format = AtomicImageWriter::formatOf(fileName);
    return format == "tif" || format == "tiff";
}

// A spacing between pages means nothing to a single page.
LabelFileSet::Request withPageSpacing(LabelFileSet::Request request)
{
    // An empty list stands for one page, so only a list of two or more sizes keeps its spacing.
    if (request.pages.size() <= 1)
        request.pixelSize = request.pixelSize.ofPages({0});
    return request;
}

} // namespace

// m_StoresClasses is false only for a lone result with Gray labels, whose bytes are written
// whatever they are. Masks and the other encodings turn a gray value into a class, so addPage()
// first checks each value against m_ClassGrays.
LabelFileSet::LabelFileSet(const Request& request)
    : m_Request(withPageSpacing(request)),
      m_ClassGrays(LabelEncoding::Kind::Index, request.classes),
      m_StoresClasses(request.masks || request.labels != LabelEncoding::Kind::Gray)
{
    if (m_Request.masks) {
        const QStringList masks = maskNames(m_Request.fileName, m_Request.classes);
        for (int c = 0; c < masks.size(); ++c)
            m_Writers.push_back(std::make_unique<LabelImageWriter>(
                masks[c], LabelEncoding::mask(c, m_Request.classes), m_Request.pixelSize,
                m_Request.pages, m_Request.existing));
    }
    m_Writers.push_back(std::make_unique<LabelImageWriter>(
        m_Request.fileName, LabelEncoding(m_Request.labels, m_Request.classes), m_Request.pixelSize,
        m_Request.pages, m_Request.existing));
}

LabelFileSet::~LabelFileSet() = default;

QString LabelFileSet::maskName(const QString& fileName, int classIndex)
{
    const QString suffix = TiffDescription::suffixOf(fileName);
    return fileName.left(fileName.size() - suffix.size()) + QStringLiteral("-class")
        + QString::number(classIndex) + suffix;
}

QStringList LabelFileSet::maskNames(const QString& fileName, int classes)
{
    QStringList names;
    for (int c = 0; c < classes; ++c)
        names << maskName(fileName, c);
    return names;
}

QString LabelFileSet::problem(const Request& request)
{
    const QString format = AtomicImageWriter::formatProblem(request.fileName);
    if (!format.isEmpty())
        return format;
    // An empty page list passes here for every format, since it means one page.
    if (request.pages.size() > 1 && !isTiff(request.fileName))
        return QStringLiteral("a result of %1 pages is written only as TIFF (.tif, .tiff)")
            .arg(request.pages.size());
    return LabelEncoding::formatProblem(request.labels, request.fileName);
}

bool LabelFileSet::addPage(const unsigned char* gray, int width, int height)
{
    if (!m_Result.failedFile.isEmpty())
        return false;
    if (m_StoresClasses) {
        // The width is widened before the multiplication: on a 64-bit build a page of 50000 x
        // 50000 gives 2500000000, which an int could not hold.
        const unsigned char* end = gray + qsizetype(width) * height;
        // The whole page is checked before a writer sees it, so a foreign value is reported with
        // its number and no file receives the page.
        const unsigned char* foreign = std::find_if(gray, end, [this](unsigned char value) {
            return !m_ClassGrays.accepts(value);
        });
        if (foreign != end) {
            m_Result.failedFile = m_Request.fileName;
            m_Result.errorText = QStringLiteral("the segmented image holds the gray value %1, "
                                                "which none of its %2 classes is written as")
                                     .arg(*foreign)
                                     .arg(m_Request.classes);
            return false;
        }
    }
    // When a writer fails, those before it already hold the page and those after it do not. The
    // files no longer match, which is why the failure ends the whole set.
    for (const std::unique_ptr<LabelImageWriter>& writer : m_Writers) {
        if (!writer->addPage(gray, width, height))
            return fail(*writer);
    }
    return true;
}

bool LabelFileSet::commit()
{
    if (!m_Result.failedFile.isEmpty())
        return false;
    for (const std::unique_ptr<LabelImageWriter>& writer : m_Writers) {
        if (!writer->prepare())
            return fail(*writer);
    }
    for (const std::unique_ptr<LabelImageWriter>& writer : m_Writers) {
        if (!writer->commit())
            return fail(*writer);
        // A name is added only once its file is in place. With two classes and masks, a failure at
        // the result leaves the two mask names here.
        m_Result.placed << writer->fileName();
    }
    m_Result.ok = true;
    return true;
}

bool LabelFileSet::fail(const LabelImageWriter& writer)
{
    m_Result.failedFile = writer.fileName();
    m_Result.errorText = writer.errorText();
    m_Result.exists = writer.exists();
    return false;
}

LabelFileSet::Result LabelFileSet::write(const Request& request, const unsigned char* gray,
                                         int width, int height)
{
    const QString problem = LabelFileSet::problem(request);
    if (!problem.isEmpty())
        return {false, false, request.fileName, problem, {}};
    LabelFileSet files(request);
    // A failed addPage() has already filled the result, so commit() is skipped and the reason is
    // returned as it stands.
    if (files.addPage(gray, width, height))
        files.commit();
    return files.result();
}
