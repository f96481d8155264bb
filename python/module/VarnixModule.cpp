// The extension module varnix._varnix: the kernel's segmentation for NumPy
// arrays. The package's __init__.py gives it its public face (the keyword
// arguments, the Segmentation result and the documentation); here the
// arguments are checked, the run is set up and its results are turned into
// arrays.

#include "kernel/GrayMapping.h"
#include "kernel/ParameterChoice.h"
#include "kernel/ParameterTable.h"
#include "kernel/Random.h"
#include "kernel/RangeMapping.h"
#include "kernel/SegmentationKernel.h"
#include "module/ArrayPages.h"
#include "module/ArrayParticles.h"
#include "module/ArraySegmentation.h"
#include "module/GrayPages.h"
#include "module/InterruptibleRun.h"
#include "module/RunsAtExit.h"
#include "report/ChoiceTable.h"
#include "report/ClassReportWriter.h"
#include "report/ConnectedRegions.h"
#include "report/ParticleReportWriter.h"
#include "version/VarnixVersion.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

std::string typeName(const py::handle& object)
{
    return py::str(py::type::handle_of(object).attr("__name__"));
}

// The shape as Python prints a tuple: (2, 3) for two dimensions, and (3,) with the trailing comma
// for one.
std::string shapeText(const py::array& array)
{
    std::string text = "(";
    for (py::ssize_t d = 0; d < array.ndim(); ++d) {
        if (d > 0)
            text += ", ";
        text += std::to_string(array.shape(d));
    }
    return text + (array.ndim() == 1 ? ",)" : ")");
}

// object as an array (a NumPy array itself, else what numpy.asarray makes
// of it), or a TypeError naming the argument.
py::array arrayOf(const py::object& object, const char* name)
{
    // ensure() gives a null array and clears the Python error when the conversion fails, so the
    // TypeError below is the one the caller sees.
    py::array array = py::array::ensure(object);
    if (!array)
        throw py::type_error(std::string(name) + ": expected a NumPy array, got "
                             + typeName(object));
    return array;
}

// Compares the kind as well as the size, so int8 and bool do not pass for uint8. The byte order is
// not looked at: a byte-swapped uint16 passes too, which checkedImage() relies on to find and
// convert it.
bool isUnsigned(const py::array& array, py::ssize_t bytes)
{
    return array.dtype().kind() == 'u' && array.itemsize() == bytes;
}

// What an array argument was: its dtype, and its type when it was not an
// array itself.
std::string describe(const py::object& object, const py::array& array)
{
    // A float64 array gives "float64"; a list of such numbers gives "list (of dtype float64)",
    // which shows the caller that a conversion took place.
    const std::string dtype = py::str(array.dtype().attr("name"));
    if (py::isinstance<py::array>(object))
        return dtype;
    return typeName(object) + " (of dtype " + dtype + ")";
}

// Whether a 3-D array is taken for a colour image (height, width, channels)
// rather than a stack: its last side holds 3 or 4 samples (RGB or RGBA) and
// its other two are longer than 4. Read as a stack, it would be pages 3 or
// 4 pixels wide, which real data hardly ever is; a colour image read from a
// file has this shape.
bool looksLikeColour(const py::array& image)
{
    constexpr py::ssize_t ColourImageSides = 4;
    if (image.ndim() != 3 || (image.shape(2) != 3 && image.shape(2) != 4))
        return false;
    return image.shape(0) > ColourImageSides && image.shape(1) > ColourImageSides;
}

