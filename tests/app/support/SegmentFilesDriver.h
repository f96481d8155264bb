#pragma once

#include "app/SegmentFilesDialog.h"
#include "app/support/WindowUnderTest.h"

#include <QPushButton>
#include <QString>
#include <QStringList>

// Works the window's File > Segment Files... dialog as a user would: opened
// from the menu's action, its choosers answered through the window's
// scripted dialogs, its buttons clicked and its list read.
class SegmentFilesDriver final
{
public:
    // Opens the dialog and waits until it is shown.
    explicit SegmentFilesDriver(WindowUnderTest& window);

    // The dialog was found and shown.
    bool isShown() const { return m_Shown; }
    SegmentFilesDialog* dialog() const { return m_Dialog; }
    template <typename T> T* widget(const char* name) const
    {
        return m_Dialog->findChild<T*>(QString::fromLatin1(name));
    }

    // Browse... of each field, answered with path.
    void chooseFolder(const QString& folder, const QString& pattern = QStringLiteral("*.tif"));
    void chooseOutputFolder(const QString& folder);
    void chooseReport(const QString& path);

    QPushButton* startButton() const;
    // Presses "Segment Files" and waits until the batch has ended; false
    // when none started or it did not end in time.
    bool segmentAndWait();
    bool waitUntilEnded();

    int rows() const;
    QString file(int row) const;
    QString state(int row) const;
    QString details(int row) const;
    // The tip of the row's details, as the list set it.
    QString detailsTip(int row) const;
    // The row of the file of that name; -1 when none.
    int rowOf(const QString& fileName) const;
    QStringList states() const;
    // Whether the row's file was segmented and written: "Done", or
    // "Warned" when its result raised warnings.
    bool isWritten(int row) const;
    // The rows for which isWritten holds.
    int writtenRows() const;
    QString summary() const;
    // A double-click on the row's file name.
    void doubleClick(int row);

private:
    QString cell(int row, int column) const;

    WindowUnderTest& m_Window;
    SegmentFilesDialog* m_Dialog = nullptr;
    bool m_Shown = false;
};
