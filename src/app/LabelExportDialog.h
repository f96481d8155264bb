#pragma once

#include "imageio/LabelEncoding.h"
#include "imageio/LabelFileSet.h"
#include "imageio/PixelSize.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include "ui_LabelExportDialog.h"

// File > Export Labels...: how the segmentation shown is to be written
// (LabelEncoding's gray, index or palette), whether a mask of each class
// goes beside it, and the file. It lists the files that will be written
// and says, in place of the list, why a name cannot hold what was chosen
// (problemOf()), which keeps OK off. It asks nothing about files
// that exist: the window asks once about all of them.
class LabelExportDialog final : public QDialog, private Ui::LabelExportDialog
{
    Q_OBJECT

public:
    struct Choice
    {
        QString fileName;
        LabelEncoding::Kind labels = LabelEncoding::Kind::Palette;
        bool masks = false;
    };

    // For a segmentation of classes classes, starting from choice.
    LabelExportDialog(int classes, const Choice& choice, QWidget* parent = nullptr);
    ~LabelExportDialog() override;

    Choice choice() const;

    // What choice writes of one page of a segmentation of classes classes
    // with pixelSize, replacing existing files as existing says.
    static LabelFileSet::Request requestOf(const Choice& choice, int classes,
                                           const PixelSize& pixelSize,
                                           AtomicFileWriter::Existing existing);
    // The files of choice: the result, then its masks by class.
    static QStringList filesOf(const Choice& choice, int classes);
    // Why choice cannot be written, known before anything is: no name, a
    // format that would not keep every class exact (OutputFormat), or what
    // LabelFileSet::problem says; empty when it can.
    static QString problemOf(const Choice& choice, int classes);

private slots:
    void on_browseButton_clicked();

private:
    // The files, or why they cannot be written, and OK with them.
    void showFiles();

    int m_Classes;
};
