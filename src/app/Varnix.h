#pragma once

#include <QList>
#include <QMainWindow>
#include <QRect>
#include <QSharedPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/SegmentationDocument.h"
#include "app/WindowDialogs.h"
#include "engine/StackRun.h"
#include "ui_Varnix.h"
#include "widgets/MessageArea.h"

class ChoicePlot;
class ClassHistogram;
class ClassTable;
class NorvImage;
class NorvImageGraphicsDelegate;
class OrthogonalCuts;
class ParameterSuggestion;
class ParticlePanel;
class PixelReadout;
class QCheckBox;
class QComboBox;
class QDialog;
class QDockWidget;
class QLabel;
class QPushButton;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QGraphicsScene;
class QImage;
class QResizeEvent;
class QTabWidget;
class QTimer;
class QToolButton;
class RangeControl;
class RegionCensusRunner;
class RunController;
class SegmentFilesDialog;
class StackBar;
struct RegionCensus;
class ViewLink;
class VolumeOptions;
class WarningStrip;

// The application's one main window. It shows the open document
// (SegmentationDocument), a pair of images: the input image the user opened
// and its segmented image, loaded from a file or produced by a segmentation
// run, which a RunController runs on a worker thread. The window owns, as
// Qt children, the document, the run controller, the two graphics scenes
// and the two view delegates; the document shares the two gray images with
// a running task through QSharedPointer.
//
// A file of several pages of one size opens as a stack: the panes show one
// page, chosen with a slider under them or Page Up and Page Down; a run
// segments every page, one by one as varnix-segment does or as one volume;
// the Classes panel shows the page or the whole stack; and cuts across the
// pages through the cursor's pixel show in a dock of their own.
//
// The window title is "ZoZer[*]": the marker shows while the window's
// modified flag (QWidget::isWindowModified) is set, that is while the
// segmented image has changes that are not saved. The flag and the
// document's modified state are one: each follows the other.
class Varnix : public QMainWindow, private Ui::Varnix
{
    Q_OBJECT

public:
    // Builds the form, reads the parameters from the settings store, sets up
    // the views' controls and the recent-file menu, and enables drops.
    explicit Varnix(QWidget* parent = nullptr);
    // Cancels a run that is still active and waits for its thread.
    ~Varnix() override;

    // What the window opens at without a stored layout that fits the
    // screens: DefaultScreenShare of the available geometry of the screen,
    // centred on it.
    static constexpr double DefaultScreenShare = 0.8;

    // Replaces the questions and file dialogs the window shows; the window
    // takes ownership.
    void setDialogs(std::unique_ptr<WindowDialogs> dialogs);

signals:
    // A press on "Cancel" while a run is active.
    void cancelTask();
    // The window has been resized; the delegates re-fit or redraw (queued).
    void parentResized();

protected slots:
    // Asks for an input image and opens it.
    void on_actionOpen_triggered();
    // Asks for a segmented image and opens it beside the current input.
    void on_actionOpen_Segmented_Image_triggered();
    // Saves the segmented image, asking for a name only when it has none.
    void on_actionSave_triggered();
    // Always asks for a name, then saves.
    void on_actionSave_As_triggered();
    // Closes the active window, or this window when no window is active.
    void on_actionClose_triggered();
    // Closes the window through its close handler, which decides.
    void on_actionExit_triggered();
    // "Segment" starts a run of the open images with the form's parameters;
    // "Cancel" stops the run that is active.
    void on_m_SegmentBtn_clicked();
    // Shows the about box modally, named after the application.
    void on_aboutBtn_clicked();
    // Both redraw the segmented view's composite; nothing before an open.
    void on_compositeWithOriginal_stateChanged(int state);
    void on_modeComboBox_currentIndexChanged();

    // A task's status text, shown in the status bar until the next message.
    void receiveTaskMessage(const QString& msg);
    // A task's progress in percent, shown in the progress bar.
    void receiveTaskProgress(int p);
    // The end of a run, after the worker thread has ended, however it
    // ended: the button reads "Segment" again, the progress bar 0 and the
    // parameter fields are on. Each of the run's ends begins with it.
    void receiveTaskFinished();