// The checked image: uint8 or uint16 (in the machine's byte order, copied
// when it is not), 2-D or 3-D, not empty, with sides that the kernel can
// address, and no colour image unless colourAllowed says the array has no
// colour axis.
py::array checkedImage(const py::object& object, bool colourAllowed)
{
    py::array image = arrayOf(object, "image");
    if (isUnsigned(image, 2) && !image.dtype().attr("isnative").cast<bool>())
        image = image.attr("astype")("=u2");
    if (!isUnsigned(image, 1) && !isUnsigned(image, 2))
        throw py::type_error("image: expected an array of uint8, uint16 or floats from 0 to 1, got "
                             + describe(object, image));
    if (image.ndim() != 2 && image.ndim() != 3)
        throw py::value_error("image: expected 2 dimensions (height, width) or 3 (pages, height, "
                              "width), got "
                              + std::to_string(image.ndim()));
    if (image.size() == 0)
        throw py::value_error("image: the array is empty, of shape " + shapeText(image));
    if (!colourAllowed && looksLikeColour(image))
        throw py::value_error(
            "image: of shape " + shapeText(image)
            + ", which looks like a colour image (height, width, channels); varnix segments "
              "gray values: convert it to gray first (help(varnix.segment) shows how "
              "varnix-segment does), or pass channel_axis=None if it is a stack of "
            + std::to_string(image.shape(0)) + " pages of " + std::to_string(image.shape(2)) + " x "
            + std::to_string(image.shape(1)) + " pixels");
    const py::ssize_t width = image.shape(image.ndim() - 1);
    const py::ssize_t height = image.shape(image.ndim() - 2);
    if (width > INT_MAX || height > INT_MAX)
        throw py::value_error("image: a side is longer than " + std::to_string(INT_MAX)
                              + " pixels");
    return image;
}

// The labels must match the image in every dimension, without broadcasting: a (512, 512) array is
// refused for a (3, 512, 512) stack, since each page reads its own seed.
py::array checkedLabels(const py::object& object, const py::array& image)
{
    py::array labels = arrayOf(object, "initial_labels");
    if (!isUnsigned(labels, 1))
        throw py::type_error("initial_labels: expected an array of uint8, got "
                             + describe(object, labels));
    // The number of dimensions is compared first and guards the loop, so shape(d) is never asked
    // for an axis that labels lacks.
    bool same = labels.ndim() == image.ndim();
    for (py::ssize_t d = 0; same && d < image.ndim(); ++d)
        same = labels.shape(d) == image.shape(d);
    if (!same)
        throw py::value_error("initial_labels: of shape " + shapeText(labels)
                              + ", the image of shape " + shapeText(image));
    return labels;
}

// The value of parameter in values (keyword to number, the numbers of the
// right type already), or a ValueError with ParameterTable's message.
double checkedValue(const ParameterTable::Declaration& parameter, const py::dict& values)
{
    const py::object value = values[parameter.keyword];
    double number = 0.0;
    if (parameter.kind == ParameterTable::Kind::Real) {
        number = value.cast<double>();
    } else if (parameter.kind == ParameterTable::Kind::Switch) {
        number = value.cast<bool>() ? 1.0 : 0.0;
    } else {
        int overflow = 0;
        const long long integer = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
        if (overflow != 0)
            throw py::value_error(ParameterTable::refusal(parameter, py::str(value)));
        if (integer == -1 && PyErr_Occurred())
            throw py::error_already_set();
        number = double(integer);
    }
    const std::string problem = ParameterTable::check(parameter, number);
    if (!problem.empty())
        throw py::value_error(problem);
    return number;
}

// A value of parameter as Python shows it: a bool, an int or a float.
py::object pythonValue(const ParameterTable::Declaration& parameter, double value)
{
    switch (parameter.kind) {
    case ParameterTable::Kind::Switch:
        return py::bool_(value != 0.0);
    case ParameterTable::Kind::Integer:
        return py::int_(int(value));
    case ParameterTable::Kind::Real:
        break;
    }
    return py::float_(value);
}

const char* kindName(ParameterTable::Kind kind)
{
    switch (kind) {
    case ParameterTable::Kind::Switch:
        return "switch";
    case ParameterTable::Kind::Integer:
        return "integer";
    case ParameterTable::Kind::Real:
        break;
    }
    return "real";
}

