#pragma once

#include <QList>
#include <QMainWindow>
#include <QSharedPointer>
#include <QString>

#include "ui_Varnix.h"

class NorvImage;
class NorvImageGraphicsDelegate;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QGraphicsScene;
class QImage;
class QResizeEvent;
class ZoZerThread;

// The application's one main window. It holds the open document, a pair of
// images: the input image the user opened and its segmented image, loaded
// from a file or produced by a segmentation run. The window owns, as Qt
// children, the two graphics scenes, the two view delegates and the worker
// thread of the current run; it shares the two gray images with a running
// task through QSharedPointer.
//
// The window title is "ZoZer[*]": the marker shows while the window's
// modified flag (QWidget::isWindowModified) is set, that is while the
// segmented image has changes that are not saved.
class Varnix : public QMainWindow, private Ui::Varnix
{
    Q_OBJECT

public:
    // Builds the form, reads the parameters from the settings store, sets up
    // the views' controls and the recent-file menu, and enables drops.
    explicit Varnix(QWidget* parent = nullptr);
    ~Varnix() override;

signals:
    // A press on "Cancel" while a run is active.
    void cancelTask();
    // The window has been resized; the delegates re-fit or redraw (queued).
    void parentResized();

protected slots:
    void on_actionOpen_triggered();
    void on_actionOpen_Segmented_Image_triggered();
    void on_actionSave_triggered();
    void on_actionSave_As_triggered();
    void on_actionClose_triggered();
    // Closes the window through its close handler, which decides.
    void on_actionExit_triggered();
    void on_m_SegmentBtn_clicked();
    // Shows the about box modally, named after the application.
    void on_aboutBtn_clicked();
    void on_compositeWithOriginal_stateChanged(int state);
    void on_modeComboBox_currentIndexChanged();

    // A task's status text, shown in the status bar until the next message.
    void receiveTaskMessage(const QString& msg);
    // A task's progress in percent, shown in the progress bar.
    void receiveTaskProgress(int p);
    void receiveTaskFinished();

    // Rebuilds the "Recent Files" submenu from the whole recent file list;
    // the argument is not used.
    void updateRecentFileList(const QString& file);
    void openRecentFile();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // Document workflow.
    void _openFile(QString& imageFile);
    void _openSegmentedImage(QString file);
    void initWithFile(QString imageFile, QString segmentedFile);
    // 1: go ahead, -1: stop.
    int _checkDirtyDocument();
    // 0: written, -1: not written.
    int saveSegmentedImage();

    // The two image views and their controls.
    // 0 when both views were set up, -1 on any failure.
    int initGraphicViews();
    void setupGui();

    // An 8-bit gray copy of the image; null when none can be made.
    QSharedPointer<NorvImage> convertQImageToGrayScaleNorvImage(QImage image);

    // The five parameters in the settings store.
    void readSettings();
    void writeSettings();

    // Calls setEnabled(enabled) on every widget of m_WidgetList, in order.
    void setWidgetListEnabled(bool enabled);

private:
    QSharedPointer<NorvImage> m_OriginalImage;
    QSharedPointer<NorvImage> m_SegmentedImage;
    QString m_CurrentImageFile;
    QString m_OutputFile;
    QString m_OpenDialogLastDirectory;
    QList<QWidget*> m_WidgetList;
    ZoZerThread* m_WorkerThread;
    bool m_OutputExistsCheck;
    QGraphicsScene* m_OriginalImageGScene;
    QGraphicsScene* m_SegmentedImageGScene;
    NorvImageGraphicsDelegate* m_OriginalImageGraphicsDelegate;
    NorvImageGraphicsDelegate* m_SegmentedImageGraphicsDelegate;
};
