/*
 * Lets the user choose how labels are written and shows at once what that choice leads to. The
 * widgets hold the state: choice() reads them, and each change runs showFiles(), which passes the
 * choice through problemOf() and then shows either the file names or the problem. The static
 * methods work on a Choice alone, so the names, the check and the request can be had without a
 * dialog.
 */
#include "app/LabelExportDialog.h"

#include "batch/OutputFormat.h"
#include "kernel/GrayMapping.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

namespace {

// The gray values of classes classes as the gray button names them: all
// of them while they are few.
QString grayValues(int classes)
{
    if (classes > 4)
        return QStringLiteral("0 to 255");
    QStringList values;
    for (int c = 0; c < classes; ++c)
        values << QString::number(SegmentationKernel::grayOfClass(c, classes));
    return values.join(QStringLiteral(", "));
}

// The file types the save dialog offers for labels.
QString filterOf(LabelEncoding::Kind labels)
{
    QStringList filters{LabelExportDialog::tr("TIFF (*.tif *.tiff)"),
                        LabelExportDialog::tr("OME-TIFF (*.ome.tif *.ome.tiff)"),
                        LabelExportDialog::tr("PNG (*.png)")};
    // PGM holds gray values only and has no place for a palette.
    if (labels != LabelEncoding::Kind::Palette)
        filters << LabelExportDialog::tr("PGM (*.pgm)");
    return filters.join(QStringLiteral(";;"));
}

} // namespace

LabelExportDialog::LabelExportDialog(int classes, const Choice& choice, QWidget* parent)
    : QDialog(parent),
      m_Classes(classes)
{
    // Creates the widgets, so it has to come before any use of them.
    setupUi(this);
    setObjectName(QStringLiteral("labelExportDialog"));
    // Classes count from 0, so four of them read "0 to 3".
    indexButton->setText(
        tr("Class numbers 0 to %1 (index): what analysis tools read as labels").arg(classes - 1));
    grayButton->setText(
        tr("Gray values %1, as shown and as Save writes them (gray)").arg(grayValues(classes)));
    buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Export"));
    // The widgets are filled before the signals are connected, so that showFiles() runs once at
    // the end and not on a half-set choice.
    paletteButton->setChecked(choice.labels == LabelEncoding::Kind::Palette);
    indexButton->setChecked(choice.labels == LabelEncoding::Kind::Index);
    grayButton->setChecked(choice.labels == LabelEncoding::Kind::Gray);
    masksBox->setChecked(choice.masks);
    fileEdit->setText(choice.fileName);
    for (QAbstractButton* button :
         std::initializer_list<QAbstractButton*>{paletteButton, indexButton, grayButton, masksBox})
        connect(button, &QAbstractButton::toggled, this, &LabelExportDialog::showFiles);
    connect(fileEdit, &QLineEdit::textChanged, this, &LabelExportDialog::showFiles);
    showFiles();
}

LabelExportDialog::~LabelExportDialog() = default;

LabelExportDialog::Choice LabelExportDialog::choice() const
{
    Choice chosen;
    // Trimmed here, so that the check, the list and the caller see the same name, and one of
    // spaces alone counts as empty.
    chosen.fileName = fileEdit->text().trimmed();
    // Gray is what remains when neither of the other two is checked.
    chosen.labels = paletteButton->isChecked() ? LabelEncoding::Kind::Palette
        : indexButton->isChecked()             ? LabelEncoding::Kind::Index
                                               : LabelEncoding::Kind::Gray;
    chosen.masks = masksBox->isChecked();
    return chosen;
}

LabelFileSet::Request LabelExportDialog::requestOf(const Choice& choice, int classes,
                                                   const PixelSize& pixelSize,
                                                   AtomicFileWriter::Existing existing)
{
    LabelFileSet::Request request;
    request.fileName = choice.fileName;
    request.labels = choice.labels;
    request.masks = choice.masks;
    request.classes = classes;
    request.pixelSize = pixelSize;
    request.existing = existing;
    return request;
}

QStringList LabelExportDialog::filesOf(const Choice& choice, int classes)
{
    return QStringList{choice.fileName}
    + (choice.masks ? LabelFileSet::maskNames(choice.fileName, classes) : QStringList());
}

QString LabelExportDialog::problemOf(const Choice& choice, int classes)
{
    if (choice.fileName.isEmpty())
        return tr("name the file to write");
    // suffix() is the part after the last dot, so "cells.ome.tif" is judged as "tif".
    const QString suffix = QFileInfo(choice.fileName).suffix();
    // A name without a suffix is LabelFileSet's to refuse.
    if (!suffix.isEmpty() && !OutputFormat::keepsClassesExact(suffix))
        return tr("labels are written as %1, which keep every class exact")
            .arg(OutputFormat::exactSuffixList());
    // A Choice holds neither a pixel size nor a rule for existing files, so a default size and
    // Replace fill those fields for the check.
    return LabelFileSet::problem(
        requestOf(choice, classes, PixelSize(), AtomicFileWriter::Existing::Replace));
}

// setupUi() connects this slot through its name, so renaming the button or the slot alone would
// cut the link without a compile error.
void LabelExportDialog::on_browseButton_clicked()
{
    // The window asks once about every file that exists, masks included.
    const QString file = QFileDialog::getSaveFileName(this, tr("Export Labels As"),
                                                      fileEdit->text(), filterOf(choice().labels),
                                                      nullptr, QFileDialog::DontConfirmOverwrite);
    // A cancelled file dialog returns an empty name, and the old one stays. Setting a different
    // one triggers showFiles() through textChanged.
    if (!file.isEmpty())
        fileEdit->setText(file);
}

void LabelExportDialog::showFiles()
{
    const Choice chosen = choice();
    const QString problem = problemOf(chosen, m_Classes);
    buttonBox->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
    if (!problem.isEmpty()) {
        // The message may quote what the user typed, so it is escaped before it goes inside the
        // markup; a "<" in a name would otherwise be read as a tag.
        filesText->setText(QStringLiteral("<span style=\"color:#b00000\">%1</span>")
                               .arg(tr("Cannot export: %1").arg(problem).toHtmlEscaped()));
        return;
    }
    QStringList names;
    // The names go without their folders, to keep the line short, and escaped, as the text may be
    // taken for markup.
    for (const QString& file : filesOf(chosen, m_Classes))
        names << QFileInfo(file).fileName().toHtmlEscaped();
    filesText->setText(tr("Writes %1").arg(names.join(QStringLiteral(", "))));
}