    // Rebuilds the "Recent Files" submenu from the whole recent file list;
    // the argument is not used.
    void updateRecentFileList(const QString& file);
    // Opens the full path held by the entry that was chosen.
    void openRecentFile();

protected:
    // Tells the delegates, queued, through parentResized().
    void resizeEvent(QResizeEvent* event) override;
    // A pane's view that changes size without the window (the warnings or a
    // message came or went, the splitter or the dock moved) tells the
    // delegates through parentResized() as well, so that fitted panes stay
    // fitted.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Cancels an active run and waits for it first, then asks about
    // unsaved changes; when the close goes ahead, stores the parameters and
    // the window's layout.
    void closeEvent(QCloseEvent* event) override;
    // Takes a drag whose first URL names an existing regular file, and
    // starts the open dialogs in that file's folder either way.
    void dragEnterEvent(QDragEnterEvent* event) override;
    // Opens the first dropped file; the event is left unaccepted.
    void dropEvent(QDropEvent* event) override;
    // The window's modified flag, set from outside as well, is the
    // document's.
    void changeEvent(QEvent* event) override;

    // Opens imageFile as the input image of a new document, whose segmented
    // image is a gray copy of it with no file; only re-opening the current
    // input keeps the segmented file the document has, while that file
    // exists. Asks first whether an unsaved run result may go
    // (mayReplaceDocument()). Adds the file to the recent file list once it
    // has opened. Nothing for "".
    void _openFile(QString& imageFile);
    // Opens file as the segmented image of the current input, after the
    // same question; refused when its size is not the input's. Nothing for
    // "".
    void _openSegmentedImage(QString file);
    // Makes the two paths the document and shows them; a run still active is
    // cancelled and ended first, whether or not the open succeeds, since its
    // result belongs to the images it was given. True when opened. On
    // failure reports "Error Loading Original Image" followed by the file
    // and the reason, or, for a segmented image of another size than the
    // input, "Cannot use b.tif as the segmentation of a.tif: it is W x H
    // pixels, the image W x H", and leaves the open document as it was:
    // both panes and images, both paths, the titles and the modified state.
    bool initWithFile(QString imageFile, QString segmentedFile);
    // The unsaved-changes question. 1: go ahead (not modified, Discard, or
    // Save and the file was written); -1: stop.
    int _checkDirtyDocument();
    // Writes the segmented view's image to its file, asking for a name when
    // it has none. 0: written, the window is no longer modified and the
    // status bar says "Saved <path>"; -1: not written (no document, dialog
    // cancelled, or the write failed, with a status-bar message naming the
    // file), and the document keeps the file it had.
    int saveSegmentedImage();

    // Opens the document's two paths again and shows them in the two views,
    // each with a new scene and delegate fitted to its view. 0 when both
    // views were set up; -1 on any failure (a file that does not load, or a
    // segmented image of another size than the input), after the status
    // bar has said which step failed; then neither view nor image has
    // changed.
    int initGraphicViews();
    // Shrinks the window by 30 pixels and fills the composition-mode list.
    void setupGui();

    // An 8-bit gray copy of the image; null, with a status-bar message,
    // when none can be made.
    QSharedPointer<NorvImage> convertQImageToGrayScaleNorvImage(QImage image);

    // The five parameters in the settings store: read once while the window
    // is built, written by an accepted close, with the window's size,
    // place and panel layout (saveGeometry() and saveState()) and the
    // panes' split, which the window takes back at start only where they
    // fit the screens it finds.
    void readSettings();
    void writeSettings();
    // The parameter fields' defaults and the spin boxes' ranges, from
    // ParameterTable; before readSettings().
    void setupParameterFields();

