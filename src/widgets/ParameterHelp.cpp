/*
 * Holds the wording of the parameter help and hands it out as data. entries() is the single
 * source: it builds the list from string literals, passing each one through the local tr() on the
 * way, and page() makes its HTML from that same list. Nothing is cached, so a text changed here
 * reaches both on their next call.
 */
#include "widgets/ParameterHelp.h"

#include <QCoreApplication>

namespace {

// A free function standing in for QObject::tr(), since ParameterHelp is no QObject. The context
// given here is the one under which a translation must list these texts; under another context the
// lookup finds nothing and the source text comes back unchanged.
QString tr(const char* text)
{
    return QCoreApplication::translate("ParameterHelp", text);
}

} // namespace

// Translates at the time of the call, so a list fetched before a translator is installed keeps the
// untranslated texts. The adjacent literals inside one tr() are joined into a single source
// string, which is the lookup key: changing one word of a paragraph also detaches it from its
// existing translation.
QList<ParameterHelp::Entry> ParameterHelp::entries()
{
    return {
        {tr("Capillarity"),
         tr("Smoothing weight: how strongly a pixel follows its eight neighbours' class. Any "
            "number, usually 0.1 to 10."),
         tr("<p><b>Capillarity</b> is the smoothing weight of the segmentation: how strongly a "
            "pixel is drawn into the class of its eight neighbours. The EM loops raise it from "
            "this value to 25 times it. Any number; 0 leaves every pixel to its gray value "
            "alone, and text that is not a number runs as 0. Useful values lie between about "
            "0.1 and 10.</p>"
            "<p>When the result is <b>too noisy</b> (speckles, ragged borders), raise it. When "
            "<b>classes merge</b> or a small phase disappears, lower it, for example to 0.5, "
            "and give the run more EM loops.</p>")},
        {tr("Constitution"),
         tr("Class offset subtracted from every class's score. Any number; usually left "
            "near 0."),
         tr("<p><b>Constitution</b> is an offset taken off every class's score in each "
            "sampling step. Any number; text that is not a number runs as 0. The same offset "
            "goes to every class, so it changes the result little; leave it near 0 unless you "
            "compare with earlier runs that used another value.</p>")},
        {tr("EM loops"), tr("Rounds of re-estimating the class means and spreads: 1 to 32000."),
         tr("<p><b>EM loops</b> is the number of rounds in which the class means and variances "
            "are estimated again from the current labels, 1 to 32000. Each round runs the MPM "
            "loops once. The run's time grows with EM loops times MPM loops.</p>"
            "<p>When <b>classes merge</b> or a class is left nearly empty, give more EM loops "
            "(for example 20), so that the classes can settle on the phases.</p>")},
        {tr("MPM loops"), tr("Sampling sweeps over the image in each EM loop: 1 to 32000."),
         tr("<p><b>MPM loops</b> is the number of sampling sweeps over the whole image in "
            "each EM loop, 1 to 32000. More sweeps give steadier labels and class estimates "
            "at a proportional cost in time.</p>"
            "<p>When the result is <b>too noisy</b> or changes from run to run of slightly "
            "different settings, give more MPM loops.</p>")},
        {tr("Number of classes"),
         tr("How many phases to find: 1 to 99; class k is written as gray "
            "k x 255 / (classes - 1)."),
         tr("<p><b>Number of classes</b> is how many phases the image is divided into, 1 to 99. "
            "Class k is written as gray value k x 255 / (classes - 1): two classes give 0 and "
            "255, three give 0, 127 and 255.</p>"
            "<p>When a class ends <b>empty or nearly empty</b>, or two classes have nearly the "
            "same mean, the image holds fewer phases than classes: try one class fewer.</p>")},
    };
}

// Takes only the whatsThis texts. They need no headings or separators between them, because each
// is made of whole paragraphs and opens with its parameter's name in bold; a new entry has to do
// the same.
QString ParameterHelp::page()
{
    QString html;
    for (const Entry& entry : entries())
        html += entry.whatsThis;
    return html;
}
