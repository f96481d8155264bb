// What a run found, shown in the main window: the histogram with the fitted
// classes and the class table in a dock, the warnings above the panes, the
// readout under the cursor, the linked views, the class colours, the class
// report export and the help on the parameters.
#include "app/Varnix.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWhatsThis>

#include "image/NorvImage.h"
#include "imageio/TiffDescription.h"
#include "report/ClassReportWriter.h"
#include "views/NorvImageGraphicsDelegate.h"
#include "views/OrthogonalCuts.h"
#include "views/PixelReadout.h"
#include "views/ViewLink.h"
#include "widgets/ClassHistogram.h"
#include "widgets/ClassPalette.h"
#include "widgets/ClassTable.h"
#include "widgets/ParameterHelp.h"
#include "widgets/WarningStrip.h"

#include <cmath>
#include <string>
#include <vector>

// Builds the widgets that present a segmentation and refreshes them whenever the image, the page
// scope or the class rows change. The three setup steps run in this order because the menus take
// the toggle action of the dock that the class panel creates. After an image opens,
// showOpenedImageInsight fills the histogram, hands the graphics delegates on and ends in
// showClassInsight, which spreads the rows over the table, warnings, curves, readout and colours.
// The histogram counts must be renewed before showClassInsight, since it reads the number of zero
// pixels from them. The exports share one path, which asks for a name, writes and reports.
void Varnix::setupInsight()
{
    setupPaneToggles();
    setupClassPanel();
    setupInsightMenus();
}

// Relies on the form's layouts and titles being in place already, because it inserts into them and
// moves one of them.
void Varnix::setupPaneToggles()
{
    m_WarningStrip = new WarningStrip(centralwidget);
    // Both inserts use index 0, so the later one ends on top: the strip moves to index 1 when the
    // message area goes in.
    verticalLayout_2->insertWidget(0, m_WarningStrip);
    // Above the warnings: what went wrong comes first.
    m_Messages = new MessageArea(centralwidget);
    verticalLayout_2->insertWidget(0, m_Messages);

    m_ColourLabels = new QCheckBox(tr("Colour labels"), SegmentedImageFrame);
    m_ColourLabels->setObjectName(QStringLiteral("colourLabels"));
    m_ColourLabels->setToolTip(tr("Show each class of the result in its colour of the class "
                                  "table; saving still writes the gray values"));
    // In the title row, beside the title, where it does not widen the
    // pane's tool row.
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    // The title leaves its grid cell first, so that cell 0, 0 is free for the row that holds it
    // from now on.
    gridLayout->removeWidget(mountImageTitle);
    titleRow->addWidget(mountImageTitle, 1);
    titleRow->addWidget(m_ColourLabels);
    gridLayout->addLayout(titleRow, 0, 0);
    connect(m_ColourLabels, &QCheckBox::toggled, this, &Varnix::showLabelColours);

    m_LinkViews = new QCheckBox(tr("Link views"), frame);
    m_LinkViews->setObjectName(QStringLiteral("linkViews"));
    m_LinkViews->setToolTip(tr("Zoom and scroll both panes together"));
    // Ticked before the signal is connected, so this tells the link nothing.
    // showOpenedImageInsight switches the link on once there are delegates to give it.
    m_LinkViews->setChecked(true);
    horizontalLayout_2->addWidget(m_LinkViews);
    m_ViewLink = new ViewLink(originalImageGView, mountImageGView, this);
    connect(m_LinkViews, &QCheckBox::toggled, m_ViewLink, &ViewLink::setLinked);

    // Under the panes, in the heading row's free room: the status bar keeps
    // its width for messages, and the field, as wide as its longest text
    // (fitReadout), pushes nothing whatever it shows.
    m_Readout = new QLabel(centralwidget);
    m_Readout->setObjectName(QStringLiteral("pixelReadout"));
    gridLayout_7->addWidget(m_Readout, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
    m_PixelReadout = new PixelReadout(originalImageGView, mountImageGView, this);
    connect(m_PixelReadout, &PixelReadout::textChanged, m_Readout, &QLabel::setText);
    // Must follow the creation of m_PixelReadout, whose longest text sets the width.
    fitReadout();
}

// The widgets start without a parent. They get one when their layouts join the panel's layout, and
// the dock then takes the tabs made around the panel.
void Varnix::setupClassPanel()
{
    m_Histogram = new ClassHistogram;
    m_Histogram->setObjectName(QStringLiteral("classHistogram"));
    auto* logarithmic = new QCheckBox(tr("Log counts"));
    logarithmic->setObjectName(QStringLiteral("logCounts"));
    connect(logarithmic, &QCheckBox::toggled, m_Histogram, &ClassHistogram::setLogarithmic);
    m_ClassTable = new ClassTable;
    // A stack's classes are those of the page shown or of all its pages.
    m_ClassScope = new QComboBox;
    m_ClassScope->setObjectName(QStringLiteral("classScope"));
    m_ClassScope->addItems({tr("This page"), tr("Whole stack")});
    m_ClassScope->setToolTip(tr("The classes of the page shown, or of every page counted as one"));
    // Connected after addItems on purpose: the first item moves an empty combo box from index -1
    // to 0 and emits this signal, which would refresh a panel that is only half built.
    connect(m_ClassScope, &QComboBox::currentIndexChanged, this, [this] {
        // Counts first: showClassInsight scales the curves by the zero count of the histogram,
        // which has to be of the same scope.
        showHistogramCounts();
        showClassInsight();
    });
    auto* optionsRow = new QHBoxLayout;
    optionsRow->addWidget(logarithmic);
    optionsRow->addStretch(1);
    optionsRow->addWidget(m_ClassScope);
    auto* histogramColumn = new QVBoxLayout;
    histogramColumn->setContentsMargins(0, 0, 0, 0);
    histogramColumn->addWidget(m_Histogram, 1);
    histogramColumn->addLayout(optionsRow);
    auto* panel = new QWidget;
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(4, 0, 4, 4);
    // Stretch 3 against 4 for the table: of 700 pixels to share, about 300 go to the histogram and
    // 400 to the table, as far as their minimum sizes allow.
    panelLayout->addLayout(histogramColumn, 3);
    panelLayout->addWidget(m_ClassTable, 4);
    m_ClassesDock = new QDockWidget(tr("Classes"), this);
    m_ClassesDock->setObjectName(QStringLiteral("classesDock"));
    m_ClassesDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
                               | QDockWidget::DockWidgetFloatable);
    m_ClassesDock->setWidget(makeClassTabs(panel));
    addDockWidget(Qt::BottomDockWidgetArea, m_ClassesDock);
    // The panes keep most of the window; the dock's edge drags it taller.
    m_ClassTable->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    // With its vertical size hint ignored, the table needs this minimum to stay visible in a low
    // dock.
    m_ClassTable->setMinimumHeight(60);
    resizeDocks({m_ClassesDock}, {150}, Qt::Vertical);
}

