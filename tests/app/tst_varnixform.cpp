/*
 * One form is set up on m_window before the tests run, and its widgets, layouts, menus and
 * settings are then compared with tables of expected values. Many lookups go by object name, so
 * renaming a widget in the form breaks its rows here even if nothing visible changes. The tests
 * share that form and mostly just read it; the focus test also shows the window and moves the
 * focus, then hides it again. existingObjectNameIsKept() needs a window with a name of its own and
 * so builds a second form.
 */
#include "ui_Varnix.h"

#include <QtTest>

// The main window's generated form, built on a bare QMainWindow so that only
// the form is under test, not the window's own set-up afterwards.
class TestVarnixForm final : public QObject
{
    Q_OBJECT

private:
    // Owns the widgets that the pointers in m_ui refer to, so those pointers are valid only after
    // setupUi() and while this window lives.
    QMainWindow m_window;
    Ui::Varnix m_ui;

    QObject* named(const QString& name) { return m_window.findChild<QObject*>(name); }

    // What an item of a layout is, in the words of the tables below.
    static QString describe(QLayoutItem* item)
    {
        // A layout item is a widget, a nested layout or a spacer, and the accessors for the other
        // kinds return null, so the first one that answers settles it.
        if (QWidget* widget = item->widget())
            return widget->objectName();
        if (QLayout* layout = item->layout())
            return layout->objectName();
        if (QSpacerItem* spacer = item->spacerItem()) {
            const QSize hint = spacer->sizeHint();
            const QSizePolicy::Policy policy = spacer->sizePolicy().horizontalPolicy();
            // A spacer has no object name, so its size hint and horizontal policy stand in for
            // one: a hint of 40 by 20 that expands reads "spacer 40x20 Expanding". The vertical
            // policy is left out.
            return QStringLiteral("spacer %1x%2 %3")
                .arg(hint.width())
                .arg(hint.height())
                .arg(policy == QSizePolicy::Expanding   ? "Expanding"
                         : policy == QSizePolicy::Fixed ? "Fixed"
                                                        : "other");
        }
        return QStringLiteral("?");
    }

    // The casts go by base class, so the QAbstractButton one covers tool buttons, push buttons and
    // check boxes alike. An object of any other kind gives a null string, which compares equal to
    // the empty text in the objects table.
    static QString textOf(QObject* object)
    {
        if (auto* menu = qobject_cast<QMenu*>(object))
            return menu->title();
        if (auto* action = qobject_cast<QAction*>(object))
            return action->text();
        if (auto* label = qobject_cast<QLabel*>(object))
            return label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(object))
            return button->text();
        if (auto* edit = qobject_cast<QLineEdit*>(object))
            return edit->text();
        return QString();
    }

