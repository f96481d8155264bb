#pragma once

#include <QList>
#include <QString>

// The help on the run parameters that the window shows, from
// ParameterTable, in one place for the fields' tooltips, their What's This
// texts and Help > Parameters.
class ParameterHelp final
{
public:
    ParameterHelp() = delete;

    struct Entry
    {
        QString key; // the field's object name, its settings key
        QString label; // what the help calls the parameter
        QString toolTip; // one line: what it does and its range
        QString whatsThis; // what it does, its range, what to change when
    };

    // One entry per parameter that has a window field, in the table's
    // order, which is the fields' order in the form.
    static QList<Entry> entries();
    // Every entry as HTML, for a page of its own.
    static QString page();
};
