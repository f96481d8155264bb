#pragma once

#include "batch/BatchRequest.h"
#include "kernel/RangeMapping.h"
#include "kernel/SegmentationParameters.h"
#include "report/ClassReportRow.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "ui_SegmentFilesDialog.h"

class BatchFileList;
class BatchRun;
class WindowDialogs;

// File > Segment Files...: a folder of images (the files whose names match
// a pattern) or a list of files, segmented into an output folder with the
// window's parameters, as `varnix-segment --output-dir` segments them
// (BatchRun), with the same names, files and report. Not modal: the window
// stays usable while the batch runs on threads of its own.
//
// The list shows each file's state (waiting, running with its page and
// percent, done, warned, failed with its reason, not segmented after a
// cancel) and the bar the progress of the whole series. Without "Replace
// existing results and report" an existing report is refused, since it
// would list this batch's files alone. "Segment Files"
// reads "Cancel" while the batch runs: the files done stay, the report
// lists them, the running ones leave nothing behind. Close hides the
// dialog and the batch goes on. A double-click on a segmented file asks the
// window to open it with its result. A request that cannot run (no inputs,
// no output folder, a report that is neither .csv nor .json, parameters the
// window's form refuses, two files that are one, an output folder that
// cannot be written) says why below the list and starts nothing. With
// "Auto" ticked, the parameters that can be chosen from the image are
// chosen from each one's, as by varnix-segment --auto.
class SegmentFilesDialog final : public QDialog, private Ui::SegmentFilesDialog
{
    Q_OBJECT

public:
    // The parameters every file is segmented with: fills those that are
    // not to be chosen from the image (ParameterTable::isAutomatic), which
    // keep their default numbers, and returns an empty text, or returns why
    // there are none.
    using ParameterSource = std::function<QString(SegmentationParameters*)>;

    explicit SegmentFilesDialog(QWidget* parent = nullptr);
    ~SegmentFilesDialog() override;

    // The file and folder choosers; not owned, and must outlive the dialog
    // or be replaced first.
    void setDialogs(WindowDialogs* dialogs);
    void setParameterSource(ParameterSource source);
    // The range mode the dialog starts from; ignored while a batch runs.
    void setRangeMode(const RangeMapping::Mode& mode);
    // Shows the parameters the source gives now; while a batch runs, those
    // it runs with stay.
    void showParameters();

    bool isRunning() const;
    // Cancels a running batch and waits for its threads (BatchRun::stop).
    void stopBatch();
    // How many files of the running batch have ended, and how many it has.
    int finishedFiles() const { return m_Finished; }
    int plannedFiles() const;

    // The window's own run and the batch share the cores: whether the
    // window runs now, and the threads of a window run started now.
    void setWindowRunActive(bool active);
    int threadsForWindowRun() const;

signals:
    // A segmented file was double-clicked: its input, its result, the range
    // mode it was read with, and the class rows of its first page, the one
    // the window shows.
    void openRequested(const QString& input, const QString& output, const RangeMapping::Mode& mode,
                       const std::vector<ClassReportRow>& rows);

protected:
    // Shows the parameters again when the dialog comes back from the window,
    // where they may have changed.
    void changeEvent(QEvent* event) override;

private slots:
    void on_m_FromFolder_toggled(bool);
    void on_m_BrowseInputFolder_clicked();
    void on_m_InputFolder_editingFinished();
    void on_m_Pattern_editingFinished();
    void on_m_AddFiles_clicked();
    void on_m_RemoveFiles_clicked();
    void on_m_BrowseOutputFolder_clicked();
    void on_m_BrowseReport_clicked();
    void on_m_Auto_toggled(bool);
    // Starts the batch, or cancels the one that runs.
    void on_m_Start_clicked();
    void on_m_Close_clicked();
    void on_m_Files_cellDoubleClicked(int row, int column);

    // What the batch tells.
    void showFileStarted(int index);
    void showFileProgress(int index, int page, int position, int count, int percent, bool choosing);
    void showFileFinished(int index, double seconds);
    void showReportFailure(const QString& reason);
    void showEnded();

private:
    // The inputs as chosen now: the folder's matching files, in the order
    // of their names, or the list of added files.
    QStringList chosenInputs() const;
    // Lists the chosen inputs with no state.
    void listInputs();
    // Why there are no inputs: no folder, no such folder, no match, no files.
    QString noInputsText() const;
    // The parameters of the form with those that Auto chooses marked;
    // why there are none otherwise.
    QString readParameters(SegmentationParameters* parameters) const;
    // Fills request from the form; why it cannot run otherwise.
    QString readRequest(BatchRequest* request) const;
    // The form is locked while a batch runs.
    void setRunning(bool running);
    // The controls on or off as the run and the kind of input say.
    void enableControls();
    // The parameters, or why the source has none.
    void showParameters(const SegmentationParameters& parameters, const QString& problem);
    // The parameters as the dialog shows them: those given, with their
    // numbers, and those chosen from each image.
    static QString parametersLine(const SegmentationParameters& parameters);
    // The line below the list: a note, or in red a problem.
    void showSummary(const QString& text, bool problem = false);
    // The bar: finished files, and the share done of each running one.
    void showSeriesProgress();
    // Starts a chooser in the folder of path, or the home folder.
    static QString startFolder(const QString& path);

    BatchRun* m_Run = nullptr;
    std::unique_ptr<BatchFileList> m_List;
    WindowDialogs* m_Dialogs = nullptr;
    ParameterSource m_Parameters;
    QStringList m_AddedFiles;
    // The list shows the entries of the last batch, row for row.
    bool m_ListShowsBatch = false;
    int m_Finished = 0;
    // Per running entry: the percent of the file done, 0 to 100.
    std::vector<int> m_FileProgress;
    QString m_ReportProblem;
};
