/*
 * Checks path completion against a real temporary folder, with one model shared by folder
 * completers and another by file completers. initTestCase() builds the folder and waits until both
 * models have listed it, because completions() reads what a model already holds and does not wait.
 * The slots that compare completions rely on that listing. The last slot instead types into a line
 * edit over an unlisted folder and polls until the popup fills.
 */
#include "widgets/QPyloFileCompleter.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every completion the completer offers for prefix, sorted.
QStringList completions(QCompleter& completer, const QString& prefix)
{
    completer.setCompletionPrefix(prefix);
    QStringList paths;
    // setCurrentRow() returns false once row passes the last match, which ends the loop; without a
    // match the list stays empty.
    for (int row = 0; completer.setCurrentRow(row); ++row)
        paths.append(completer.currentCompletion());
    paths.sort();
    return paths;
}

} // namespace

class TestFileCompleter final : public QObject
{
    Q_OBJECT

private:
    // Starts listing folder in model and waits until the listing is complete;
    // a model announces that only once per folder.
    static bool loadFolder(QFileSystemModel* model, const QString& folder)
    {
        // The spy has to exist before the fetch, or an early announcement would be missed and the
        // wait would time out.
        QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
        const QModelIndex index = model->index(folder);
        if (model->canFetchMore(index))
            model->fetchMore(index);
        // Matching the argument keeps another folder's announcement from ending the wait. For a
        // folder the model announced before this call, the wait runs out and gives false.
        return QTest::qWaitFor([&] { return loaded.contains(QList<QVariant>{folder}); });
    }

    QString pathOf(const QString& name) const { return m_root + QLatin1Char('/') + name; }

    QTemporaryDir m_dir;
    QString m_root;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Later comparisons are on text, so symbolic links in the temporary path are resolved
        // once, here.
        m_root = QDir(m_dir.path()).canonicalPath();
        QDir root(m_root);
        QVERIFY(root.mkdir(QStringLiteral("dirA")));
        QVERIFY(root.mkdir(QStringLiteral("dir.b")));
        for (const char* name : {"a.txt", "noext"}) {
            QFile file(root.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(loadFolder(pathDirModel(), m_root));
        QVERIFY(loadFolder(fileDirModel(), m_root));
    }

    void completersOfAKindShareOneModel()
    {
        // Turns null if the model is deleted, so the check after the block shows that the model
        // outlives the completers using it.
        QPointer<QFileSystemModel> folders;
        {
            QPyloFileCompleter first(nullptr, true);
            QPyloFileCompleter second(nullptr, true);
            QPyloFileCompleter files(nullptr, false);
            QCOMPARE(first.model(), pathDirModel());
            QCOMPARE(second.model(), pathDirModel());
            QCOMPARE(files.model(), fileDirModel());
            QVERIFY(pathDirModel() != fileDirModel());
            folders = pathDirModel();
        }
        QVERIFY(folders);
        QCOMPARE(QPyloFileCompleter(nullptr, true).model(), folders.data());
    }

    void folderCompleterOffersNoFiles()
    {
        QPyloFileCompleter completer(nullptr, true);
        // Sorting goes by character code, and '.' (46) comes before 'A' (65), so dir.b precedes
        // dirA.
        QCOMPARE(completions(completer, m_root + QLatin1Char('/')),
                 QStringList({pathOf("dir.b"), pathOf("dirA")}));
    }

    void fileCompleterOffersFoldersAndDottedFiles()
    {
        QPyloFileCompleter completer(nullptr, false);
        // noext is in the folder but not expected: a file without a dot in its name is not
        // offered, while a folder needs none.
        QCOMPARE(completions(completer, m_root + QLatin1Char('/')),
                 QStringList({pathOf("a.txt"), pathOf("dir.b"), pathOf("dirA")}));
        QCOMPARE(completions(completer, pathOf("n")), QStringList());
        QCOMPARE(completions(completer, pathOf("a")), QStringList({pathOf("a.txt")}));
    }

    void completedPathsUseSlashes()
    {
        QPyloFileCompleter completer(nullptr, false);
        const QStringList paths = completions(completer, pathOf("a"));
        QCOMPARE(paths.size(), 1);
        QVERIFY(!paths.first().contains(QLatin1Char('\\')));
        // For a root such as /tmp/x, with two slashes, /tmp/x/a.txt must have three: one separator
        // added, none doubled.
        QCOMPARE(paths.first().count(QLatin1Char('/')), m_root.count(QLatin1Char('/')) + 1);
    }

    // What a user sees: typing into a line edit pops up the matching entries
    // of a folder nobody has listed yet, and choosing one puts its full path
    // into the edit.
    void lineEditCompletesTypedPrefix()
    {
        QTemporaryDir fresh;
        QVERIFY(fresh.isValid());
        const QString folder = QDir(fresh.path()).canonicalPath();
        QVERIFY(QDir(folder).mkdir(QStringLiteral("run1")));
        QVERIFY(QDir(folder).mkdir(QStringLiteral("run2")));

        QLineEdit edit;
        auto* completer = new QPyloFileCompleter(&edit, true);
        edit.setCompleter(completer);
        edit.show();
        edit.activateWindow();
        edit.setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));

        QTest::keyClicks(&edit, folder + QStringLiteral("/run"));
        // The model lists the folder in the background, so both checks poll instead of testing
        // once.
        QTRY_VERIFY(completer->popup()->isVisible());
        QTRY_COMPARE(completer->completionCount(), 2);

        QTest::keyClick(completer->popup(), Qt::Key_Down);
        QTest::keyClick(completer->popup(), Qt::Key_Return);
        // The order of rows in the popup is not under test, so either folder will do.
        const QStringList offered = {folder + QStringLiteral("/run1"),
                                     folder + QStringLiteral("/run2")};
        QVERIFY2(offered.contains(edit.text()), qPrintable(edit.text()));
    }
};

QTEST_MAIN(TestFileCompleter)
#include "tst_filecompleter.moc"
