#pragma once

#include <QList>
#include <QString>

// The help on the five segmentation parameters, in one place for the
// fields' tooltips, their What's This texts and Help > Parameters.
class ParameterHelp final
{
public:
    ParameterHelp() = delete;

    struct Entry
    {
        QString label; // the field's label, as the form shows it
        QString toolTip; // one line: what it does and its range
        QString whatsThis; // what it does, its range, what to change when
    };

    // Capillarity, Constitution, EM loops, MPM loops, classes: the fields'
    // order in the form.
    static QList<Entry> entries();
    // Every entry as HTML, for a page of its own.
    static QString page();
};
