#pragma once

#include "kernel/SegmentationParameters.h"

#include <string>
#include <vector>

// The run parameters of a segmentation, each declared once: its names in the
// window, the settings store, varnix-segment and the Python module, its
// default, its range and its help. The kernel's request check, the window,
// the command line and the Python module all take them from here, so that
// they accept and refuse the same values with the same message.
//
// A new parameter is one more declaration in ParameterTable.cpp and a field
// of SegmentationParameters that the kernel uses; a window field for it is
// a QLineEdit (real) or QSpinBox (integer) in the form named after its
// settings key.
namespace ParameterTable {

enum class Kind {
    Real, // a float or a double of the run, typed as a decimal number
    Integer, // an int of the run
    Switch // a bool of the run, on (1) or off (0): a flag without a value
};

struct Declaration
{
    // The name in messages and reports, and the key of Python's
    // Segmentation.parameters.
    const char* name;
    // What the help and the messages call it ("Capillarity").
    const char* label;
    // The window field's object name and its settings key; nullptr for a
    // parameter the window does not show.
    const char* settingsKey;
    // varnix-segment's long option (without "--") and its value's name.
    const char* flag;
    const char* valueName;
    // The keyword of varnix.segment.
    const char* keyword;
    Kind kind;
    double defaultValue;
    // The range, bounds included; a maximum of infinity bounds the finite
    // values only from below.
    double minimum;
    double maximum;
    // The values an Integer takes when they are a few of its range rather
    // than all of it, in increasing order; empty for the whole range.
    std::vector<int> choices;
    // Whether NaN and the infinities are values of it.
    bool allowsNonFinite;
    // Whether the value can be chosen from the image instead of given
    // (ParameterChoice): the word AutoText in place of a number.
    bool allowsAuto;
    // The help, in which "{range}" stands for "minimum to maximum" (the
    // choices, "6, 18 or 26"; "0 or more" without a maximum) and
    // "{default}" for the default: one line for a tooltip, HTML paragraphs
    // for What's This and Help > Parameters, and the line of
    // varnix-segment --help and of the Python docstring.
    std::string toolTip;
    std::string whatsThis;
    std::string commandHelp;
    // Where SegmentationParameters holds it, the one field of its kind that
    // is not null: real or precise for Kind::Real, integer for
    // Kind::Integer, toggle for Kind::Switch.
    float SegmentationParameters::*real;
    double SegmentationParameters::*precise;
    int SegmentationParameters::*integer;
    bool SegmentationParameters::*toggle;
};

// Every parameter, in the order of the window's fields, the command line's
// options and the Python keywords.
const std::vector<Declaration>& declarations();
// The declaration called name; nullptr when there is none.
const Declaration* find(const std::string& name);
// The declaration called name, which must exist.
const Declaration& declaration(const char* name);

double valueOf(const SegmentationParameters& parameters, const Declaration& parameter);
// The value as the reports and the Python module state it: a float as the
// shortest decimal that reads back as it (shortestDecimal), any other value
// as it is.
double shownValue(const SegmentationParameters& parameters, const Declaration& parameter);
// Stores value (in range, see check()) in parameters, narrowed to the
// field's type.
void setValue(SegmentationParameters& parameters, const Declaration& parameter, double value);

// Why parameter cannot take value, or an empty string when it can. value is
// the number as given, before it is narrowed to the run's float or int.
std::string check(const Declaration& parameter, double value);
// The first parameter of parameters that check() refuses, as its message;
// empty when it takes them all.
std::string check(const SegmentationParameters& parameters);
// The message for a value that cannot be a value of parameter at all,
// shown as given (a quoted text, say): "Capillarity (beta) must be a finite
// number from 0 to 50, got \"abc\"".
std::string refusal(const Declaration& parameter, const std::string& given);

// The word that stands for a value chosen from the image, "auto".
extern const char* const AutoText;
// Whether parameter is to be chosen from the image in parameters
// (SegmentationParameters::automatic); never for one that does not
// allowsAuto.
bool isAutomatic(const SegmentationParameters& parameters, const Declaration& parameter);
// Marks parameter as chosen from the image, or as given; parameter must
// allowsAuto when automatic is true.
void setAutomatic(SegmentationParameters& parameters, const Declaration& parameter, bool automatic);
// The names of the parameters chosen from the image, in the table's order.
std::vector<std::string> automaticNames(const SegmentationParameters& parameters);
// The message for "auto" given to a parameter that must be a number.
std::string autoRefusal(const Declaration& parameter);

// text quoted, as refusal() shows a text that is no number.
std::string quoted(const std::string& text);
// value as the messages, the help and the command line's defaults write
// it: the shortest decimal that reads back as value, without exponent from
// 1e-4 to 1e16 ("5.5", "32001", "1e+39"); "nan", "inf", "-inf".
std::string numberText(double value);
// The shortest decimal that reads back as value in single precision: what
// a float parameter of a run is, without the float's binary noise (0.1f
// gives 0.1, not 0.10000000149).
double shortestDecimal(float value);
// text with "{range}" and "{default}" filled in for parameter.
std::string helpText(const Declaration& parameter, const std::string& text);

} // namespace ParameterTable
