/*
 * Sorts image file suffixes into lossless and lossy ones. One list of lossless suffixes serves
 * both the test and the text of the message, so the two agree, while the lossy names are matched
 * separately. A suffix in neither group, the empty one included, is not exact and has no lossy
 * name.
 */
#include "batch/OutputFormat.h"

#include <QStringList>

namespace {

// In the order the messages list them.
const QStringList& exactSuffixes()
{
    static const QStringList suffixes{QStringLiteral("tif"), QStringLiteral("tiff"),
                                      QStringLiteral("png"), QStringLiteral("pgm"),
                                      QStringLiteral("ppm"), QStringLiteral("bmp")};
    return suffixes;
}

} // namespace

bool OutputFormat::keepsClassesExact(const QString& suffix)
{
    return exactSuffixes().contains(suffix.toLower());
}

QString OutputFormat::lossyFormatName(const QString& suffix)
{
    const QString lower = suffix.toLower();
    if (lower == QLatin1String("jpg") || lower == QLatin1String("jpeg")
        || lower == QLatin1String("jpe"))
        return QStringLiteral("JPEG");
    if (lower == QLatin1String("webp"))
        return QStringLiteral("WebP");
    return QString();
}

QString OutputFormat::exactSuffixList()
{
    const QStringList& suffixes = exactSuffixes();
    QStringList dotted;
    for (const QString& suffix : suffixes)
        dotted << QLatin1Char('.') + suffix;
    // The last suffix is taken off so that it follows "or" instead of a comma; this needs a list
    // that is not empty.
    const QString last = dotted.takeLast();
    return dotted.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}
