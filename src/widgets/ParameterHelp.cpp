/*
 * Builds the help entries from the parameter table anew on each call, so that they follow the
 * translation installed at that time; page() joins the long texts of the same entries.
 */
#include "widgets/ParameterHelp.h"

#include "kernel/ParameterTable.h"

#include <QCoreApplication>

namespace {

// The table's text in the user's language, its placeholders filled in.
QString translatedHelp(const ParameterTable::Declaration& parameter, const std::string& text)
{
    // Translated before the placeholders are filled in, since the translation is looked up by the
    // source text, which a filled-in range would change.
    const QString translated = QCoreApplication::translate("ParameterTable", text.c_str());
    return QString::fromStdString(ParameterTable::helpText(parameter, translated.toStdString()));
}

} // namespace

QList<ParameterHelp::Entry> ParameterHelp::entries()
{
    QList<Entry> entries;
    for (const ParameterTable::Declaration& parameter : ParameterTable::declarations()) {
        // A null key marks a parameter without a window field.
        if (!parameter.settingsKey)
            continue;
        entries.append({QString::fromLatin1(parameter.settingsKey),
                        QCoreApplication::translate("ParameterTable", parameter.label),
                        translatedHelp(parameter, parameter.toolTip),
                        translatedHelp(parameter, parameter.whatsThis)});
    }
    return entries;
}

QString ParameterHelp::page()
{
    QString html;
    for (const Entry& entry : entries())
        html += entry.whatsThis;
    return html;
}