void Varnix::setupInsightMenus()
{
    auto* exportReport = new QAction(tr("Export Class Report..."), this);
    exportReport->setObjectName(QStringLiteral("actionExport_Class_Report"));
    connect(exportReport, &QAction::triggered, this, &Varnix::exportClassReport);
    // Each insertion lands directly before Close, so the menu shows them in the order of these
    // calls: labels, report, separator, Close.
    menuFile->insertAction(actionClose, makeLabelExportAction());
    menuFile->insertAction(actionClose, exportReport);
    menuFile->insertSeparator(actionClose);

    QMenu* view = menubar->addMenu(tr("&View"));
    view->setObjectName(QStringLiteral("menuView"));
    view->addAction(m_ClassesDock->toggleViewAction());
    QMenu* help = menubar->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("menuHelp"));
    QAction* parameters = help->addAction(tr("Parameters"));
    parameters->setObjectName(QStringLiteral("actionParameters"));
    connect(parameters, &QAction::triggered, this, &Varnix::showParameterHelp);
    help->addAction(QWhatsThis::createAction(this));

    for (const ParameterHelp::Entry& entry : ParameterHelp::entries()) {
        // Each key has to be the object name of a widget that already exists in this window, since
        // the pointer found is used at once.
        auto* field = findChild<QWidget*>(entry.key);
        field->setToolTip(entry.toolTip);
        field->setWhatsThis(entry.whatsThis);
    }
}

