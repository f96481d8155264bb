// What the main window keeps and takes from outside: the five parameters in
// the settings store, the "Recent Files" submenu, and input files dropped on
// the window.
#include "app/Varnix.h"

#include <QAction>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QSettings>
#include <QUrl>

#include "kernel/ParameterTable.h"
#include "widgets/QRecentFileList.h"

namespace {

void readText(QSettings& settings, const QString& key, QLineEdit* edit, const QString& fallback)
{
    // A missing key reads as an empty text, and an empty text as the fallback.
    edit->setText(settings.value(key, QVariant()).toString());
    if (edit->text().isEmpty())
        edit->setText(fallback);
}

void readCount(QSettings& settings, const QString& key, QSpinBox* spinBox, int fallback)
{
    // Stores that keep everything as text hand integers back as strings of
    // digits; those convert. The spin box clamps to its range.
    bool ok = false;
    const int value = settings.value(key, QVariant()).toInt(&ok);
    spinBox->setValue(ok ? value : fallback);
}

// The first URL of a drag names the candidate file; empty when it is no
// local file.
QString candidatePath(const QMimeData* data)
{
    const QList<QUrl> urls = data ? data->urls() : QList<QUrl>();
    return urls.isEmpty() ? QString() : urls.first().toLocalFile();
}

} // namespace

void Varnix::readSettings()
{
    // The store is named by the organisation domain and the application
    // name registered at start-up.
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                       QCoreApplication::organizationDomain(), QCoreApplication::applicationName());
    // Each parameter field is named after its key; a real one is a line
    // edit, an integer one a spin box.
    for (const ParameterTable::Declaration& parameter : ParameterTable::declarations()) {
        if (!parameter.settingsKey)
            continue;
        const QString key = QString::fromLatin1(parameter.settingsKey);
        if (parameter.kind == ParameterTable::Kind::Real)
            readText(settings, key, findChild<QLineEdit*>(key),
                     QString::fromStdString(ParameterTable::numberText(parameter.defaultValue)));
        else
            readCount(settings, key, findChild<QSpinBox*>(key), int(parameter.defaultValue));
    }
}

void Varnix::writeSettings()
{
    // Written back to the platform's store when it goes out of scope.
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                       QCoreApplication::organizationDomain(), QCoreApplication::applicationName());
    // The weights are kept as typed; they become numbers only when a run starts.
    for (const ParameterTable::Declaration& parameter : ParameterTable::declarations()) {
        if (!parameter.settingsKey)
            continue;
        const QString key = QString::fromLatin1(parameter.settingsKey);
        if (parameter.kind == ParameterTable::Kind::Real)
            settings.setValue(key, findChild<QLineEdit*>(key)->text());
        else
            settings.setValue(key, findChild<QSpinBox*>(key)->value());
    }
}

void Varnix::updateRecentFileList(const QString&)
{
    menu_RecentFiles->clear();
    const QStringList files = QRecentFileList::instance()->fileList();
    for (const QString& path : files) {
        auto* action = new QAction(menu_RecentFiles);
        // Two files may show the same text; each entry opens its own path.
        action->setText(QRecentFileList::parentAndFileName(path));
        action->setData(path);
        action->setVisible(true);
        menu_RecentFiles->addAction(action);
        connect(action, SIGNAL(triggered()), this, SLOT(openRecentFile()));
    }
}

void Varnix::openRecentFile()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    QString path = action->data().toString();
    _openFile(path);
}

void Varnix::dragEnterEvent(QDragEnterEvent* event)
{
    const QString path = candidatePath(event->mimeData());
    // The next open dialog starts where the dragged file lies, even when the
    // drag goes no further.
    if (!path.isEmpty())
        m_OpenDialogLastDirectory = QFileInfo(path).path();
    const QFileInfo info(path);
    // Any existing regular file is taken, whatever its suffix; the open
    // routine reports what it cannot load.
    if (info.exists() && info.isFile())
        event->accept();
    else
        event->ignore();
}

void Varnix::dropEvent(QDropEvent* event)
{
    QString path = candidatePath(event->mimeData());
    _openFile(path);
    // The drag source is told that nothing was done with its data.
    event->setAccepted(false);
}
