/*
 * Builds one table that ties the names, range, default and help of a run parameter to the member
 * of SegmentationParameters holding it, and answers from that table what a value is, whether it is
 * allowed and how to word a refusal. Values pass through as double: check compares such a double
 * with the declared limits, setValue stores it and valueOf reads it back. The automatic marks are
 * bits numbered by place in the table, so functions that use them need a reference to the table's
 * own entry, not a copy. Help texts hold {range} and {default} until helpText fills them from the
 * limits check applies.
 */
#include "kernel/ParameterTable.h"

#include "kernel/VolumeParameters.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace ParameterTable {

namespace {

// The bounds of the two weights. The first sweep of a run starts from
// random labels and puts up to eight disagreeing neighbours times beta,
// plus gamma, into the exponent of every class; past about 700 exp()
// underflows or overflows for every class, no label can change and the
// result is the random start. Measured on bands of 2 to 99 classes, that
// noise begins at beta 140, at gamma 400 with beta 50 (700 with beta 5.5)
// and at gamma -720; the bounds keep a factor of 2.8 or more below. A
// negative beta rewards disagreeing neighbours: from -0.1 on, five classes
// already come out as noise.
constexpr double LowestBeta = 0.0;
// At this bound, eight disagreeing neighbours put 8 x 50 = 400 into the exponent and the highest
// gamma adds 100; the sum of 500 stays under the limit of about 700.
constexpr double HighestBeta = 50.0;
constexpr double HighestAbsoluteGamma = 100.0;

// The longest runs the window has always allowed; 32000 x 32000 sweeps
// still fit the int counters of a run's progress.
constexpr double MostIterations = 32000.0;

// The most classes the window's field has always offered, well below the
// 255 labels the kernel's tables hold.
constexpr double MostClasses = 99.0;

// A team larger than this only waits on itself.
constexpr double MostThreads = 1024.0;

// Why the weights are bounded, for the help of both.
std::string weightRule()
{
    // The numbers come from the constants through numberText, so the help follows when a bound
    // changes. The text is appended to both whatsThis texts.
    return "<p>Capillarity is kept from " + numberText(LowestBeta) + " to "
        + numberText(HighestBeta) + " and Constitution from " + numberText(-HighestAbsoluteGamma)
        + " to " + numberText(HighestAbsoluteGamma)
        + ": beyond them the first sampling sweep could not change a single label, its "
          "weights leaving the range of the computer's numbers, and the result would be the "
          "random labels a run starts from.</p>";
}

// A declaration with the names every front end knows the parameter by: its
// name is also its flag and its keyword.
Declaration named(const char* name, const char* label, const char* settingsKey,
                  const char* valueName)
{
    // The empty braces matter: valueOf, shownValue and setValue tell a float member from a double
    // one by whether the pointer real is null.
    Declaration parameter{};
    parameter.name = name;
    parameter.label = label;
    parameter.settingsKey = settingsKey;
    // A default only: a caller may replace the flag afterwards, as z_spacing does, while find
    // still goes by the name.
    parameter.flag = name;
    parameter.valueName = valueName;
    parameter.keyword = name;
    parameter.allowsNonFinite = false;
    parameter.allowsAuto = false;
    return parameter;
}

// A parameter that ParameterChoice can choose from the image.
Declaration choosable(Declaration parameter)
{
    // isAutomatic and setAutomatic both ask for this flag, and autoRefusal lists the parameters
    // that have it.
    parameter.allowsAuto = true;
    return parameter;
}

// Ties the parameter to a float member. The pointer real set here also makes shownValue give the
// short decimal instead of the widened float.
Declaration real(Declaration parameter, float SegmentationParameters::*field)
{
    parameter.kind = Kind::Real;
    parameter.real = field;
    return parameter;
}

// The kind is Real as for a float, but real stays null, which is what sends valueOf and setValue
// to the double member. Values stored this way are not rounded to float.
Declaration precise(Declaration parameter, double SegmentationParameters::*field)
{
    parameter.kind = Kind::Real;
    parameter.precise = field;
    return parameter;
}

// The Integer kind makes check refuse fractions, which setValue would otherwise cut off in its
// conversion to int.
Declaration integer(Declaration parameter, int SegmentationParameters::*field)
{
    parameter.kind = Kind::Integer;
    parameter.integer = field;
    return parameter;
}

// Fills in the default and range itself, so a switch passes through the same check as a number: 0
// and 1 are taken, while 0.5 lies in the range but fails the whole-number test.
Declaration toggled(Declaration parameter, bool SegmentationParameters::*field)
{
    parameter.kind = Kind::Switch;
    parameter.toggle = field;
    parameter.defaultValue = 0.0;
    parameter.minimum = 0.0;
    parameter.maximum = 1.0;
    return parameter;
}

// The parameters of a volume run (SegmentationKernel::segmentVolume), which
// a run of the pages one by one ignores.
void addVolumeDeclarations(std::vector<Declaration>& table)
{
    Declaration volume = toggled(named("volume", "3-D field", nullptr, nullptr),
                                 &SegmentationParameters::volume);
    volume.commandHelp =
        "Segment the pages of each input as one volume: one class model for all of them, and "
        "a pixel's neighbours on the pages right above and below count as its 8 on its own "
        "page do. The pages must be of one size; the pages taken (all, or those a page "
        "selection names) lie next to each other in it, in their order. Off by default: every "
        "page is segmented on its own.";
    table.push_back(volume);

    Declaration neighbours = integer(named("neighbours", "Neighbourhood", nullptr, "6|18|26"),
                                     &SegmentationParameters::neighbours);
    neighbours.defaultValue = double(VolumeParameters::DefaultNeighbours);
    // The range alone would let 7 through, as a whole number between 6 and 26; check therefore
    // also looks the value up in this list. Keep it in increasing order, since the minimum and
    // maximum are taken from its ends.
    neighbours.choices = {6, 18, 26};
    neighbours.minimum = double(neighbours.choices.front());
    neighbours.maximum = double(neighbours.choices.back());
    neighbours.commandHelp =
        "For a volume: the neighbours of a pixel on the pages right above and below, {range}: "
        "6 takes the pixel at its place on each, 18 adds the 4 beside that one, 26 the whole "
        "3 x 3 block; the 8 on its own page count in all three (default {default}).";
    table.push_back(neighbours);

    Declaration spacing = precise(named("z_spacing", "Page spacing", nullptr, "S"),
                                  &SegmentationParameters::zSpacing);
    // Only the flag is spelled with a hyphen; the name and keyword keep the underscore, and find
    // does not know the hyphenated form.
    spacing.flag = "z-spacing";
    spacing.defaultValue = 0.0;
    spacing.minimum = 0.0;
    // An infinite maximum makes rangeText say "0 or more". Infinity itself is still refused,
    // because check tests for finite values first and allowsNonFinite stays false.
    spacing.maximum = std::numeric_limits<double>::infinity();
    spacing.commandHelp =
        "For a volume: the distance between its pages in the unit of the input's pixel size "
        "(in pixel widths when the input states none), {range}. The neighbours on the pages "
        "above and below weigh the pixel width divided by it. Given, it takes the place of the "
        "spacing the file states (ImageJ's spacing=); 0, the default, takes the file's, and "
        "where the file states none every neighbour weighs 1.";
    table.push_back(spacing);
}

// The order of the entries carries meaning: the place of an entry is its bit in
// SegmentationParameters::automatic, so inserting one before a choosable parameter moves that
// parameter's bit. The order also decides which problem check reports first. Nothing called from
// here may use declarations(), whose table is still being built at this point.
std::vector<Declaration> makeDeclarations()
{
    std::vector<Declaration> table;

    Declaration beta = choosable(
        real(named("beta", "Capillarity", "m_Beta", "B"), &SegmentationParameters::beta));
    beta.defaultValue = 5.5;
    beta.minimum = LowestBeta;
    beta.maximum = HighestBeta;
    beta.toolTip = "Smoothing weight: how strongly a pixel follows its eight neighbours' class. "
                   "{range}, usually 0.1 to 10.";
    beta.whatsThis =
        "<p><b>Capillarity</b> is the smoothing weight of the segmentation: how strongly a pixel "
        "is drawn into the class of its eight neighbours. The EM loops raise it from this value "
        "to 25 times it. It takes {range}; 0 leaves every pixel to its gray value alone. Useful "
        "values lie between about 0.1 and 10.</p>"
        "<p>When the result is <b>too noisy</b> (speckles, ragged borders), raise it. When "
        "<b>classes merge</b> or a small phase disappears, lower it, for example to 0.5, and "
        "give the run more EM loops.</p>"
        + weightRule();
    beta.commandHelp = "Base smoothing weight, the window's Capillarity: {range}, or auto to "
                       "choose it from the image (default {default}).";
    table.push_back(beta);

    Declaration gamma = real(named("gamma", "Constitution", "m_Gamma", "G"),
                             &SegmentationParameters::gamma);
    gamma.defaultValue = 0.1;
    gamma.minimum = -HighestAbsoluteGamma;
    gamma.maximum = HighestAbsoluteGamma;
    gamma.toolTip = "Class offset subtracted from every class's score. {range}, usually left "
                    "near 0.";
    gamma.whatsThis =
        "<p><b>Constitution</b> is an offset taken off every class's score in each sampling "
        "step. It takes {range}. The same offset goes to every class, so it changes the result "
        "little; leave it near 0 unless you compare with earlier runs that used another "
        "value.</p>"
        + weightRule();
    gamma.commandHelp = "Class offset, the window's Constitution: {range} (default {default}).";
    table.push_back(gamma);

    Declaration em = choosable(integer(named("em", "EM loops", "m_EmIterations", "E"),
                                       &SegmentationParameters::emIterations));
    em.defaultValue = 5.0;
    em.minimum = 1.0;
    // EM and MPM loops share this bound because their product is counted: 32000 x 32000 =
    // 1,024,000,000 fits a 32-bit int, which ends at 2,147,483,647, while 50000 x 50000 would not.
    em.maximum = MostIterations;
    em.toolTip = "Rounds of re-estimating the class means and spreads: {range}.";
    em.whatsThis =
        "<p><b>EM loops</b> is the number of rounds in which the class means and variances are "
        "estimated again from the current labels, {range}. Each round runs the MPM loops once. "
        "The run's time grows with EM loops times MPM loops.</p>"
        "<p>When <b>classes merge</b> or a class is left nearly empty, give more EM loops (for "
        "example 20), so that the classes can settle on the phases.</p>";
    em.commandHelp = "EM iterations: {range}, or auto to choose them from the image (default "
                     "{default}).";
    table.push_back(em);

    Declaration mpm = integer(named("mpm", "MPM loops", "m_MpmIterations", "M"),
                              &SegmentationParameters::mpmIterations);
    mpm.defaultValue = 5.0;
    mpm.minimum = 1.0;
    mpm.maximum = MostIterations;
    mpm.toolTip = "Sampling sweeps over the image in each EM loop: {range}.";
    mpm.whatsThis =
        "<p><b>MPM loops</b> is the number of sampling sweeps over the whole image in each EM "
        "loop, {range}. More sweeps give steadier labels and class estimates at a proportional "
        "cost in time.</p>"
        "<p>When the result is <b>too noisy</b> or changes from run to run of slightly "
        "different settings, give more MPM loops.</p>";
    mpm.commandHelp = "MPM sweeps per EM iteration: {range} (default {default}).";
    table.push_back(mpm);

    Declaration classes = choosable(
        integer(named("classes", "Number of classes", "m_NumClasses", "L"),
                &SegmentationParameters::numberOfClasses));
    classes.defaultValue = 2.0;
    classes.minimum = 1.0;
    // This is the 99 of this table, for a count given as a number; ParameterChoice has a
    // MostClasses of its own, 8, for the counts it tries.
    classes.maximum = MostClasses;
    classes.toolTip = "How many phases to find: {range}; class k is written as gray k x 255 / "
                      "(classes - 1).";
    classes.whatsThis =
        "<p><b>Number of classes</b> is how many phases the image is divided into, {range}. "
        "Class k is written as gray value k x 255 / (classes - 1): two classes give 0 and 255, "
        "three give 0, 127 and 255.</p>"
        "<p>When a class ends <b>empty or nearly empty</b>, or two classes have nearly the same "
        "mean, the image holds fewer phases than classes: try one class fewer.</p>";
    classes.commandHelp = "Number of classes: {range}, or auto to choose it from the image "
                          "(default {default}).";
    table.push_back(classes);

    Declaration threads = integer(named("threads", "Threads", nullptr, "N"),
                                  &SegmentationParameters::threads);
    threads.defaultValue = 0.0;
    // Zero has to lie inside the range, as it is a request of its own (every core) and must pass
    // check.
    threads.minimum = 0.0;
    threads.maximum = MostThreads;
    threads.commandHelp = "Threads of each run: {range}; 0, the default, takes every core "
                          "(varnix-segment divides them among the files it runs at once). The "
                          "result is the same for every number.";
    table.push_back(threads);

    // Added last, the volume parameters take places 6 to 8 and leave the choosable beta, em and
    // classes at 0, 2 and 4.
    addVolumeDeclarations(table);
    return table;
}

// The search goes on behind the inserted value, so a value that contains the placeholder is not
// expanded again and the loop ends. The placeholder must not be empty, as an empty one is found at
// every position.
std::string replaced(std::string text, const std::string& placeholder, const std::string& value)
{
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
    return text;
}

// "6, 18 or 26", "0 or more", "1 to 99".
std::string rangeText(const Declaration& parameter)
{
    // A list of choices takes precedence over the range. For 6, 18 and 26 the second gets a comma
    // before it and the last gets " or ".
    if (!parameter.choices.empty()) {
        std::string text;
        for (std::size_t c = 0; c < parameter.choices.size(); ++c) {
            if (c > 0)
                text += c + 1 == parameter.choices.size() ? " or " : ", ";
            text += std::to_string(parameter.choices[c]);
        }
        return text;
    }
    // Without this case the text would read "0 to inf".
    if (std::isinf(parameter.maximum))
        return numberText(parameter.minimum) + " or more";
    return numberText(parameter.minimum) + " to " + numberText(parameter.maximum);
}

// Gives the words that follow "must be" in a refusal: "a whole number from 1 to 32000" for em, "a
// finite number of 0 or more" for z_spacing, and just "6, 18 or 26" for neighbours.
std::string requirement(const Declaration& parameter)
{
    if (parameter.kind == Kind::Switch)
        return "0 (off) or 1 (on)";
    if (!parameter.choices.empty())
        return rangeText(parameter);
    std::string what;
    if (parameter.kind == Kind::Integer)
        what = "a whole number";
    else
        what = parameter.allowsNonFinite ? "a number" : "a finite number";
    return what + (std::isinf(parameter.maximum) ? " of " : " from ") + rangeText(parameter);
}

// Comparing doubles for equality is exact here, since an int of 32 bits converts to double without
// rounding.
bool isChoice(const Declaration& parameter, double value)
{
    for (const int choice : parameter.choices) {
        if (value == double(choice))
            return true;
    }
    return false;
}

// The bit of parameter in SegmentationParameters::automatic: its place in
// the table.
unsigned automaticBit(const Declaration& parameter)
{
    // The place is the distance from the start of the table, so parameter must be an element of
    // it; for a copy the subtraction is undefined. The entry em at place 2 gives bit 4. A 32-bit
    // unsigned has room for 32 entries.
    return 1u << unsigned(&parameter - declarations().data());
}

} // namespace

