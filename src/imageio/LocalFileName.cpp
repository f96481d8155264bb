/*
 * Converts file names between bytes and QString so that bytes outside valid UTF-8 survive the
 * round trip. decode() steps over valid sequences and turns each other byte into one surrogate;
 * encode() and readable() find these units again with isKeptByte(). This is unambiguous because
 * sequenceLength() refuses encoded surrogates, so valid text yields a low surrogate only behind a
 * high one.
 */
#include "imageio/LocalFileName.h"

namespace {

// The lone surrogates that stand for the bytes 0x80..0xFF.
constexpr char16_t KeptByteBase = 0xDC00;
constexpr char16_t FirstKeptByte = 0xDC80;
constexpr char16_t LastKeptByte = 0xDCFF;

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at data[0] of at most left bytes,
// 0 when there is none: no overlong forms, no surrogates, nothing beyond
// U+10FFFF.
int sequenceLength(const unsigned char* data, qsizetype left)
{
    const unsigned char lead = data[0];
    int length = 0;
    // Only the second byte's range depends on the lead: E0 and F0 raise its lower bound against
    // overlong forms, ED lowers the upper one to keep surrogates out, and F4 lowers it to stop at
    // U+10FFFF. Leads such as C0 or F5 keep length 0.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    // The length is compared with left before data[1] is read, so a sequence cut off by the end of
    // the name is not read past it.
    if (length == 0 || left < length || data[1] < low || data[1] > high)
        return 0;
    for (int k = 2; k < length; ++k) {
        if (!isContinuation(data[k]))
            return 0;
    }
    return length;
}

bool isKeptByte(const QString& name, qsizetype i)
{
    const char16_t unit = name[i].unicode();
    // A low surrogate behind a high one is half of a real character: U+1F480 is D83D DC80, and its
    // DC80 is no kept byte.
    return unit >= FirstKeptByte && unit <= LastKeptByte
        && (i == 0 || !name[i - 1].isHighSurrogate());
}

bool holdsKeptBytes(const QString& name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isKeptByte(name, i))
            return true;
    }
    return false;
}

} // namespace

QString LocalFileName::decode(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    QString name;
    name.reserve(size);
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < size) {
        if (data[i] < 0x80) {
            ++i;
            continue;
        }
        const int length = sequenceLength(data + i, size - i);
        if (length > 0) {
            i += length;
            continue;
        }
        // The valid run before the byte is converted in one piece. For "caf\xe9.tif" that is
        // "caf"; E9 then becomes U+DCE9, and the next run starts at the dot.
        name += QString::fromUtf8(bytes.constData() + start, i - start);
        name += QChar(char16_t(KeptByteBase + data[i]));
        start = ++i;
    }
    name += QString::fromUtf8(bytes.constData() + start, size - start);
    return name;
}

QByteArray LocalFileName::encode(const QString& name)
{
    if (!holdsKeptBytes(name))
        return name.toUtf8();
    QByteArray bytes;
    qsizetype start = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isKeptByte(name, i))
            continue;
        bytes += name.mid(start, i - start).toUtf8();
        // Reverses decode(): U+DCE9 less 0xDC00 is the byte E9.
        bytes += char(name[i].unicode() - KeptByteBase);
        start = i + 1;
    }
    bytes += name.mid(start).toUtf8();
    return bytes;
}

std::string LocalFileName::path(const QString& name)
{
    return encode(name).toStdString();
}

QString LocalFileName::readable(const QString& name)
{
    if (!holdsKeptBytes(name))
        return name;
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // One unit replaces one unit, so the index i fits both strings.
        if (isKeptByte(name, i))
            shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}