    // Calls setEnabled(enabled) on every widget of m_WidgetList, in order:
    // the five parameter fields, then Suggest.
    void setWidgetListEnabled(bool enabled);

private slots:
    // The three ends of a run (RunController): a finished run's result is
    // handed to the document, a cancelled or failed run leaves it as it
    // was; the status bar says which.
    void receiveRunResult(const SegmentationOutcome& outcome);
    void receiveTaskCanceled();
    void receiveTaskFailed(const QString& message);
    // A new mode of the Range control: the open input is converted again,
    // and so is the segmented pane while it shows the input's gray copy.
    void receiveRangeModeChanged();

    // What the document tells: a new document in both
    // panes and the titles; the input mapped again; a run's result in the
    // segmented pane; the file the segmented image was saved to.
    void showOpenedDocument();
    void showRemappedInput();
    void showRunResult();
    void showSavedDocument();
    // The page the document shows, in both panes, the readout, the slider,
    // the cuts and the Classes panel.
    void showDocumentPage();
    // Page Up and Page Down: the page before and after the one shown.
    void showPreviousPage();
    void showNextPage();
    // The run of page (from 0) of a stack of pages pages begins.
    void receivePageStarted(int page, int pages);

    // File > Export Class Report...: the last run's class rows as CSV or
    // JSON, through the writer varnix-segment uses.
    void exportClassReport();
    // File > Export Labels...: the segmentation shown as gray values,
    // class numbers or class numbers in colour, with a mask per class when
    // asked (LabelExportDialog), written as varnix-segment --labels and
    // --masks write them (LabelFileSet), after asking once about the files
    // it would replace (VarnixLabelExport.cpp).
    void exportLabels();
    // The particle tab's "Export...": its rows as CSV or JSON, through the
    // writer of varnix-segment --objects (VarnixParticles.cpp).
    void exportParticleTable();
    // Counts the regions of the segmentation shown on the census's thread
    // once the particle tab is on screen and no run is writing the labels;
    // nothing while its rows are current.
    void countParticlesIfShown();
    // Help > Parameters: the help texts of the five fields in a window of
    // their own.
    void showParameterHelp();
    // File > Segment Files...: the batch dialog, made the first time
    // (VarnixBatch.cpp).
    void showSegmentFilesDialog();
    // A segmented file of the batch dialog: input and output opened as the
    // document, the input read under mode, after the unsaved-changes
    // question; the class table shows rows, the batch's rows of the page
    // shown, and the warning strip their warnings.
    void openBatchResult(const QString& input, const QString& output,
                         const RangeMapping::Mode& mode, const std::vector<ClassReportRow>& rows);
    // The "Colour labels" toggle: the segmented pane (and its composite)
    // in the class colours, or in gray.
    void showLabelColours();

private:
    // Connects the document's and the run controller's signals.
    void setupDocument();
    // Replaces the scene and delegate of one view with new ones showing
    // image, fitted to the view, and wires them to the pane's zoom buttons
    // and to parentResized(). The earlier scene and delegate are deleted.
    void replacePane(QGraphicsView* view, QGraphicsScene*& scene,
                     NorvImageGraphicsDelegate*& delegate, const QImage& image,
                     QToolButton* zoomInButton, QToolButton* zoomOutButton, QToolButton* fitButton);
    // Both panes from the document, the segmented one last; the input pane
    // only while the document has an input.
    void replacePanes();
    // Gives the segmented view's delegate the original image, the composite
    // flag of the check box, and redraws.
    void refreshComposite();
    void showStatus(const QString& message);
    // A failure, or what the user must read whole: in the message area
    // until dismissed or replaced, or until a success from the same source
    // takes it back (dismissMessagesFrom). An error clears the status bar,
    // so that it tells nothing older.
    void showFailure(const char* source, const QString& message,
                     MessageArea::Kind kind = MessageArea::Kind::Error);
    void dismissMessagesFrom(const char* source);
    // The sources of the window's messages.
    static constexpr const char* OpenSource = "open";
    static constexpr const char* SaveSource = "save";
    static constexpr const char* SegmentSource = "segment";
    static constexpr const char* ExportSource = "export";
    static constexpr const char* RangeSource = "range";
    static constexpr const char* SuggestSource = "suggest";

