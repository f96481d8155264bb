/*
 * Turns the result of a parameter choice into console text: a sentence naming the winner, a
 * header, then rows of criterion values. lines() drives the other functions and returns nothing
 * when there is no winner. It first collects the distinct numbers of EM loops, because these fix
 * the columns that header and rows share, and then walks the candidates once in their stored
 * order, cutting them into rows.
 */
#include "report/ChoiceTable.h"

#include "kernel/ParameterTable.h"
#include "report/ReportText.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int NumberWidth = 12;

// Right-aligns text with leading spaces. Text as wide as the column or wider comes back uncut, so
// a long value shifts its row instead of losing digits.
std::string padded(const std::string& text, std::size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

} // namespace

std::string ChoiceTable::criterionText(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string ChoiceTable::regionText(const ParameterChoice::Region& region, int width, int height)
{
    if (region.isWhole(width, height))
        return "the whole image";
    return "the central " + std::to_string(region.width) + " x " + std::to_string(region.height)
        + " pixels";
}

std::string ChoiceTable::chosenValues(const SegmentationParameters& parameters)
{
    std::vector<std::string> values;
    for (const std::string& name : ParameterTable::automaticNames(parameters)) {
        const ParameterTable::Declaration& parameter = ParameterTable::declaration(name.c_str());
        // kind decides which of the two member pointers is read; an integer goes through double so
        // that numberText() serves both.
        const double value = parameter.kind == ParameterTable::Kind::Real
            ? ParameterTable::shortestDecimal(parameters.*parameter.real)
            : double(parameters.*parameter.integer);
        values.push_back(name + " " + ParameterTable::numberText(value));
    }
    return ReportText::joined(values, ", ");
}

std::vector<std::string> ChoiceTable::lines(const ParameterChoice::Result& choice, int imageWidth,
                                            int imageHeight)
{
    const ParameterChoice::Candidate* chosen = choice.chosen();
    if (!chosen)
        return {};
    std::vector<std::string> lines;
    lines.push_back("chose " + chosenValues(choice.parameters) + ": the smallest criterion of "
                    + std::to_string(choice.candidates.size()) + " candidates run on "
                    + regionText(choice.reduced, imageWidth, imageHeight) + " (smaller is better)");

    // The columns, ascending and without duplicates: loops of 10, 5, 10 give 5 and 10.
    std::vector<int> ems;
    for (const ParameterChoice::Candidate& c : choice.candidates) {
        if (std::find(ems.begin(), ems.end(), c.emIterations) == ems.end())
            ems.push_back(c.emIterations);
    }
    std::sort(ems.begin(), ems.end());
    // The headings take 9 and 7 characters, the widths the rows below are padded to.
    std::string header = "  classes   beta";
    for (const int em : ems)
        header += padded("em " + std::to_string(em), NumberWidth);
    lines.push_back(header);

    // One line per stage, classes and Capillarity, in the order they ran.
    for (std::size_t first = 0; first < choice.candidates.size();) {
        const ParameterChoice::Candidate& lead = choice.candidates[first];
        std::vector<std::string> cells(ems.size());
        std::size_t end = first;
        for (; end < choice.candidates.size(); ++end) {
            const ParameterChoice::Candidate& c = choice.candidates[end];
            // Equal values that come back in a later stage start a row of their own.
            if (c.stage != lead.stage || c.classes != lead.classes || c.beta != lead.beta)
                break;
            const std::size_t column = std::size_t(std::find(ems.begin(), ems.end(), c.emIterations)
                                                   - ems.begin());
            // The mark compares addresses, so c must stay a reference into the candidates; a copy
            // would never match.
            cells[column] = (&c == chosen ? "*" : "") + criterionText(c.criterion);
        }
        std::string line = padded(std::to_string(lead.classes), 9)
            + padded(ParameterTable::numberText(ParameterTable::shortestDecimal(lead.beta)), 7);
        for (const std::string& cell : cells)
            line += padded(cell, NumberWidth);
        // Blank cells at the end of a row would leave trailing spaces.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        lines.push_back(line);
        first = end;
    }
    return lines;
}
