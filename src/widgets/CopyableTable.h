#pragma once

#include <QString>
#include <QTableWidget>

// A table of figures that a user copies into a spreadsheet or a notebook:
// Ctrl+C (the platform's copy key) puts the whole table on the clipboard
// as tab-separated text with its header, whatever is selected. Its cells
// are made with cell(): read-only, right-aligned unless told otherwise.
class CopyableTable : public QTableWidget
{
    Q_OBJECT

public:
    CopyableTable(int columns, QWidget* parent = nullptr);

    // The table as text: a header line, then one line per row, the cells
    // of the columns shown, as shown, separated by tabs. A header of
    // several lines is written on one, its lines separated by spaces.
    QString text() const;
    // Puts text() on the clipboard.
    void copy() const;

protected:
    static QTableWidgetItem* cell(const QString& text, Qt::Alignment alignment = Qt::AlignRight);

    void keyPressEvent(QKeyEvent* event) override;
};