const char* const AutoText = "auto";

// The table is built on the first call, once even when several threads make it together. It is
// never changed afterwards, so pointers and references to its entries stay valid while the program
// runs.
const std::vector<Declaration>& declarations()
{
    static const std::vector<Declaration> table = makeDeclarations();
    return table;
}

// Compares with the name only, exactly and with case; returns null for an unknown one.
const Declaration* find(const std::string& name)
{
    for (const Declaration& parameter : declarations()) {
        if (name == parameter.name)
            return &parameter;
    }
    return nullptr;
}

// Unlike find, treats an unknown name as a programming error and throws, so the reference it
// returns is always to an entry of the table.
const Declaration& declaration(const char* name)
{
    const Declaration* parameter = find(name);
    if (!parameter)
        throw std::logic_error(std::string("no run parameter is called ") + name);
    return *parameter;
}

// Widening a float or a 32-bit int to double loses nothing, so check sees exactly the value the
// run would use.
double valueOf(const SegmentationParameters& parameters, const Declaration& parameter)
{
    switch (parameter.kind) {
    case Kind::Real:
        return parameter.real ? double(parameters.*parameter.real) : parameters.*parameter.precise;
    case Kind::Integer:
        return double(parameters.*parameter.integer);
    case Kind::Switch:
        break;
    }
    return parameters.*parameter.toggle ? 1.0 : 0.0;
}

