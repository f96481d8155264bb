/*
 * Puts a parameter choice into one translated status text, built up piece by piece. The message
 * starts from the winning candidate, adds the runner-up and a note on sparse classes when they
 * apply, and ends with what stays unchanged. Both candidates go through the same two formatters,
 * so their figures compare directly.
 */
#include "app/SuggestionText.h"

#include "kernel/ParameterTable.h"
#include "report/ChoiceTable.h"

namespace {

QString criterion(double value)
{
    return QString::fromStdString(ChoiceTable::criterionText(value));
}

} // namespace

QString SuggestionText::values(int classes, float beta, int emIterations)
{
    // Widening the float directly would expose its binary error: 0.1f becomes 0.10000000149 as a
    // double.
    const QString capillarity = QString::fromStdString(
        ParameterTable::numberText(ParameterTable::shortestDecimal(beta)));
    // One arg call with three strings fills all markers in a single pass, so inserted text is
    // never searched for markers.
    return tr("%1, Capillarity %2 and %3")
        .arg(classes == 1 ? tr("1 class") : tr("%1 classes").arg(classes), capillarity,
             emIterations == 1 ? tr("1 EM loop") : tr("%1 EM loops").arg(emIterations));
}

QString SuggestionText::message(const ParameterChoice::Result& choice, int width, int height)
{
    const ParameterChoice::Candidate* chosen = choice.chosen();
    if (!chosen)
        return QString();
    QString text =
        tr("Suggested %1, the best of %2 trial runs on %3 by a criterion that weighs how well the "
           "classes and their layout explain the grays against the number of classes (smaller is "
           "better): %4")
            .arg(values(chosen->classes, chosen->beta, chosen->emIterations))
            .arg(choice.candidates.size())
            .arg(QString::fromStdString(ChoiceTable::regionText(choice.reduced, width, height)),
                 criterion(chosen->criterion));
    // A negative index means there is no runner-up; the comparison is then left out and the full
    // stop below still closes the sentence.
    const int next = ParameterChoice::runnerUp(choice);
    if (next >= 0) {
        const ParameterChoice::Candidate& second = choice.candidates[std::size_t(next)];
        // The gap is subtracted before formatting: 483039.5 against 482001.9 gives 1037.6 more.
        text += tr(", against %1 (%2 more) for the next best, %3")
                    .arg(criterion(second.criterion),
                         criterion(second.criterion - chosen->criterion),
                         values(second.classes, second.beta, second.emIterations));
    }
    text += QLatin1Char('.');
    // A class the trial result all but left empty is counted by the
    // criterion, and a reader would otherwise count the phases wrong.
    if (chosen->classesShown < chosen->classes)
        text += tr(" Of the classes, %1 hold 1% of the pixels or more there.")
                    .arg(chosen->classesShown);
    text += tr(" Constitution and the MPM loops are kept; Segment runs these values on the whole "
               "image.");
    return text;
}
