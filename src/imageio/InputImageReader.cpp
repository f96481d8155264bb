/*
 * Decodes pages and converts them to 8-bit gray, sending those of high depth through one mapping
 * kept for the file. readGray() leads: it decodes the page, has chooseMapping() settle the mapping
 * when the first high-depth page needs it, then converts. The page, image and mapping it stores
 * are what mappingText() and the accessors report afterwards.
 */
#include "imageio/InputImageReader.h"

#include "imageio/GrayImageConversion.h"

InputImageReader::InputImageReader(const QString& path, const RangeMapping::Mode& mode,
                                   const ImageSizeBudget& budget)
    : m_Reader(path, budget),
      m_Mode(mode)
{
}

InputImageReader::InputImageReader(QIODevice* device, const QString& name,
                                   const RangeMapping::Mode& mode, const ImageSizeBudget& budget)
    : m_Reader(device, name, budget),
      m_Mode(mode)
{
}

QSharedPointer<NorvImage> InputImageReader::readGray(int page)
{
    m_Reason.clear();
    m_Page = page;
    m_Decoded = m_Reader.read(page);
    if (m_Decoded.isNull()) {
        m_Reason = m_Reader.reason();
        return {};
    }
    // Without this reset an 8-bit page read after a 16-bit one would report the mapping of the
    // earlier page.
    m_Mapping = RangeMapping::unmapped();
    if (GrayImageConversion::isHighDepth(m_Decoded)) {
        // The mapping is stored only once chosen, so after a failed choice the next high-depth
        // page tries again.
        if (!m_FileMapping && !chooseMapping(page, m_Decoded))
            return {};
        m_Mapping = *m_FileMapping;
    }
    QSharedPointer<NorvImage> gray = GrayImageConversion::fromLoadedImage(m_Decoded, m_Mapping);
    if (!gray)
        m_Reason = (m_Reader.pageCount() > 1 ? QStringLiteral("page %1: ").arg(page + 1)
                                             : QString())
            + QStringLiteral("not enough memory to convert the image");
    return gray;
}

bool InputImageReader::chooseMapping(int page, const QImage& decoded)
{
    // Stays empty under a mode that needs no samples, and no other page is decoded then.
    RangeMapping::Histogram histogram;
    if (RangeMapping::needsSamples(m_Mode)) {
        const auto count = [&histogram](const QImage& image) {
            const std::size_t width = std::size_t(image.width());
            GrayImageConversion::forEachGrayRow(image, [&](const std::uint16_t* samples, int) {
                histogram.add(samples, width);
            });
        };
        // One page decoded at a time: a stack never has to be held whole.
        for (int other = 0; other < m_Reader.pageCount(); ++other) {
            // The requested page is already decoded, so it is counted from memory.
            if (other == page) {
                count(decoded);
                continue;
            }
            const QImage image = m_Reader.read(other);
            // One unreadable page fails the choice, even though the requested page decoded well;
            // the reason is then that of the unreadable page.
            if (image.isNull()) {
                m_Reason = m_Reader.reason();
                return false;
            }
            count(image);
        }
    }
    m_FileMapping = RangeMapping::choose(m_Mode, histogram);
    return true;
}

QString InputImageReader::describe(const RangeMapping& mapping, int bitsPerSample)
{
    switch (mapping.kind()) {
    case RangeMapping::Kind::Unmapped:
        break;
    case RangeMapping::Kind::Raw:
        // 65535 / 257 is exactly 255, so the full 16-bit range lands on 0..255.
        return QStringLiteral("%1-bit, raw values divided by 257").arg(bitsPerSample);
    case RangeMapping::Kind::Window:
        return QStringLiteral("%1-bit, range %2..%3 mapped to 0..255")
            .arg(bitsPerSample)
            .arg(mapping.low())
            .arg(mapping.high());
    }
    return {};
}

QString InputImageReader::mappingText() const
{
    // The reader gives 0 for formats other than TIFF, which becomes 16 here, while a stated 12
    // stays 12.
    const int bits = m_Reader.bitsPerSample(m_Page);
    return describe(m_Mapping, bits > 8 ? bits : 16);
}
