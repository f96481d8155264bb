#include "app/Varnix.h"

#include "kernel/ParameterTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QStatusBar>

#include <utility>

#include "widgets/AboutBox.h"
#include "widgets/QRecentFileList.h"

Varnix::Varnix(QWidget* parent)
    : QMainWindow(parent, Qt::WindowFlags()),
      m_OriginalImage(),
      m_SegmentedImage(),
      m_CurrentImageFile(),
      m_OutputFile(),
      // Qt does not expand "~", so the dialogs start in the home folder
      // itself until a file is opened or dragged over the window.
      m_OpenDialogLastDirectory(QDir::homePath()),
      m_WidgetList(),
      m_WorkerThread(nullptr),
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
    m_WorkerThread = nullptr;
    m_OutputExistsCheck = false;
    // The parameter fields are switched off while a run is active.
    m_WidgetList << m_Beta << m_Gamma << m_EmIterations << m_MpmIterations << m_NumClasses;
    // A field marked as no number loses the mark as soon as it is edited.
    for (QLineEdit* weight : {m_Beta, m_Gamma})
        connect(weight, &QLineEdit::textChanged, this, [weight] { markField(weight, false); });
    setupInsight();

    connect(QRecentFileList::instance(), SIGNAL(fileListChanged(const QString&)), this,
            SLOT(updateRecentFileList(const QString&)));
    // The "Recent Files" submenu starts in step with the recent file list.
    updateRecentFileList(QString());
    setAcceptDrops(true);
}

// A QThread destroyed while it runs aborts the process, and the thread is
// one of the children that go with the window.
Varnix::~Varnix()
{
    stopRun();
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

void Varnix::on_aboutBtn_clicked()
{
    AboutBox aboutBox(this);
    aboutBox.setApplicationName(QCoreApplication::applicationName());
    aboutBox.exec();
}