// The parameters of values; the word "auto" marks a parameter to choose
// from the image, which keeps its default number meanwhile.
SegmentationParameters checkedParameters(const py::dict& values)
{
    SegmentationParameters parameters;
    for (const ParameterTable::Declaration& parameter : ParameterTable::declarations()) {
        const py::object value = values[parameter.keyword];
        if (py::isinstance<py::str>(value)) {
            if (!parameter.allowsAuto || value.cast<std::string>() != ParameterTable::AutoText)
                throw py::value_error(parameter.allowsAuto
                                          ? ParameterTable::refusal(parameter, py::repr(value))
                                          : ParameterTable::autoRefusal(parameter));
            ParameterTable::setAutomatic(parameters, parameter, true);
            continue;
        }
        ParameterTable::setValue(parameters, parameter, checkedValue(parameter, values));
    }
    return parameters;
}

// Describes an array as pages without copying it. The strides are NumPy's byte strides, so a
// sliced or transposed view works as well. A (512, 640) image becomes one page of height 512 and
// width 640 with page stride 0. The array must outlive the result's use, as its data pointer is
// passed on.
ArrayPages pagesOf(const py::array& array)
{
    const bool stack = array.ndim() == 3;
    // The axis of the height: 1 behind the page axis of a stack, 0 for an image. The width is the
    // axis after it.
    const py::ssize_t d = stack ? 1 : 0;
    return ArrayPages(array.data(), int(array.itemsize()), stack ? std::size_t(array.shape(0)) : 1,
                      std::size_t(array.shape(d)), std::size_t(array.shape(d + 1)),
                      stack ? array.strides(0) : 0, array.strides(d), array.strides(d + 1));
}

RangeMapping::Mode checkedRange(const std::string& text)
{
    const RangeMapping::ParsedMode parsed = RangeMapping::parseMode(text);
    if (!parsed.ok())
        throw py::value_error("range: " + parsed.error);
    return parsed.mode;
}

template <typename Pages> ArraySegmentation::PageReader readerOf(const Pages& pages)
{
    return [&pages](std::size_t page, std::vector<unsigned char>& scratch) {
        return static_cast<const unsigned char*>(pages.page(page, scratch));
    };
}