    // Opens input and segmented as the document (initGraphicViews()); on
    // failure shows the step that failed and puts the reason in *failure
    // when given, on success what the user should know of it in *note.
    int openDocument(const QString& input, const QString& segmented, QString* failure,
                     QString* note = nullptr);
    // The status-bar text of the step of an open that failed; empty for a
    // step that has none.
    static QString openStepFailureText(SegmentationDocument::Outcome::Step step);

    // saveSegmentedImage() to file, asking for a name when file is empty.
    int saveSegmentedImageTo(QString file);
    // The save dialog, proposing Segmented.tif in the last folder; empty
    // when cancelled.
    QString askSegmentedFileName();
    // Whether the document may be replaced: true unless the segmented image
    // holds a run's result not saved since, and the unsaved-changes
    // question stops it.
    bool mayReplaceDocument();
    // The Range control, in the status bar (VarnixRange.cpp).
    void setupRangeControl();
    // A text the Range control refused, read whole in the message area.
    void showRangeRefusal(const QString& reason);
    // After an open: the mapping of the input in the status bar ("16-bit,
    // range 412..3870 mapped to 0..255"), or "Input Image Loaded" for 8-bit
    // input, and beside the Range control.
    void showInputMapping();

    // Why "Segment" cannot start a run now; empty when it can.
    QString segmentationProblem() const;
    // The weight in field (DecimalText), the value of the run parameter
    // called name. When ParameterTable refuses it, says "Cannot segment: "
    // and the table's message, marks the field and returns false.
    bool readWeight(QLineEdit* field, const char* name, float* weight);
    // Shows or clears the mark of a field whose value is refused.
    static void markField(QLineEdit* field, bool marked);
    // "Cannot segment: " and problem, with the field marked and selected.
    void refuseField(QLineEdit* field, const QString& problem);
    // Asks whether the segmented image's file may be overwritten later;
    // false when the run is not to start.
    bool settleOverwriteQuestion();
    void startSegmentation(float beta, float gamma, const StackRun& stack);
    // Segment's shortcut (Ctrl+R), which works while the button reads
    // "Cancel" as well, and the button's tooltip that names it.
    void setupSegmentShortcut();
    void showSegmentButtonState(bool running);
    // The EM loop the run is in once sweeps sweeps have begun, from 1.
    int emLoopOf(int sweeps) const;
    // "Segmented in 1.4 s (3 classes)", with ", starting from the previous
    // result" when a segmentation seeded the run.
    QString runFinishedText(bool fromPreviousResult) const;

    QString m_OpenDialogLastDirectory;
    QList<QWidget*> m_WidgetList;
    bool m_OutputExistsCheck;
    QGraphicsScene* m_OriginalImageGScene;
    QGraphicsScene* m_SegmentedImageGScene;
    NorvImageGraphicsDelegate* m_OriginalImageGraphicsDelegate;
    NorvImageGraphicsDelegate* m_SegmentedImageGraphicsDelegate;

    std::unique_ptr<WindowDialogs> m_Dialogs;
    // The open document, and the runs of its images.
    SegmentationDocument* m_Document = nullptr;
    RunController* m_Run = nullptr;
    RangeControl* m_RangeControl = nullptr;