// A float 0.1 widened to double would be shown as 0.10000000149011612; the detour over
// shortestDecimal gives 0.1. Integers, switches and double members need no such step.
double shownValue(const SegmentationParameters& parameters, const Declaration& parameter)
{
    return parameter.real ? shortestDecimal(parameters.*parameter.real)
                          : valueOf(parameters, parameter);
}

// Stores without checking, so call check first: the conversion to int drops a fraction and is
// undefined for NaN or a value beyond the int range.
void setValue(SegmentationParameters& parameters, const Declaration& parameter, double value)
{
    switch (parameter.kind) {
    case Kind::Real:
        // The double of a typed decimal narrowed to float is what parsing
        // it as a float gives: the weights keep their bits.
        if (parameter.real)
            parameters.*parameter.real = float(value);
        else
            parameters.*parameter.precise = value;
        return;
    case Kind::Integer:
        parameters.*parameter.integer = int(value);
        return;
    case Kind::Switch:
        parameters.*parameter.toggle = value != 0.0;
        return;
    }
}

std::string check(const Declaration& parameter, double value)
{
    const bool finite = std::isfinite(value);
    // Both limits are included. For em, 32000 passes, while 2.5 lies in the range but is refused
    // because its floor is 2. NaN and the infinities skip the range test, and allowsNonFinite
    // alone decides on them.
    bool taken = finite ? value >= parameter.minimum && value <= parameter.maximum
            && (parameter.kind == Kind::Real || std::floor(value) == value)
                        : parameter.allowsNonFinite;
    if (taken && !parameter.choices.empty())
        taken = isChoice(parameter, value);
    return taken ? std::string() : refusal(parameter, numberText(value));
}