// The per-page values of a run (pages x classes, page after page) as an
// array of shape (pages, classes), or (classes,) for pages 0: an image, or
// a volume's values.
template <typename Value>
py::array_t<Value> perPage(const std::vector<Value>& values, py::ssize_t pages, int classes)
{
    std::vector<py::ssize_t> shape{classes};
    if (pages > 0)
        shape.insert(shape.begin(), pages);
    py::array_t<Value> array(shape);
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

// The parameters a run of pages of width x height pixels used, as
// Segmentation.parameters gives them: a weight as the shortest decimal of
// the float the run took, and the threads the run took.
py::dict parametersOf(const SegmentationParameters& parameters, int width, int height,
                      const RangeMapping::Mode& mode, const RangeMapping& mapping)
{
    py::dict used;
    for (const ParameterTable::Declaration& parameter : ParameterTable::declarations())
        used[parameter.name] = pythonValue(parameter,
                                           ParameterTable::shownValue(parameters, parameter));
    used["threads"] = SegmentationKernel::threadsFor(parameters, width, height);
    used["range"] = RangeMapping::modeText(mode);
    const bool mapped = mapping.kind() != RangeMapping::Kind::Unmapped;
    used["range_low"] = mapped ? py::object(py::int_(mapping.low())) : py::none();
    used["range_high"] = mapped ? py::object(py::int_(mapping.high())) : py::none();
    return used;
}

// The run parameters as varnix/__init__.py builds segment()'s keywords,
// defaults, checks of type and docstring from them.
py::list parameterDeclarations()
{
    py::list declarations;
    for (const ParameterTable::Declaration& parameter : ParameterTable::declarations()) {
        py::dict entry;
        entry["name"] = parameter.name;
        entry["label"] = parameter.label;
        entry["keyword"] = parameter.keyword;
        entry["kind"] = kindName(parameter.kind);
        entry["default"] = pythonValue(parameter, parameter.defaultValue);
        entry["minimum"] = pythonValue(parameter, parameter.minimum);
        entry["maximum"] = pythonValue(parameter, parameter.maximum);
        entry["choices"] = parameter.choices.empty() ? py::object(py::none())
                                                     : py::object(py::cast(parameter.choices));
        entry["help"] = ParameterTable::helpText(parameter, parameter.commandHelp);
        entry["auto"] = parameter.allowsAuto;
        declarations.append(entry);
    }
    return declarations;
}

// The class model, shares and warnings of a finished run: of each page of a
// stack, or of the one image or volume.
py::dict classFields(const ArraySegmentation::Result& result, const py::array& image,
                     const SegmentationParameters& parameters)
{
    const int classes = parameters.numberOfClasses;
    const py::ssize_t pages = image.ndim() == 3 && !parameters.volume ? image.shape(0) : 0;
    // The model of a class without pixels of non-zero input describes no
    // pixel: NaN, where the report leaves its cells empty.
    const double none = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> means;
    std::vector<double> variances;
    std::vector<double> rawMeans;
    std::vector<double> rawSigmas;
    std::vector<double> nonZeroFractions;
    std::vector<std::int64_t> pixels;
    for (const ClassReportRow& row : result.rows) {
        const bool modelled = row.hasModel();
        means.push_back(modelled ? row.mean : none);
        variances.push_back(modelled ? row.variance : none);
        rawMeans.push_back(modelled ? row.rawMean : none);
        rawSigmas.push_back(modelled ? row.rawSigma : none);
        nonZeroFractions.push_back(row.nonZeroFraction);
        pixels.push_back(row.pixels);
    }
    py::dict fields;
    fields["means"] = perPage(means, pages, classes);
    fields["variances"] = perPage(variances, pages, classes);
    fields["fractions"] = perPage(result.fractions, pages, classes);
    fields["raw_means"] = perPage(rawMeans, pages, classes);
    fields["raw_sigmas"] = perPage(rawSigmas, pages, classes);
    fields["warnings"] = py::cast(result.warnings);
    fields["nonzero_fraction"] = perPage(nonZeroFractions, pages, classes);
    fields["pixels"] = perPage(pixels, pages, classes);
    fields["seed"] = Random::DefaultSeed;
    fields["report_json"] = ClassReportWriter::json(result.rows);
    fields["page_report_json"] = ClassReportWriter::json(result.pageRows);
    return fields;
}

// A choice of parameters as Segmentation.auto holds it.
py::dict choiceOf(const ParameterChoice::Result& choice, int width, int height)
{
    py::dict fields;
    const SegmentationParameters& chosen = choice.parameters;
    fields["chosen"] = py::cast(ParameterTable::automaticNames(chosen));
    fields["classes"] = chosen.numberOfClasses;
    fields["beta"] = ParameterTable::shortestDecimal(chosen.beta);
    fields["em"] = chosen.emIterations;
    fields["criterion"] = choice.chosen()->criterion;
    py::dict reduced;
    reduced["left"] = choice.reduced.left;
    reduced["top"] = choice.reduced.top;
    reduced["width"] = choice.reduced.width;
    reduced["height"] = choice.reduced.height;
    fields["reduced"] = reduced;
    py::list candidates;
    for (const ParameterChoice::Candidate& c : choice.candidates) {
        py::dict row;
        row["classes"] = c.classes;
        row["beta"] = ParameterTable::shortestDecimal(c.beta);
        row["em"] = c.emIterations;
        row["stage"] = c.stage;
        row["criterion"] = c.criterion;
        row["classes_used"] = c.classesUsed;
        row["classes_shown"] = c.classesShown;
        row["weight"] = c.weight;
        row["chosen"] = &c == choice.chosen();
        candidates.append(row);
    }
    fields["candidates"] = candidates;
    std::string table;
    for (const std::string& line : ChoiceTable::lines(choice, width, height))
        table += line + "\n";
    fields["table"] = table;
    return fields;
}

py::dict segment(const py::object& imageObject, const py::dict& values,
                 const py::object& initialLabels, const std::string& range, bool colourAllowed,
                 const py::object& progress)
{
    const py::array image = checkedImage(imageObject, colourAllowed);
    const SegmentationParameters parameters = checkedParameters(values);
    if (parameters.automatic != 0 && parameters.volume)
        throw py::value_error("auto: a volume is segmented with the values given; choose on one "
                              "page, varnix.segment(stack[k], auto=True).parameters, and pass "
                              "those numbers with volume=True");
    if (parameters.automatic != 0 && image.ndim() == 3)
        throw py::value_error(
            "auto: a stack's pages could each choose other values; choose on one page, "
            "varnix.segment(stack[k], auto=True).parameters, and pass those numbers for the "
            "stack");
    std::optional<py::array> labelsIn;
    if (!initialLabels.is_none())
        labelsIn = checkedLabels(initialLabels, image);
    if (!progress.is_none() && !PyCallable_Check(progress.ptr()))
        throw py::type_error("progress: expected a callable or None, got " + typeName(progress));
    // Checked for 8-bit input too, which it leaves as it is.
    const RangeMapping::Mode mode = checkedRange(range);

    const ArrayPages samples = pagesOf(image);
    GrayPages input(samples, mode);
    const std::optional<ArrayPages> seeds = labelsIn ? std::optional<ArrayPages>(pagesOf(*labelsIn))
                                                     : std::nullopt;
    {
        const unsigned char probe = 0;
        const std::string problem = ParameterChoice::checkRequest(
            &probe, &probe, int(samples.width()), int(samples.height()), parameters);
        if (!problem.empty())
            throw py::value_error(problem);
    }

    std::vector<py::ssize_t> shape(image.shape(), image.shape() + image.ndim());
    py::array_t<std::uint8_t> gray(shape);
    py::array_t<std::uint8_t> labels(shape);

    ArraySegmentation::Request request;
    request.pages = samples.pages();
    request.width = samples.width();
    request.height = samples.height();
    request.parameters = parameters;
    request.input = readerOf(input);
    if (seeds)
        request.seed = readerOf(*seeds);
    request.gray = gray.mutable_data();
    request.labels = labels.mutable_data();

    ArraySegmentation::Result result;
    InterruptibleRun run(ArraySegmentation::totalSweeps(request.pages, parameters), progress);
    run.run([&](InterruptibleRun::Control& control) {
        // The mapping's pass over a large stack takes a while too: it runs
        // here, without the GIL, and a cancel stops it.
        input.chooseMapping(control.cancelFlag());
        request.mapping = input.mapping();
        result = ArraySegmentation::run(request, control.cancelFlag(),
                                        [&](std::int64_t done) { control.reportDone(done); });
    });
    if (!result.finished()) {
        if (result.message == SegmentationKernel::OutOfMemoryMessage) {
            PyErr_SetString(PyExc_MemoryError, result.message.c_str());
            throw py::error_already_set();
        }
        // The cancel flag is only set by a pending exception, which run()
        // has raised already.
        throw std::runtime_error(result.message.empty() ? "the segmentation did not finish"
                                                        : result.message);
    }

    // With values chosen from the image, the chosen ones.
    const SegmentationParameters& used = result.choices.empty() ? parameters
                                                                : result.choices.front().parameters;
    py::dict fields = classFields(result, image, used);
    fields["labels"] = labels;
    fields["gray"] = gray;
    fields["parameters"] = parametersOf(used, int(samples.width()), int(samples.height()), mode,
                                        input.mapping());
    fields["auto"] = result.choices.empty()
        ? py::object(py::none())
        : py::object(choiceOf(result.choices.front(), int(samples.width()), int(samples.height())));
    return fields;
}

using LabelArray = py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast>;

// The particle table of labels (2-D, or 3-D pages) as ParticleReportWriter's
// JSON text. inside: None, or an array of labels' shape, 0 outside the
// mask. neighbourhood: ArrayParticles::EachPage or 6, 18, 26. The lengths
// are those of a pixel and of the page spacing in unit, 0 where not known.
std::string objects(const LabelArray& labels, const py::object& inside, int classes, int startLabel,
                    std::uint64_t minimumSize, int neighbourhood, double pixelWidth,
                    double pixelHeight, double pageSpacing, const std::string& unit)
{
    if (labels.ndim() != 2 && labels.ndim() != 3)
        throw py::value_error("labels: expected 2 or 3 dimensions");
    std::optional<LabelArray> mask;
    if (!inside.is_none()) {
        mask = inside.cast<LabelArray>();
        if (mask->size() != labels.size())
            throw py::value_error("mask: not of the labels' shape");
    }
    if (neighbourhood != ArrayParticles::EachPage
        && !ConnectedRegions::isNeighbourhood(neighbourhood))
        throw py::value_error("neighbours: expected 6, 18 or 26, got "
                              + std::to_string(neighbourhood));
    const bool stack = labels.ndim() == 3;
    ArrayParticles::Request request;
    request.labels = labels.data();
    request.inside = mask ? mask->data() : nullptr;
    request.pages = stack ? std::size_t(labels.shape(0)) : 1;
    request.height = std::size_t(labels.shape(labels.ndim() - 2));
    request.width = std::size_t(labels.shape(labels.ndim() - 1));
    if (request.width * request.height > ConnectedRegions::MaximumPagePixels)
        throw py::value_error("labels: a page of more than "
                              + std::to_string(ConnectedRegions::MaximumPagePixels) + " pixels");
    request.classes = classes;
    request.startLabel = startLabel;
    request.neighbourhood = neighbourhood;
    request.minimumSize = minimumSize;
    if (!unit.empty())
        request.calibration = {pixelWidth, pixelHeight, unit};
    request.pageSpacing = pageSpacing;

    std::vector<ParticleReportRow> rows;
    InterruptibleRun run(0, py::none());
    run.run([&](InterruptibleRun::Control& control) {
        ArrayParticles::rows(request, control.cancelFlag(), &rows);
    });
    return ParticleReportWriter::json(rows);
}

} // namespace

