#pragma once

#include "imageio/LabelEncoding.h"
#include "imageio/PixelSize.h"
#include "report/AtomicFileWriter.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class LabelImageWriter;

// The files of one segmented image: the result in the LabelEncoding asked
// for and, with masks, one 0/255 mask per class named after it
// (maskName()), all of the result's format, pages and pixel size. Every
// file goes by AtomicFileWriter's rule through a temporary of its own
// (LabelImageWriter); commit() first readies every temporary, so that a
// full disk or a failed write of any file places none, and then places the
// masks, class by class, and the result last, so that a result in its
// place means that its masks are too. The one thing that can still fail
// while placing is a name taken meanwhile by another process that is to
// be kept (exists()); the files placed before it are then in placed().
//
// varnix-segment writes every result through it, page by page; the window
// writes a result of one page with write().
class LabelFileSet final
{
public:
    struct Request
    {
        QString fileName;
        LabelEncoding::Kind labels = LabelEncoding::Kind::Gray;
        bool masks = false;
        // The classes of the segmentation, whose gray values its pages hold.
        int classes = 2;
        // With its spacing as the distance between the pages.
        PixelSize pixelSize;
        // The sizes of the pages to come, one per page; empty for one page.
        // An invalid size (of a format that tells none before it is
        // decoded) is the size the page comes with.
        QList<QSize> pages;
        // Whether files at the names are replaced.
        AtomicFileWriter::Existing existing = AtomicFileWriter::Existing::Replace;
    };

    struct Result
    {
        bool ok = false;
        // The name of failedFile was taken and was to be kept.
        bool exists = false;
        QString failedFile;
        QString errorText;
        QStringList placed;
    };

    explicit LabelFileSet(const Request& request);
    // Discards every file that was not placed.
    ~LabelFileSet();

    LabelFileSet(const LabelFileSet&) = delete;
    LabelFileSet& operator=(const LabelFileSet&) = delete;

    // The name of the mask of class classIndex (counted from 0, as the
    // report's class column counts) of the result fileName: "-class" and
    // the number before its suffix, an .ome.tif suffix whole
    // (out.ome.tif gives out-class0.ome.tif, out gives out-class0).
    static QString maskName(const QString& fileName, int classIndex);
    // The masks of a result of classes classes, by class.
    static QStringList maskNames(const QString& fileName, int classes);

    // Why nothing of request can be written, known before any page is
    // there: the name's format, a palette in a format without one, several
    // pages in a format other than TIFF. Empty when it can.
    static QString problem(const Request& request);

    // Appends a page (width x height gray values of the result) to every
    // file. False when it could not be written; the set is then lost and
    // failedFile() and errorText() say why.
    bool addPage(const unsigned char* gray, int width, int height);
    // Puts every file in place; false with failedFile(), errorText(),
    // exists() and placed() when one could not be.
    bool commit();

    const Result& result() const { return m_Result; }

    // The one call for a result of one page.
    static Result write(const Request& request, const unsigned char* gray, int width, int height);

private:
    bool fail(const LabelImageWriter& writer);

    Request m_Request;
    // The gray values that are a class's, when a file stores classes.
    LabelEncoding m_ClassGrays;
    bool m_StoresClasses;
    // The masks by class, then the result.
    std::vector<std::unique_ptr<LabelImageWriter>> m_Writers;
    Result m_Result;
};
