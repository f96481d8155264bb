/*
 * Makes small image files for the batch tests, runs the tool on them and turns its reports into
 * rows. The images come from phaseImage(), which is seeded, so a fixture can be made again with
 * the same pixels. Each run goes through runIn(), which puts the shared parameters ahead of the
 * caller's arguments. A test makes its inputs in a folder first, then runs the batch there, and
 * can compare the files written with singleRun() on the same input.
 */
#include "cli/support/BatchFixtures.h"

#include "imageio/TiffStackWriter.h"
#include "support/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstring>

namespace BatchFixtures {

using SegmentTool::Outcome;

namespace {

// Three classes and few iterations keep every run in milliseconds.
const QStringList Parameters{QStringLiteral("--em"),      QStringLiteral("3"),
                             QStringLiteral("--mpm"),     QStringLiteral("3"),
                             QStringLiteral("--classes"), QStringLiteral("3")};

struct Gray
{
    int width = 0;
    int height = 0;
    QByteArray pixels;
};

// Three bands of gray (50, 120, 200) with noise, and a first row of zero
// pixels, which the class model leaves out.
Gray phaseImage(int width, int height, quint32 seed)
{
    // The zero fill matters: the loop below starts at row 1 and leaves row 0 as it is here.
    Gray image{width, height, QByteArray(qsizetype(width) * height, '\0')};
    for (int y = 1; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The quint32 product wraps around, so a seed gives the same noise on each platform.
            seed = seed * 1664525u + 1013904223u;
            // In integers this gives 0, 1 or 2. At width 26, columns 0 to 8 are band 0, 9 to 17
            // band 1 and 18 to 25 band 2.
            const int band = 3 * x / width;
            // The noise is the top five bits less 16, from -16 to 15. Band 2 has 50 + 140 + 10 =
            // 200 as its middle, so the values stay between 34 and 215: they fit a byte and are
            // not zero.
            image.pixels[y * width + x] = char(50 + 70 * band + band / 2 * 10 + int(seed >> 27)
                                               - 16);
        }
    }
    return image;
}

QImage toQImage(const Gray& gray)
{
    QImage image(gray.width, gray.height, QImage::Format_Grayscale8);
    // Copied row by row because QImage pads its rows to multiples of four bytes: 26 pixels take 28
    // bytes there, but 26 in Gray.
    for (int y = 0; y < gray.height; ++y)
        std::memcpy(image.scanLine(y), gray.pixels.constData() + y * gray.width, gray.width);
    return image;
}

// The pages of stack.tif: of two sizes, each its own content.
QList<Gray> stackPages()
{
    return {phaseImage(24, 20, 1), phaseImage(30, 16, 2), phaseImage(24, 20, 3)};
}

// RFC 4180 fields: commas, quotes doubled inside quotes, lines.
QList<QStringList> parseCsv(const QString& text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the single one, which would end the field:
            // "a""b" reads as a"b.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
                field += text[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                field += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            // A row is stored only at its line feed, so text after the last one gives no row.
            rows << (row << field);
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    return rows;
}

} // namespace

bool makeFixture(const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(name);
    // The name may hold folders, as sub/good.tif does.
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    if (name == QLatin1String("stack.tif")) {
        const QList<Gray> pages = stackPages();
        // Each page has 480 pixels, 24 x 20 or 30 x 16, so the product is the pixel count of all
        // three.
        TiffStackWriter writer(path, 3 * 24 * 20);
        for (const Gray& page : pages)
            writer.addPage(reinterpret_cast<const unsigned char*>(page.pixels.constData()),
                           page.width, page.height);
        return writer.commit();
    }
    // page2.tif takes the digit 2 and so index 1. For a page that does not exist, value() gives an
    // empty Gray, whose null image cannot be saved, and the result is false.
    if (name.startsWith(QLatin1String("page")))
        return toQImage(stackPages().value(name.mid(4, 1).toInt() - 1)).save(path);
    const QImage image = toQImage(phaseImage(26, 18, qHash(name)));
    if (name == QLatin1String("corrupt.tif")) {
        // Encoded in memory first, so that only the first third of a whole TIFF reaches the disk.
        // A buffer has no suffix, hence the format by name.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "tiff");
        return TestFiles::write(path, bytes.left(bytes.size() / 3));
    }
    return image.save(path);
}

Outcome runIn(const QString& folder, const QStringList& arguments)
{
    SegmentTool::Options options;
    options.workingDirectory = folder;
    // The fixed parameters go first, so an option that a test repeats, as --classes=6, comes after
    // the fixed one.
    return SegmentTool::run(Parameters + arguments, options);
}

Outcome runBatch(const QString& folder, const QStringList& inputs, const QStringList& arguments,
                 const QString& outputFolder)
{
    return runIn(folder,
                 arguments + inputs + QStringList{QStringLiteral("--output-dir"), outputFolder});
}

QList<QByteArray> singleRun(const QString& folder, const QString& input,
                            const QStringList& arguments)
{
    // A name of its own for every run, so that none reads another's file.
    static int runs = 0;
    // The path is relative to folder, which is the tool's working directory, so these files stay
    // out of the output folder that the tests list.
    const QString output = QStringLiteral("single-%1.tif").arg(++runs);
    const Outcome outcome =
        runIn(folder, arguments + QStringList{QStringLiteral("--quiet"), input, output});
    return outcome.exitCode == 0 ? SegmentTool::grayPages(QDir(folder).filePath(output))
                                 : QList<QByteArray>();
}

QStringList failureLines(const Outcome& outcome)
{
    // Progress lines lack this prefix, but warnings share it, so a test that counts failures needs
    // runs without warnings.
    return outcome.errLines().filter(QRegularExpression(QStringLiteral("^varnix-segment: ")));
}

QList<QVariantMap> readReport(const QString& path)
{
    const QByteArray bytes = TestFiles::readAll(path);
    QList<QVariantMap> rows;
    if (path.endsWith(QLatin1String(".json"))) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError || !document.isArray())
            return {};
        for (const QJsonValue value : document.array())
            rows << value.toObject().toVariantMap();
        return rows;
    }
    const QList<QStringList> lines = parseCsv(QString::fromUtf8(bytes));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QVariantMap row;
        // Stops at the shorter of the two lines: a short row lacks its last columns in the map.
        for (qsizetype c = 0; c < lines[0].size() && c < lines[i].size(); ++c)
            row.insert(lines[0][c], lines[i][c]);
        rows << row;
    }
    return rows;
}

} // namespace BatchFixtures
