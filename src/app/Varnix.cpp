#include "app/Varnix.h"

#include "app/SegmentFilesDialog.h"
#include "engine/RunController.h"
#include "kernel/ParameterTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QStatusBar>

#include <utility>

#include "widgets/AboutBox.h"
#include "widgets/QRecentFileList.h"

Varnix::Varnix(QWidget* parent)
    : QMainWindow(parent, Qt::WindowFlags()),
      // Qt does not expand "~", so the dialogs start in the home folder
      // itself until a file is opened or dragged over the window.
      m_OpenDialogLastDirectory(QDir::homePath()),
      m_WidgetList(),
      m_OutputExistsCheck(false),
      m_OriginalImageGScene(nullptr),
      m_SegmentedImageGScene(nullptr),
      m_OriginalImageGraphicsDelegate(nullptr),
      m_SegmentedImageGraphicsDelegate(nullptr),
      m_Dialogs(std::make_unique<WindowDialogs>())
{
    // The form first: it creates the widgets the later steps fill, and
    // connects the on_<objectName>_<signal> slots by name.
    setupUi(this);
    setupParameterFields();
    // The stored parameters overwrite the form's defaults before anything
    // else looks at the widgets.
    readSettings();
    setupGui();
    setupRangeControl();
    m_OutputExistsCheck = false;
    // The parameter fields are switched off while a run is active.
    m_WidgetList << m_Beta << m_Gamma << m_EmIterations << m_MpmIterations << m_NumClasses;
    // A field marked as no number loses the mark as soon as it is edited.
    for (QLineEdit* weight : {m_Beta, m_Gamma})
        connect(weight, &QLineEdit::textChanged, this, [weight] { markField(weight, false); });
    setupInsight();
    setupDocument();
    setupStack();
    setupBatch();
    setupSegmentShortcut();
    setupSuggest();
    setupLive();
    setupPanes();

    connect(QRecentFileList::instance(), SIGNAL(fileListChanged(const QString&)), this,
            SLOT(updateRecentFileList(const QString&)));
    // The "Recent Files" submenu starts in step with the recent file list.
    updateRecentFileList(QString());
    setAcceptDrops(true);
    restoreWindowLayout();
    // A layout kept from a stack shows no cuts before one opens.
    showStackControls();
}

// The run ends, and the window handles its end, while the window is whole;
// the controller, a child that goes later, would end it without a word.
Varnix::~Varnix()
{
    m_Run->stop();
}

void Varnix::setupDocument()
{
    m_Document = new SegmentationDocument(this);
    connect(m_Document, &SegmentationDocument::opened, this, &Varnix::showOpenedDocument);
    connect(m_Document, &SegmentationDocument::inputRemapped, this, &Varnix::showRemappedInput);
    connect(m_Document, &SegmentationDocument::resultAdopted, this, &Varnix::showRunResult);
    connect(m_Document, &SegmentationDocument::saved, this, &Varnix::showSavedDocument);
    connect(m_Document, &SegmentationDocument::modifiedChanged, this, &Varnix::setWindowModified);

    m_Run = new RunController(this);
    connect(m_Run, SIGNAL(message(const QString&)), this, SLOT(receiveTaskMessage(const QString&)));
    connect(m_Run, SIGNAL(progress(int)), this, SLOT(receiveTaskProgress(int)));
    connect(m_Run, &RunController::finished, this, &Varnix::receiveRunResult);
    connect(m_Run, &RunController::cancelled, this, &Varnix::receiveTaskCanceled);
    connect(m_Run, &RunController::failed, this, &Varnix::receiveTaskFailed);
    connect(m_Run, &RunController::pageStarted, this, &Varnix::receivePageStarted);
    // The task's thread is busy in the run, so a queued request would come
    // too late: the cancel is a direct call.
    connect(this, SIGNAL(cancelTask()), m_Run, SLOT(cancel()), Qt::DirectConnection);
}

void Varnix::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ModifiedChange && m_Document)
        m_Document->setModified(isWindowModified());
    QMainWindow::changeEvent(event);
}

void Varnix::setupParameterFields()
{
    // The fields are named after the parameters' settings keys.
    for (const ParameterTable::Declaration& parameter : ParameterTable::declarations()) {
        if (!parameter.settingsKey)
            continue;
        const QString key = QString::fromLatin1(parameter.settingsKey);
        if (parameter.kind == ParameterTable::Kind::Real) {
            findChild<QLineEdit*>(key)->setText(
                QString::fromStdString(ParameterTable::numberText(parameter.defaultValue)));
        } else {
            auto* spinBox = findChild<QSpinBox*>(key);
            spinBox->setRange(int(parameter.minimum), int(parameter.maximum));
            spinBox->setValue(int(parameter.defaultValue));
        }
    }
}

void Varnix::setDialogs(std::unique_ptr<WindowDialogs> dialogs)
{
    m_Dialogs = std::move(dialogs);
    if (m_SegmentFiles)
        m_SegmentFiles->setDialogs(m_Dialogs.get());
}

void Varnix::setWidgetListEnabled(bool enabled)
{
    for (QWidget* widget : std::as_const(m_WidgetList))
        widget->setEnabled(enabled);
}

// Every message stays until the next one replaces it.
void Varnix::showStatus(const QString& message)
{
    statusBar()->showMessage(message, 0);
}

void Varnix::showFailure(const char* source, const QString& message, MessageArea::Kind kind)
{
    // After an error the status bar's text is of what went before; a
    // refusal changed nothing, and what the status bar says still holds.
    if (kind == MessageArea::Kind::Error)
        statusBar()->clearMessage();
    m_Messages->showMessage(kind, message, QString::fromLatin1(source));
}

void Varnix::dismissMessagesFrom(const char* source)
{
    m_Messages->dismissFrom(QString::fromLatin1(source));
}

void Varnix::on_aboutBtn_clicked()
{
    AboutBox aboutBox(this);
    aboutBox.setApplicationName(QCoreApplication::applicationName());
    aboutBox.exec();
}