    // What a run found (VarnixInsight.cpp): the histogram and class table in
    // a dock, the messages and warnings above the panes, the readout under
    // them, the linked views and the class colours.
    void setupInsight();
    // The message area, the warning strip, the "Colour labels" and "Link
    // views" toggles and the readout, at the right of the heading row under
    // the panes.
    void setupPaneToggles();
    // The Classes dock: a tab with the histogram, its log axis and the
    // class table, and the particle tab (makeClassTabs()).
    void setupClassPanel();
    // File > Export Class Report..., View > Classes, Help > Parameters and
    // What's This, and the five fields' tooltips and What's This texts.
    void setupInsightMenus();
    // After every open and new mapping: the input's histogram, and the
    // classes of the segmented image shown.
    void showOpenedImageInsight();
    void showWarnings(const QStringList& warnings);
    // The classes of the segmented image shown (the document's rows): the
    // class table, the curves, the warnings, the readout's class and the
    // label colours; all empty when there are none. For a stack those of
    // the page shown or of the whole stack, as the Classes panel's choice
    // says.
    void showClassInsight();
    // The input's histogram of what the Classes panel shows.
    void showHistogramCounts();
    // The Classes panel shows the whole stack, not the page.
    bool showsWholeStack() const;
    // The readout's field as wide as its longest text for the open images,
    // so that what it shows never moves anything.
    void fitReadout();
    // Asks for a .csv or .json file, proposed as the input's name followed
    // by nameEnd, and writes it with write (a path in the file system's
    // encoding and the error text); failed names the table in the
    // failure ("Cannot write the class report %1: %2"), written in the
    // status bar ("Class report written to %1").
    void exportTable(const QString& caption, const QString& nameEnd, const QString& failed,
                     const QString& written,
                     const std::function<bool(const std::string&, std::string*)>& write);
    // A file beside the input (or the segmented file without one), named
    // after it with nameEnd for its suffix.
    QString besideDocument(const QString& nameEnd) const;

    // The particles of the segmentation shown (VarnixParticles.cpp): the
    // dock's tabs, classes first, then the particle tab, whose census runs
    // on a thread of its own (m_ParticleCensus), counted anew for every
    // segmentation that is shown (showParticleInsight()).
    QTabWidget* makeClassTabs(QWidget* classes);
    void showParticleInsight();
    void showParticleCensus(const RegionCensus& census);
    // Export Labels (VarnixLabelExport.cpp): the menu's action, the files
    // written and the question about those that exist.
    QAction* makeLabelExportAction();
    void writeLabels(const LabelExportDialog::Choice& choice, int classes);
    // Why choice cannot be written, known before anything is: its name,
    // its format, its folder; empty when it can.
    static QString labelFileProblem(const LabelExportDialog::Choice& choice, int classes);
    void showLabelWriteFailure(const LabelFileSet::Result& written);
    bool mayReplaceFiles(const QStringList& files);

    // The window's layout (VarnixPersistence.cpp): drops on the panes go to
    // the window, a pane's view that changes size re-fits its image, and
    // the size and place the window opens at.
    void setupPanes();
    void restoreWindowLayout();
    void placeWindowByDefault();
    // Stacks (VarnixStack.cpp): the slider under the panes, the way a
    // stack is segmented in the parameter row, the cuts in a dock, Page Up
    // and Page Down.
    void setupStack();
    void setupCutsDock();
    // After an open: the stack's controls shown, or hidden for an image.
    void showStackControls();
    // The cuts of the document's images in the segmented pane's colours.
    void showCuts();
    // The stack's run as the options say; false, with the failure shown,
    // when the weight is refused.
    bool readStackRun(StackRun* stack);
    StackBar* m_StackBar = nullptr;
    VolumeOptions* m_VolumeOptions = nullptr;
    OrthogonalCuts* m_Cuts = nullptr;
    QDockWidget* m_CutsDock = nullptr;
    QComboBox* m_ClassScope = nullptr;
    QAction* m_PreviousPage = nullptr;
    QAction* m_NextPage = nullptr;

    ClassHistogram* m_Histogram = nullptr;
    ClassTable* m_ClassTable = nullptr;
    WarningStrip* m_WarningStrip = nullptr;
    QDockWidget* m_ClassesDock = nullptr;
    QCheckBox* m_ColourLabels = nullptr;
    QCheckBox* m_LinkViews = nullptr;
    QLabel* m_Readout = nullptr;
    MessageArea* m_Messages = nullptr;
    QAction* m_SegmentAction = nullptr;
    // Progress signals of the active run so far; the first says it began.
    int m_ProgressReports = 0;
    ViewLink* m_ViewLink = nullptr;
    PixelReadout* m_PixelReadout = nullptr;
    QDialog* m_ParameterHelp = nullptr;