PYBIND11_MODULE(_varnix, module)
{
    module.doc() = "The Varnix segmentation kernel; use the package varnix, not this module.";
    module.attr("__version__") = VARNIX_VERSION;
    module.attr("MAXIMUM_CLASSES") = int(ParameterTable::declaration("classes").maximum);
    module.attr("PARAMETERS") = parameterDeclarations();
    module.def("gray_of_class", &SegmentationKernel::grayOfClass, py::arg("class_index"),
               py::arg("classes"), "The gray value class class_index of classes is written as.");
    // Runs of daemon threads must stop before the interpreter finalizes.
    py::module_::import("atexit").attr("register")(py::cpp_function(&RunsAtExit::cancelAll));
    module.def("segment", &segment, py::arg("image"), py::arg("parameters"),
               py::arg("initial_labels"), py::arg("range"), py::arg("colour_allowed"),
               py::arg("progress"),
               "Segments image; returns the fields of a varnix.Segmentation as a dict. See "
               "varnix.segment.");
    module.def("objects", &objects, py::arg("labels"), py::arg("inside"), py::arg("classes"),
               py::arg("start_label"), py::arg("min_size"), py::arg("neighbourhood"),
               py::arg("pixel_width"), py::arg("pixel_height"), py::arg("page_spacing"),
               py::arg("unit"),
               "The particle table of a segmentation's labels as JSON text. See "
               "varnix.Segmentation.objects.");
}