void Varnix::showOpenedImageInsight()
{
    const QSharedPointer<NorvImage> input = m_Document->inputImage();
    showHistogramCounts();
    m_ViewLink->setDelegates(m_OriginalImageGraphicsDelegate, m_SegmentedImageGraphicsDelegate);
    m_PixelReadout->setDelegates(m_OriginalImageGraphicsDelegate, m_SegmentedImageGraphicsDelegate);
    m_PixelReadout->setImages(input, m_Document->segmentedImage());
    m_PixelReadout->setRawImage(m_Document->input().rawGray());
    // Linked again only after the delegates have been handed over, and only if the box is ticked,
    // so the user's choice outlasts an open.
    if (m_LinkViews->isChecked())
        m_ViewLink->setLinked(true);
    showClassInsight();
}

bool Varnix::showsWholeStack() const
{
    // The scope box may still stand at "Whole stack" from an earlier image; the page count keeps a
    // single-page image from being treated as one. Index 1 is the second item added in
    // setupClassPanel.
    return m_Document->pageCount() > 1 && m_ClassScope->currentIndex() == 1;
}

void Varnix::showHistogramCounts()
{
    const QSharedPointer<NorvImage> input = m_Document->inputImage();
    // Without pixels the histogram keeps the counts it had.
    if (!input || !input->getImageBuffer())
        return;
    // A single page is the whole buffer, so it shares the path of the whole stack.
    if (m_Document->pageCount() < 2 || showsWholeStack()) {
        m_Histogram->setCounts(
            ClassHistogram::countGrays(input->getImageBuffer(), input->getTotalPixels()));
        return;
    }
    const QSize size = m_Document->pageSize();
    // Widened before multiplying: a page of 50000 x 50000 has 2.5 billion pixels, more than an int
    // holds.
    const qsizetype pixels = qsizetype(size.width()) * size.height();
    // Pages lie one after another in the buffer. With pages of 100 x 80, or 8000 pixels, the page
    // with index 2 starts at element 16000.
    m_Histogram->setCounts(ClassHistogram::countGrays(
        input->getImageBuffer() + pixels * m_Document->currentPage(), pixels));
}

void Varnix::showWarnings(const QStringList& warnings)
{
    // The strip takes its height from the panes, whose views then tell the
    // delegates (eventFilter).
    m_WarningStrip->setWarnings(warnings);
}

void Varnix::showClassInsight()
{
    // Read once, so that rows, warnings and pixel count below all speak of the same scope.
    const bool whole = showsWholeStack();
    const std::vector<ClassReportRow>& rows = whole ? m_Document->stackClassRows()
                                                    : m_Document->classRows();
    m_ClassTable->setRows(rows);
    showWarnings(whole ? m_Document->stackClassWarnings() : m_Document->classWarnings());

    // The curves hold the pixels the model was fitted to: the non-zero ones
    // of what the histogram counts.
    const QSize page = m_Document->pageSize();
    // Has to match what showHistogramCounts counted: the whole buffer for a single page or the
    // whole stack, otherwise one page.
    const qint64 counted = !m_Document->hasInput() ? 0
        : m_Document->pageCount() < 2 || whole     ? m_Document->inputImage()->getTotalPixels()
                                                   : qint64(page.width()) * page.height();
    // Bin 0 holds the zero pixels. A page of 8000 pixels with 500 zeros leaves 7500.
    const qint64 nonZero = m_Document->hasInput() ? counted - m_Histogram->counts()[0] : 0;
    QList<ClassHistogram::FittedClass> classes;
    for (const ClassReportRow& row : rows) {
        // A fraction that is NaN or infinite becomes 0, as llround has no defined result for it. A
        // share of 0.4 of 7500 pixels gives a curve of 3000.
        const double share = std::isfinite(row.nonZeroFraction) ? row.nonZeroFraction : 0.0;
        classes.append({row.mean, row.variance, qint64(std::llround(share * double(nonZero))),
                        ClassPalette::colourOf(row.classIndex)});
    }
    m_Histogram->setClasses(classes);
    // Set before fitReadout, so that the longest text is measured with the current number of
    // classes.
    m_PixelReadout->setNumberOfClasses(m_Document->numberOfClasses());
    fitReadout();
    showLabelColours();
    showParticleInsight();
}

void Varnix::fitReadout()
{
    // A little room beside the text, as the status bar gives its message.
    m_Readout->setFixedWidth(
        m_Readout->fontMetrics().horizontalAdvance(m_PixelReadout->longestText()) + 8);
}