    // Batches (VarnixBatch.cpp): File > Segment Files... (Ctrl+B).
    void setupBatch();
    // The form's parameters for a batch, read as a run reads them, but for
    // those marked to be chosen from the image, which stay as they are;
    // empty, or the table's refusal.
    QString formParameters(SegmentationParameters* parameters) const;
    // True unless a batch runs and the user does not want it stopped.
    bool mayCloseDuringBatch();
    // Cancels a running batch and waits for its threads.
    void stopBatch();
    // The threads of a window run started now: its share of the cores
    // while a batch runs, 0 (every core) otherwise; and whether one runs.
    int threadsBesideBatch() const;
    void noteWindowRun(bool active);
    SegmentFilesDialog* m_SegmentFiles = nullptr;

    ParticlePanel* m_ParticlePanel = nullptr;
    RegionCensusRunner* m_ParticleCensus = nullptr;
    // The segmentation shown has no rows in the particle tab yet.
    bool m_ParticlesPending = false;
    // The last choice of Export Labels, proposed the next time.
    LabelExportDialog::Choice m_LabelExport;

    // Suggest (VarnixSuggest.cpp): the button beside the fields and Segment
    // > Suggest Parameters (Ctrl+Shift+R) choose the classes, the
    // Capillarity and the EM loops from the input shown (ParameterChoice),
    // the other fields as they are, on a thread of their own. The fields
    // and Segment are off meanwhile and the button reads "Cancel"; a
    // finished choice fills the three fields and says why in the message
    // area, a cancelled or failed one leaves them as they were. A new
    // document, a new mapping of the input and a close stop it.
    void setupSuggest();
    void showSuggestButtonState(bool running);
    void endSuggestion();
    ParameterSuggestion* m_Suggestion = nullptr;
    QPushButton* m_SuggestBtn = nullptr;
    QAction* m_SuggestAction = nullptr;
    // The last choice's evidence, in the Classes panel's "Choice" tab.
    ChoicePlot* m_ChoicePlot = nullptr;
    // The running choice was stopped by a new image, which the status bar
    // tells of instead.
    bool m_SuggestionDropped = false;

private slots:
    void suggestParameters();
    void showSuggestionProgress(int percent, int candidatesDone, int candidatesPlanned);
    void receiveSuggestion();
    void receiveSuggestionCancelled();
    void receiveSuggestionFailed(const QString& reason);
    // Stops a running choice; its end says nothing in the status bar.
    void dropSuggestion();

private:
    // Live tuning (VarnixLive.cpp): with the "Live" box beside Suggest
    // ticked, a change of a field runs again once typing pauses
    // (LiveTuningPlan::PauseMilliseconds), cancelling a Live run still
    // going; each run starts from a gray copy of the input. An image within
    // the plan's budget is segmented whole, and the result is the
    // document's as Segment's would be; a larger one gets a preview of its
    // central crop, shown in the segmented pane, its title and the status
    // bar saying so, which is never the document's and which Save refuses,
    // until Segment runs the whole image. Nothing while a batch, a Segment
    // run or a choice of Suggest is going, nor for fields that hold no
    // valid value, nor for a stack of pages.
    enum class LiveRun {
        None,
        Whole,
        Preview
    };
    void setupLive();
    // A Live run's end, after receiveTaskFinished().
    void receiveLiveResult(const SegmentationOutcome& outcome);
    void showLivePreview();
    // The segmented pane back to the document's image and title.
    void endLivePreview();
    QString segmentedPaneTitle() const;
    QCheckBox* m_LiveBox = nullptr;
    QTimer* m_LiveTimer = nullptr;
    // The kind of the active run, None for Segment's.
    LiveRun m_LiveRun = LiveRun::None;
    QRect m_LiveRegion;
    QSharedPointer<NorvImage> m_LiveOutput;
    bool m_LivePreviewShown = false;
    // A Live run took the document's result without the question that
    // Segment asks before replacing a segmented file: Save asks it instead.
    bool m_LiveResultUnasked = false;

private slots:
    // A field changed: the pause starts again, and a Live run going is
    // cancelled.
    void scheduleLiveRun();
    void startLiveRun();
    void toggleLive(bool live);
};
