// What the main window keeps and takes from outside: the five parameters and
// the window's layout in the settings store, the "Recent Files" submenu, and
// input files dropped on the window or its panes.
#include "app/Varnix.h"

#include <QAction>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QMimeData>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QUrl>

#include <algorithm>

#include "kernel/ParameterTable.h"
#include "widgets/QRecentFileList.h"

namespace {

// The window's layout, beside the five parameter keys: saveGeometry(), the
// normal geometry it was saved with (to tell whether it fits the screens
// found at the next start), saveState() and the panes' split.
const char* const GeometryKey = "windowGeometry";
const char* const NormalGeometryKey = "windowNormalGeometry";
const char* const StateKey = "windowState";
const char* const SplitKey = "paneSplit";

QString keyOf(const char* key)
{
    return QString::fromLatin1(key);
}

// Whether rect lies whole on one of the screens there are now.
bool fitsTheScreens(const QRect& rect)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    return rect.isValid()
        && std::any_of(screens.begin(), screens.end(), [&rect](const QScreen* screen) {
               return screen->availableGeometry().contains(rect);
           });
}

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
    settings.setValue(keyOf(GeometryKey), saveGeometry());
    settings.setValue(keyOf(NormalGeometryKey), normalGeometry());
    settings.setValue(keyOf(StateKey), saveState());
    settings.setValue(keyOf(SplitKey), splitter->saveState());
}

void Varnix::restoreWindowLayout()
{
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                             QCoreApplication::organizationDomain(),
                             QCoreApplication::applicationName());
    // A layout saved on screens that are gone, or on a larger one, would
    // open off the screen or squeezed: the window opens as at first then.
    const QRect normal = settings.value(keyOf(NormalGeometryKey)).toRect();
    if (!fitsTheScreens(normal)
        || !restoreGeometry(settings.value(keyOf(GeometryKey)).toByteArray())) {
        placeWindowByDefault();
        return;
    }
    restoreState(settings.value(keyOf(StateKey)).toByteArray());
    splitter->restoreState(settings.value(keyOf(SplitKey)).toByteArray());
}

void Varnix::placeWindowByDefault()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Most of the screen for the panes, centred.
    const QRect available = screen->availableGeometry();
    const QSize size = (QSizeF(available.size()) * DefaultScreenShare).toSize();
    resize(size.expandedTo(minimumSizeHint()).boundedTo(available.size()));
    move(available.center() - QPoint(width() / 2, height() / 2));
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

void Varnix::setupPanes()
{
    // A graphics view takes drags for its scene, which wants none, and so
    // would refuse every file dropped on a pane: the panes leave drops to
    // the window, as the rest of the form does.
    for (QGraphicsView* view : {originalImageGView, mountImageGView}) {
        view->setAcceptDrops(false);
        view->viewport()->setAcceptDrops(false);
        view->installEventFilter(this);
    }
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