// Stops at the first problem in table order. Parameters marked automatic are not skipped, so the
// number such a parameter holds must be in range too.
std::string check(const SegmentationParameters& parameters)
{
    for (const Declaration& parameter : declarations()) {
        std::string problem = check(parameter, valueOf(parameters, parameter));
        if (!problem.empty())
            return problem;
    }
    return {};
}

// Takes the given value as text, so input that is no number can be reported as well. With 2.5 for
// em it reads: EM loops (em) must be a whole number from 1 to 32000, got 2.5.
std::string refusal(const Declaration& parameter, const std::string& given)
{
    return std::string(parameter.label) + " (" + parameter.name + ") must be "
        + requirement(parameter) + ", got " + given;
}

// Tests the declaration as well as the bit, so a bit set at the place of a parameter that cannot
// be chosen, such as gamma, has no effect.
bool isAutomatic(const SegmentationParameters& parameters, const Declaration& parameter)
{
    return parameter.allowsAuto && (parameters.automatic & automaticBit(parameter)) != 0;
}

void setAutomatic(SegmentationParameters& parameters, const Declaration& parameter, bool automatic)
{
    // Only setting the mark is refused; clearing it is allowed for every parameter, so a caller
    // can clear them all in one loop.
    if (automatic && !parameter.allowsAuto)
        throw std::logic_error(std::string(parameter.name) + " cannot be chosen from the image");
    if (automatic)
        parameters.automatic |= automaticBit(parameter);
    else
        parameters.automatic &= ~automaticBit(parameter);
}

