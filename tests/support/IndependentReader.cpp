/*
 * Runs a Python script on an image file and turns the JSON it prints into an Image. read() starts
 * the process, sorts its outcome into skipped, failed or read, and lets pageOf() convert each page
 * with the help of coloursOf() and rationalOf(). Keys absent from the JSON fall back to empty or
 * default values.
 */
#include "support/IndependentReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace IndependentReader {

namespace {

// The exit code by which the script says that its reader is missing.
constexpr int Missing = 77;

// The value is a [numerator, denominator] pair: [600, 2] gives 300. An absent tag or a zero
// denominator gives 0.
double rationalOf(const QJsonValue& value)
{
    const QJsonArray pair = value.toArray();
    return pair.size() == 2 && pair[1].toDouble() != 0.0 ? pair[0].toDouble() / pair[1].toDouble()
                                                         : 0.0;
}

unsigned int rgb(int red, int green, int blue)
{
    return 0xff000000u | unsigned(red) << 16 | unsigned(green) << 8 | unsigned(blue);
}

QList<unsigned int> coloursOf(const QJsonObject& page, const QJsonValue& palette)
{
    QList<unsigned int> colours;
    const QJsonArray map = page.value(QStringLiteral("colormap")).toArray();
    if (map.size() == 3) {
        const QJsonArray red = map[0].toArray();
        const QJsonArray green = map[1].toArray();
        const QJsonArray blue = map[2].toArray();
        // The colour map holds one array per channel in 16 bits, so the shift keeps the high byte:
        // 65535 becomes 255.
        for (qsizetype i = 0; i < red.size(); ++i)
            colours << rgb(red[i].toInt() >> 8, green[i].toInt() >> 8, blue[i].toInt() >> 8);
    }
    const QJsonArray entries = palette.toArray();
    // The palette is one flat list of red, green, blue in 8 bits; an incomplete triple at its end
    // is left out.
    for (qsizetype i = 0; i + 2 < entries.size(); i += 3)
        colours << rgb(entries[i].toInt(), entries[i + 1].toInt(), entries[i + 2].toInt());
    return colours;
}

Page pageOf(const QJsonObject& page, const QJsonValue& palette)
{
    Page read;
    const QJsonArray shape = page.value(QStringLiteral("shape")).toArray();
    // The shape lists rows first, so [20, 32] is 32 pixels wide and 20 high.
    read.size = QSize(shape.at(1).toInt(), shape.at(0).toInt());
    read.photometric = page.value(QStringLiteral("photometric")).toInt(-1);
    read.colours = coloursOf(page, palette);
    read.xResolution = rationalOf(page.value(QStringLiteral("x_resolution")));
    read.yResolution = rationalOf(page.value(QStringLiteral("y_resolution")));
    read.resolutionUnit = page.value(QStringLiteral("resolution_unit")).toInt();
    read.description = page.value(QStringLiteral("description")).toString();
    read.pixels = QByteArray::fromBase64(
        page.value(QStringLiteral("pixels")).toString().toLatin1());
    return read;
}

} // namespace

Image read(const QString& path)
{
    Image image;
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(VARNIX_TEST_SUPPORT_DIR "/read_image.py"), path});
    // False both when the process did not start and when it runs longer than 60 seconds; either
    // way the test is skipped.
    if (!python.waitForFinished(60000)) {
        image.skipReason = QStringLiteral("/usr/bin/python3 does not run: ") + python.errorString();
        return image;
    }
    const QByteArray out = python.readAllStandardOutput();
    // This has to come before the general exit code check, which would report a missing reader as
    // an error. The script gives its reason on standard output.
    if (python.exitCode() == Missing) {
        image.skipReason = QString::fromUtf8(out).trimmed();
        return image;
    }
    const QJsonObject json = QJsonDocument::fromJson(out).object();
    // Output that does not parse as a JSON object leaves json empty, so it counts as an error even
    // with exit code 0.
    if (python.exitCode() != 0 || json.isEmpty()) {
        image.error = QString::fromUtf8(python.readAllStandardError());
        return image;
    }
    const QJsonValue palette = json.value(QStringLiteral("palette"));
    for (const auto& page : json.value(QStringLiteral("pages")).toArray())
        image.pages << pageOf(page.toObject(), palette);
    image.isOme = json.value(QStringLiteral("is_ome")).toBool();
    image.isImageJ = json.value(QStringLiteral("is_imagej")).toBool();
    image.imageJ = json.value(QStringLiteral("imagej")).toObject().toVariantMap();
    for (const auto& pixels : json.value(QStringLiteral("ome")).toArray())
        image.omeImages << pixels.toObject().toVariantMap();
    for (const auto& side : json.value(QStringLiteral("series_shape")).toArray())
        image.seriesShape << side.toInt();
    image.seriesAxes = json.value(QStringLiteral("series_axes")).toString();
    image.mode = json.value(QStringLiteral("mode")).toString();
    // Set only here, so each early return leaves it false, with skipReason or error to say why.
    image.read = true;
    return image;
}

} // namespace IndependentReader