private slots:
    // Qt Test runs this before the other slots, which all but one rely on the form being in place.
    void initTestCase() { m_ui.setupUi(&m_window); }

    void window()
    {
        // The window had no name before setupUi(), so it takes the form's. The test after this one
        // covers a window that already has a name.
        QCOMPARE(m_window.objectName(), QStringLiteral("Varnix"));
        // windowTitle() returns the text with its [*] placeholder still in it; on screen Qt
        // replaces that with a modified mark or drops it.
        QCOMPARE(m_window.windowTitle(), QStringLiteral("ZoZer[*]"));
        // Read before any test shows the window, so this is the size the form sets and not one a
        // window manager has adjusted. Slots run in the order they are declared, which keeps the
        // focus test after this one.
        QCOMPARE(m_window.size(), QSize(701, 569));
        QCOMPARE(m_window.centralWidget(), m_ui.centralwidget);
        QCOMPARE(m_window.menuBar(), m_ui.menubar);
        QCOMPARE(m_window.statusBar(), m_ui.statusbar);
    }

    void existingObjectNameIsKept()
    {
        QMainWindow window;
        window.setObjectName(QStringLiteral("Elsewhere"));
        Ui::Varnix ui;
        ui.setupUi(&window);
        QCOMPARE(window.objectName(), QStringLiteral("Elsewhere"));
    }

    // The parent column follows Qt's ownership, not the visual nesting. The layout
    // horizontalLayout_2 has the outer layout gridLayout_2 as its parent, but the button
    // fitToWindow placed inside it belongs to the widget frame.
    void objects_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("text");

        // Plain C strings keep the rows short, and the loop at the end converts them. The name
        // also serves as the tag of the test row, so a failure names the object at once.
        const struct
        {
            const char* name;
            const char* className;
            const char* parent;
            // Empty both for kinds without a text, such as layouts and frames, and for fields that
            // start blank.
            const char* text;
        } rows[] = {
            {"actionOpen", "QAction", "Varnix", "Open ..."},
            {"actionSave", "QAction", "Varnix", "Save"},
            {"actionExit", "QAction", "Varnix", "Exit"},
            {"actionClose", "QAction", "Varnix", "Close"},
            {"actionSave_As", "QAction", "Varnix", "Save As..."},
            {"actionOpen_Segmented_Image", "QAction", "Varnix", "Open Segmented Image..."},
            {"centralwidget", "QWidget", "Varnix", ""},
            {"verticalLayout_2", "QVBoxLayout", "centralwidget", ""},
            {"splitter", "QSplitter", "centralwidget", ""},
            {"frame", "QFrame", "splitter", ""},
            {"gridLayout_2", "QGridLayout", "frame", ""},
            {"originalImageTitle", "ElidedLabel", "frame", "Original Image"},
            {"horizontalLayout_2", "QHBoxLayout", "gridLayout_2", ""},
            {"fitToWindow", "QToolButton", "frame", "..."},
            {"zoomIn", "QToolButton", "frame", "..."},
            {"zoomOut", "QToolButton", "frame", "..."},
            {"originalImageGView", "QGraphicsView", "frame", ""},
            {"SegmentedImageFrame", "QFrame", "splitter", ""},
            {"gridLayout", "QGridLayout", "SegmentedImageFrame", ""},
            {"mountImageTitle", "ElidedLabel", "SegmentedImageFrame", "Segmented Image"},
            {"horizontalLayout_7", "QHBoxLayout", "gridLayout", ""},
            {"fitToWindow_mount", "QToolButton", "SegmentedImageFrame", "..."},
            {"zoomIn_mount", "QToolButton", "SegmentedImageFrame", "..."},
            {"zoomOut_mount", "QToolButton", "SegmentedImageFrame", "..."},
            {"compositeWithOriginal", "QCheckBox", "SegmentedImageFrame",
             "Composite With Original"},
            {"modeComboBox", "QComboBox", "SegmentedImageFrame", ""},
            {"mountImageGView", "QGraphicsView", "SegmentedImageFrame", ""},
            {"gridLayout_7", "QGridLayout", "verticalLayout_2", ""},
            {"line_4", "QFrame", "centralwidget", ""},
            {"label_18", "QLabel", "centralwidget", "ZO-ZER Parameters"},
            {"horizontalLayout", "QHBoxLayout", "verticalLayout_2", ""},
            {"label_8", "QLabel", "centralwidget", "Capillarity:"},
            // The window fills the parameter fields from ParameterTable.
            {"m_Beta", "QLineEdit", "centralwidget", ""},
            {"label_9", "QLabel", "centralwidget", "Constitution:"},
            {"m_Gamma", "QLineEdit", "centralwidget", ""},
            {"label_11", "QLabel", "centralwidget", "EM Loops:"},
            {"m_EmIterations", "QSpinBox", "centralwidget", ""},
            {"label_10", "QLabel", "centralwidget", "MPM Loops:"},
            {"m_MpmIterations", "QSpinBox", "centralwidget", ""},
            {"label_12", "QLabel", "centralwidget", "Classes:"},
            {"m_NumClasses", "QSpinBox", "centralwidget", ""},
            {"horizontalLayout_3", "QHBoxLayout", "verticalLayout_2", ""},
            {"aboutBtn", "QPushButton", "centralwidget", " ? "},
            {"progressBar", "QProgressBar", "centralwidget", ""},
            {"m_SegmentBtn", "QPushButton", "centralwidget", "Segment"},
            {"menubar", "QMenuBar", "Varnix", ""},
            {"menuFile", "QMenu", "menubar", "File"},
            {"menu_RecentFiles", "QMenu", "menuFile", "Recent Files"},
            {"statusbar", "QStatusBar", "Varnix", ""},
        };
        for (const auto& row : rows)
            QTest::newRow(row.name)
                << QString::fromLatin1(row.name) << QString::fromLatin1(row.className)
                << QString::fromLatin1(row.parent) << QString::fromLatin1(row.text);
    }

    void objects()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, parent);
        QFETCH(QString, text);

        // Fetches every match instead of the first, so that two objects sharing a name fail here;
        // the other tests look up by name and would silently get one of them.
        const QList<QObject*> matches = m_window.findChildren<QObject*>(name);
        QCOMPARE(matches.size(), 1);
        QObject* object = matches.first();
        // The meta-object gives the most derived class, so a title that became an ordinary QLabel
        // would no longer match ElidedLabel.
        QCOMPARE(QString::fromLatin1(object->metaObject()->className()), className);
        QVERIFY(object->parent());
        QCOMPARE(object->parent()->objectName(), parent);
        QCOMPARE(textOf(object), text);
    }

    // Items are listed in the order the layout holds them. In a grid each one starts with row,
    // column, row span and column span, so "1,0,1,2 line_4" is a line in the second row that
    // covers two columns from the first. A spacing of -1, or margins with a negative left side,
    // means that layouts() makes no comparison for that value.
    void layouts_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<QMargins>("margins");

        const QMargins none(0, 0, 0, 0);
        const QMargins styled(-1, -1, -1, -1); // not checked
        QTest::newRow("central column")
            << "verticalLayout_2"
            << QStringList{"splitter", "gridLayout_7", "horizontalLayout", "horizontalLayout_3"}
            << 3 << QMargins(4, 4, 4, 4);
        QTest::newRow("original pane")
            << "gridLayout_2"
            << QStringList{"0,0,1,1 originalImageTitle", "1,0,1,1 horizontalLayout_2",
                           "2,0,1,1 originalImageGView"}
            << -1 << none;
        QTest::newRow("original tools")
            << "horizontalLayout_2"
            << QStringList{"fitToWindow", "zoomIn", "zoomOut", "spacer 40x20 Expanding"} << -1
            << styled;
        QTest::newRow("segmented pane")
            << "gridLayout"
            << QStringList{"0,0,1,1 mountImageTitle", "1,0,1,1 horizontalLayout_7",
                           "2,0,1,1 mountImageGView"}
            << -1 << none;
        QTest::newRow("segmented tools")
            << "horizontalLayout_7"
            << QStringList{"fitToWindow_mount",  "zoomIn_mount",          "zoomOut_mount",
                           "spacer 12x20 Fixed", "compositeWithOriginal", "spacer 12x20 Fixed",
                           "modeComboBox",       "spacer 40x20 Expanding"}
            << 2 << styled;
        // A grid keeps its items in the order they were added, not by cell, which is why the
        // spacer in column 1 comes ahead of the label in column 0.
        QTest::newRow("heading") << "gridLayout_7"
                                 << QStringList{"0,1,1,1 spacer 40x20 Expanding", "1,0,1,2 line_4",
                                                "0,0,1,1 label_18"}
                                 << 0 << styled;
        // Fixed spacers part the label and field pairs, and the expanding one at the end takes the
        // spare width, so the row stays packed to the left.
        QTest::newRow("parameters")
            << "horizontalLayout"
            << QStringList{"label_8",  "m_Beta",          "spacer 12x20 Fixed",
                           "label_9",  "m_Gamma",         "spacer 12x20 Fixed",
                           "label_11", "m_EmIterations",  "spacer 12x20 Fixed",
                           "label_10", "m_MpmIterations", "spacer 12x20 Fixed",
                           "label_12", "m_NumClasses",    "spacer 40x20 Expanding"}
            << -1 << styled;
        QTest::newRow("bottom row")
            << "horizontalLayout_3" << QStringList{"aboutBtn", "progressBar", "m_SegmentBtn"} << 8
            << styled;
    }

    void layouts()
    {
        QFETCH(QString, layout);
        QFETCH(QStringList, items);
        QFETCH(int, spacing);
        QFETCH(QMargins, margins);

        auto* box = m_window.findChild<QLayout*>(layout);
        QVERIFY(box);
        // Null for the row and column layouts, whose entries then get no cell numbers in front.
        auto* grid = qobject_cast<QGridLayout*>(box);
        QStringList actual;
        for (int i = 0; i < box->count(); ++i) {
            QString entry = describe(box->itemAt(i));
            if (grid) {
                int row, column, rowSpan, columnSpan;
                grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
                entry.prepend(QStringLiteral("%1,%2,%3,%4 ")
                                  .arg(row)
                                  .arg(column)
                                  .arg(rowSpan)
                                  .arg(columnSpan));
            }
            actual << entry;
        }
        // Comparing the complete lists catches a missing, extra or swapped item in a single check.
        QCOMPARE(actual, items);
        if (spacing >= 0)
            QCOMPARE(box->spacing(), spacing);
        // The left margin alone decides whether to compare, but the comparison then covers all
        // four sides.
        if (margins.left() >= 0)
            QCOMPARE(box->contentsMargins(), margins);
    }

    void splitterPanes()
    {
        QCOMPARE(m_ui.splitter->orientation(), Qt::Horizontal);
        QCOMPARE(m_ui.splitter->count(), 2);
        // Index 0 is the left pane of a horizontal splitter in a left-to-right layout, so this
        // fixes the original image before the segmented one.
        QCOMPARE(m_ui.splitter->widget(0), m_ui.frame);
        QCOMPARE(m_ui.splitter->widget(1), m_ui.SegmentedImageFrame);
        QCOMPARE(m_ui.splitter->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(m_ui.splitter->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        for (QFrame* frame : {m_ui.frame, m_ui.SegmentedImageFrame}) {
            QCOMPARE(frame->frameShape(), QFrame::StyledPanel);
            QCOMPARE(frame->frameShadow(), QFrame::Raised);
        }
        QCOMPARE(m_ui.line_4->frameShape(), QFrame::HLine);
        QCOMPARE(m_ui.line_4->frameShadow(), QFrame::Sunken);
    }

    void paneTitles()
    {
        QVERIFY(m_ui.originalImageTitle->font().bold());
        QVERIFY(m_ui.mountImageTitle->font().bold());
        QCOMPARE(m_ui.originalImageTitle->alignment(), Qt::AlignCenter);
        QCOMPARE(m_ui.mountImageTitle->alignment(), Qt::AlignCenter);
        // The two titles differ in this setting, and the test holds each to its own value. In a
        // QLabel it affects a pixmap, not the text.
        QVERIFY(m_ui.originalImageTitle->hasScaledContents());
        QVERIFY(!m_ui.mountImageTitle->hasScaledContents());
        QCOMPARE(m_ui.originalImageTitle->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    }

    // The numbers in the label names don't follow the order on screen: label_11 belongs to the EM
    // loops and comes before label_10, which belongs to the MPM loops. A wrong pair here would
    // still find both widgets, so the pairing has to be read from the layout table.
    void parameterRow_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("field");
        QTest::newRow("capillarity") << "label_8"
                                     << "m_Beta";
        QTest::newRow("constitution") << "label_9"
                                      << "m_Gamma";
        QTest::newRow("EM loops") << "label_11"
                                  << "m_EmIterations";
        QTest::newRow("MPM loops") << "label_10"
                                   << "m_MpmIterations";
        QTest::newRow("classes") << "label_12"
                                 << "m_NumClasses";
    }

    // Each field is exactly 60 pixels wide and its label sits right-aligned
    // before it.
    void parameterRow()
    {
        QFETCH(QString, label);
        QFETCH(QString, field);

        auto* text = m_window.findChild<QLabel*>(label);
        // Looked up as a plain QWidget because the fields are of two kinds, line edits and spin
        // boxes.
        auto* widget = m_window.findChild<QWidget*>(field);
        QVERIFY(text && widget);
        QCOMPARE(text->alignment(), Qt::AlignRight | Qt::AlignVCenter);
        QVERIFY(!text->hasScaledContents());
        // Equal minimum and maximum widths pin the field at that size, whatever the layout has to
        // spare.
        QCOMPARE(widget->minimumWidth(), 60);
        QCOMPARE(widget->maximumWidth(), 60);
        QCOMPARE(widget->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        // True for m_Beta and m_Gamma; the spin boxes skip this block. The form itself puts no
        // limit on what can be typed into the two line edits.
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            QVERIFY(!edit->validator());
            QVERIFY(edit->inputMask().isEmpty());
        }
    }

    void fileMenuOrder()
    {
        QCOMPARE(m_ui.menubar->actions().size(), 1);
        // A menu appears in a menu bar, or in another menu, through its menuAction(), so that is
        // what the list of actions holds.
        QCOMPARE(m_ui.menubar->actions().first(), m_ui.menuFile->menuAction());

        QStringList entries;
        // A separator has no text to compare, so dashes mark its place and its position is checked
        // along with the entries.
        for (QAction* action : m_ui.menuFile->actions())
            entries << (action->isSeparator() ? QStringLiteral("---") : action->text());
        QCOMPARE(entries,
                 (QStringList{"Open ...", "Open Segmented Image...", "Save", "Save As...", "---",
                              "Close", "---", "Recent Files", "Exit"}));
        // Position 7 counts the separators too: four entries, a separator, Close and another
        // separator take 0 to 6, then Recent Files follows. Adding an entry above it shifts this
        // index.
        QCOMPARE(m_ui.menuFile->actions().at(7)->menu(), m_ui.menu_RecentFiles);
        // The form supplies an empty submenu; its entries are not part of the form.
        QVERIFY(m_ui.menu_RecentFiles->actions().isEmpty());
    }

    // Opening shares the letter O and saving the letter S between two actions each, with Shift
    // telling them apart, so a lost modifier would make two actions claim the same keys.
    void shortcuts_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::newRow("open") << "actionOpen" << QKeySequence(Qt::CTRL | Qt::Key_O);
        QTest::newRow("save") << "actionSave" << QKeySequence(Qt::CTRL | Qt::Key_S);
        QTest::newRow("exit") << "actionExit" << QKeySequence(Qt::CTRL | Qt::Key_Q);
        QTest::newRow("close") << "actionClose" << QKeySequence(Qt::CTRL | Qt::Key_W);
        QTest::newRow("save as") << "actionSave_As"
                                 << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
        QTest::newRow("open segmented")
            << "actionOpen_Segmented_Image" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O);
    }

    void shortcuts()
    {
        QFETCH(QString, action);
        QFETCH(QKeySequence, shortcut);
        auto* item = m_window.findChild<QAction*>(action);
        QVERIFY(item);
        QCOMPARE(item->shortcut(), shortcut);
    }

    void openSegmentedToolTip()
    {
        // The tool tip leaves off the three dots that end the action's menu text.
        QCOMPARE(m_ui.actionOpen_Segmented_Image->toolTip(),
                 QStringLiteral("Open Segmented Image"));
    }

    void bottomRow()
    {
        QVERIFY(!m_ui.aboutBtn->isFlat());
        QCOMPARE(m_ui.progressBar->minimum(), 0);
        QCOMPARE(m_ui.progressBar->maximum(), 100);
        QCOMPARE(m_ui.progressBar->value(), 0);
        QVERIFY(m_ui.m_SegmentBtn->isDefault());
        // Click focus leaves the button out of the tab order; the focus test below tries this out
        // with real key presses.
        QCOMPARE(m_ui.m_SegmentBtn->focusPolicy(), Qt::ClickFocus);
        QVERIFY(!m_ui.compositeWithOriginal->isChecked());
        // The form adds no modes, so the box stays empty until other code fills it.
        QCOMPARE(m_ui.modeComboBox->count(), 0);
    }

    // Tabbing walks the whole focus chain without ever landing on "Segment";
    // a click gives it focus.
    void segmentButtonTakesFocusOnlyByClick()
    {
        m_window.show();
        m_window.activateWindow();
        // Keyboard focus exists only in an active window, so without this wait setFocus() would
        // merely note the wish and focusWidget() could still be null.
        QVERIFY(QTest::qWaitForWindowActive(&m_window));
        m_ui.m_Beta->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), m_ui.m_Beta);

        QSet<QWidget*> visited;
        // Forty presses exceed the 17 buttons, views, boxes and fields in the form, so the walk
        // gets round to where it began. The receiver is read again before each press because the
        // previous one moved the focus.
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited.insert(QApplication::focusWidget());
        }
        // These two show that the walk really passed through the parameter row and the bottom row.
        // Had the focus stuck on one widget, the check on the Segment button would pass without
        // proving anything.
        QVERIFY(visited.contains(m_ui.m_NumClasses));
        QVERIFY(visited.contains(m_ui.aboutBtn));
        QVERIFY(!visited.contains(m_ui.m_SegmentBtn));

        QTest::mouseClick(m_ui.m_SegmentBtn, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), m_ui.m_SegmentBtn);
        // The window is shared with the tests that follow, so it goes back to being hidden.
        m_window.hide();
    }

    void icons_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("segmented");
        QTest::newRow("fit") << "fitToWindow"
                             << "fitToWindow_mount";
        QTest::newRow("zoom in") << "zoomIn"
                                 << "zoomIn_mount";
        QTest::newRow("zoom out") << "zoomOut"
                                  << "zoomOut_mount";
    }

    // Both buttons of a kind carry the same icon object, drawn from the
    // compiled-in resources.
    void icons()
    {
        QFETCH(QString, original);
        QFETCH(QString, segmented);
        auto* left = m_window.findChild<QToolButton*>(original);
        auto* right = m_window.findChild<QToolButton*>(segmented);
        QVERIFY(left && right);
        // QVERIFY has returned when either is null; the analyser cannot see that.
        // NOLINTNEXTLINE(clang-analyzer-core.CallAndMessage)
        QVERIFY(!left->icon().isNull());
        // Copies of one QIcon share a cache key, while two icons loaded separately get different
        // keys even from the same file. Equal keys therefore mean one shared icon, not just the
        // same picture.
        QCOMPARE(left->icon().cacheKey(), right->icon().cacheKey());
        // An icon counts as non-null once it has a file name, even if that file can't be read.
        // Drawing a pixmap shows that the image was really found.
        QVERIFY(!left->icon().pixmap(QSize(32, 32)).isNull());
        QCOMPARE(left->icon().availableSizes(), QList<QSize>{QSize(32, 32)});
    }

    void threeDifferentIcons()
    {
        // The set drops duplicates, so three keys remain only if no two icons are the same. One
        // pane is enough, as icons() ties the other pane's buttons to these.
        const QSet<qint64> keys{m_ui.fitToWindow->icon().cacheKey(), m_ui.zoomIn->icon().cacheKey(),
                                m_ui.zoomOut->icon().cacheKey()};
        QCOMPARE(keys.size(), 3);
    }
};

// Creates the application object before the test object, which the QMainWindow member needs in
// order to be constructed.
QTEST_MAIN(TestVarnixForm)
#include "tst_varnixform.moc"