std::vector<std::string> automaticNames(const SegmentationParameters& parameters)
{
    std::vector<std::string> names;
    for (const Declaration& parameter : declarations()) {
        if (isAutomatic(parameters, parameter))
            names.emplace_back(parameter.name);
    }
    return names;
}

// The list in brackets is collected from the table, so it follows whatever choosable() marks; at
// present it reads "beta, em, classes".
std::string autoRefusal(const Declaration& parameter)
{
    std::string choosable;
    for (const Declaration& other : declarations()) {
        if (other.allowsAuto)
            choosable += std::string(choosable.empty() ? "" : ", ") + other.name;
    }
    return refusal(parameter, quoted(AutoText)) + " (only " + choosable
        + " can be chosen from the image)";
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// Writes the fewest digits that read back as the same double, with a point as the decimal sign
// whatever the locale.
std::string numberText(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char digits[64];
    const double magnitude = std::fabs(value);
    // Keeps everyday numbers in plain notation (32000) and very small or large ones in scientific
    // (0.00001 becomes 1e-05). The limits also keep the text within the buffer: 1e300 in plain
    // notation would need 301 digits. Zero is named separately, as its magnitude fails the lower
    // limit.
    const bool plain = value == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16);
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value,
                                                       plain ? std::chars_format::fixed
                                                             : std::chars_format::scientific);
    // to_chars writes no terminating zero, so the end has to come from the returned pointer.
    return std::string(digits, written.ptr);
}

// Turns a float into the double nearest to its shortest decimal, so that numberText prints what a
// user would have typed. Narrowing the result to float gives the same float again.
double shortestDecimal(float value)
{
    if (!std::isfinite(value))
        return double(value);
    char digits[64];
    // Must be called with the float itself: its shortest digits are those that single out a float,
    // 0.1 rather than the 0.10000000149011612 a double would need.
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    double decimal = double(value);
    std::from_chars(digits, written.ptr, decimal);
    return decimal;
}

// The default comes from the declaration, not from the parameters of a run. For gamma, {range}
// becomes "-100 to 100" and {default} becomes "0.1"; text without placeholders comes back
// unchanged.
std::string helpText(const Declaration& parameter, const std::string& text)
{
    return replaced(replaced(text, "{range}", rangeText(parameter)), "{default}",
                    numberText(parameter.defaultValue));
}

} // namespace ParameterTable
