#pragma once

#include <QList>
#include <QRgb>
#include <QString>

#include <array>

// How a label file stores the classes of a segmented image, which comes as
// the gray value of each class (kernel/GrayMapping): as those gray values
// (gray), as the class numbers 0 .. classes - 1 (index), as the class
// numbers with a colour map of the classes' colours (palette: any viewer
// shows colours, any analysis tool reads the numbers), or, for one class,
// as 255 on its pixels and 0 elsewhere (a mask).
class LabelEncoding final
{
public:
    // What --labels names.
    enum class Kind {
        Gray,
        Index,
        Palette
    };

    // kind for a result of classes classes.
    LabelEncoding(Kind kind, int classes);
    // The mask of class classIndex of classes.
    static LabelEncoding mask(int classIndex, int classes);

    // "gray", "index" or "palette" as kind; false for any other text.
    static bool parse(const QString& text, Kind* kind);
    static QString nameOf(Kind kind);
    // The names for a message: "gray, index or palette".
    static QString nameList();
    // Why a file named fileName cannot hold kind ("palette labels are
    // written only as TIFF (.tif, .tiff) or PNG (.png)"), empty when it
    // can: a palette only TIFF and PNG, which Qt writes as an indexed PNG
    // with the colours exactly; the others every format that keeps 8-bit
    // gray.
    static QString formatProblem(Kind kind, const QString& fileName);

    // The byte stored for each gray value of the result.
    const unsigned char* table() const { return m_Table.data(); }
    // Whether gray is the gray value of one of the classes; every value is
    // for gray labels, which are stored as they are.
    bool accepts(unsigned char gray) const { return m_Accepted[gray]; }
    bool isPalette() const { return !m_Colours.isEmpty(); }
    // Whether the bytes stored are the gray values themselves (gray labels).
    bool storesGrays() const { return m_StoresGrays; }
    // For a palette: 256 colours, class c's colour (ClassColours) at c and
    // the gray of i at every other i. Empty otherwise.
    const QList<QRgb>& colours() const { return m_Colours; }

private:
    LabelEncoding() = default;

    std::array<unsigned char, 256> m_Table{};
    std::array<bool, 256> m_Accepted{};
    QList<QRgb> m_Colours;
    bool m_StoresGrays = false;
};