void Varnix::showLabelColours()
{
    // Until a segmented image has its delegate there is nothing to colour; a toggle made earlier
    // takes effect when showClassInsight next calls this.
    if (!m_SegmentedImageGraphicsDelegate)
        return;
    // The classes of the segmentation shown, with an input or without.
    const int classes = m_Document->numberOfClasses();
    const bool coloured = m_ColourLabels->isChecked() && classes > 0;
    // An unticked box and a class count of 0 both give an empty list, which is still passed on, so
    // that the pane and the cuts drop colours set before.
    const QList<QRgb> colours = coloured ? ClassPalette::colourTable(classes) : QList<QRgb>();
    m_SegmentedImageGraphicsDelegate->setDisplayColours(colours);
    m_Cuts->setLabelColours(colours);
    refreshComposite();
}

void Varnix::exportClassReport()
{
    // The report is a run's, with its parameters and the model it ended
    // with, as varnix-segment writes it: every page of a stack.
    const std::vector<ClassReportRow>& rows = m_Document->reportRows();
    // Rows alone are not enough: those that do not come from a run are refused too.
    if (rows.empty() || !m_Document->classRowsFromRun()) {
        showFailure(ExportSource, tr("There is no class report yet: segment the image first"),
                    MessageArea::Kind::Warning);
        return;
    }
    // The lambda holds rows by reference, which works because exportTable calls it before
    // returning and does not keep it.
    exportTable(tr("Export Class Report"), QStringLiteral("-classes.csv"),
                tr("Cannot write the class report %1: %2"), tr("Class report written to %1"),
                [&rows](const std::string& file, std::string* error) {
                    return ClassReportWriter::write(file, rows, error);
                });
}

void Varnix::exportTable(const QString& caption, const QString& nameEnd, const QString& failed,
                         const QString& written,
                         const std::function<bool(const std::string&, std::string*)>& write)
{
    const QString file = m_Dialogs->saveFileName(this, caption, besideDocument(nameEnd),
                                                 tr("CSV (*.csv);;JSON (*.json)"));
    // A cancelled dialog ends here without touching any message.
    if (file.isEmpty())
        return;
    std::string error;
    if (!write(QFile::encodeName(file).toStdString(), &error)) {
        // The two-argument arg fills %1 and %2 in one pass, so a file name that itself contains
        // "%2" is not replaced by the error text.
        showFailure(ExportSource,
                    failed.arg(QDir::toNativeSeparators(file),
                               QString::fromLocal8Bit(error.c_str())));
        return;
    }
    // A success clears the message an earlier failed export left.
    dismissMessagesFrom(ExportSource);
    showStatus(written.arg(QFileInfo(file).fileName()));
}

QString Varnix::besideDocument(const QString& nameEnd) const
{
    // The segmented image names the file only when it was opened without an input; in the other
    // cases the input path does.
    const QString named = m_Document->hasInput() || m_Document->segmentedPath().isEmpty()
        ? m_Document->inputPath()
        : m_Document->segmentedPath();
    const QFileInfo file(named);
    const QString name = file.fileName();
    // The suffix is cut off with its dot before the ending is added: scan.tif with "-classes.csv"
    // becomes scan-classes.csv in the same folder.
    return file.absolutePath() + QLatin1Char('/')
        + name.left(name.size() - TiffDescription::suffixOf(name).size()) + nameEnd;
}

void Varnix::showParameterHelp()
{
    // Not modal: the help can stay open beside the fields it explains.
    if (!m_ParameterHelp) {
        // Built on first use and kept; the window owns it as its parent.
        m_ParameterHelp = new QDialog(this);
        m_ParameterHelp->setObjectName(QStringLiteral("parameterHelp"));
        m_ParameterHelp->setWindowTitle(tr("Parameters"));
        auto* text = new QTextBrowser(m_ParameterHelp);
        text->setHtml(ParameterHelp::page());
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, m_ParameterHelp);
        // Close has the reject role, so its click arrives as rejected. Hiding keeps the dialog for
        // the next call.
        connect(buttons, &QDialogButtonBox::rejected, m_ParameterHelp, &QDialog::hide);
        auto* layout = new QVBoxLayout(m_ParameterHelp);
        layout->addWidget(text);
        layout->addWidget(buttons);
        m_ParameterHelp->resize(520, 480);
    }
    m_ParameterHelp->show();
    // Brings a help window that is already open, but covered, back to the front.
    m_ParameterHelp->raise();
}
