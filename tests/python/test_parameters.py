"""segment()'s run parameters: its keywords, defaults, docstring and stub
all follow the table that the window and varnix-segment read."""

import ast
import inspect
import pydoc
import typing

import numpy
import pytest

import varnix
from conftest import SOURCE_DIR

# segment()'s keywords that are no run parameter.
OTHER_KEYWORDS = ["auto", "initial_labels", "mask", "start_label", "range", "channel_axis", "progress"]
KIND_ANNOTATION = {"real": "float", "integer": "int", "switch": "bool"}
KIND_TYPE = {"real": float, "integer": int, "switch": bool}


def table():
    return [(p["keyword"], p["kind"], p["default"]) for p in varnix.PARAMETERS]


def annotation(p):
    """The stub's annotation of run parameter p: its number, or "auto"
    where it can be chosen from the image."""
    number = KIND_ANNOTATION[p["kind"]]
    return f"Union[{number}, Literal['auto']]" if p["auto"] else number


def stub_keywords():
    """(keyword, annotation, default) of the stub's segment()."""
    tree = ast.parse((SOURCE_DIR / "python" / "varnix" / "__init__.pyi").read_text())
    segment = next(node for node in tree.body
                   if isinstance(node, ast.FunctionDef) and node.name == "segment")
    arguments = segment.args
    return [(a.arg, ast.unparse(a.annotation), ast.literal_eval(d))
            for a, d in zip(arguments.kwonlyargs, arguments.kw_defaults)]


def test_the_stub_declares_the_tables_keywords_and_defaults():
    expected = [(p["keyword"], annotation(p), p["default"]) for p in varnix.PARAMETERS]
    stub = stub_keywords()
    assert stub[:len(expected)] == expected
    assert [k for k, _, _ in stub[len(expected):]] == OTHER_KEYWORDS


def test_the_signature_shows_the_tables_keywords_and_defaults():
    parameters = inspect.signature(varnix.segment).parameters
    assert list(parameters) == ["image"] + [k for k, _, _ in table()] + OTHER_KEYWORDS
    for p in varnix.PARAMETERS:
        keyword = p["keyword"]
        number = KIND_TYPE[p["kind"]]
        assert parameters[keyword].default == p["default"]
        assert parameters[keyword].kind is inspect.Parameter.KEYWORD_ONLY
        assert parameters[keyword].annotation == (
            typing.Union[number, typing.Literal["auto"]] if p["auto"] else number)


def test_the_docstring_gives_each_parameters_range_and_default():
    doc = " ".join(varnix.segment.__doc__.split())
    for p in varnix.PARAMETERS:
        assert f"{p['keyword']}: {' '.join(p['help'].split())}" in doc
        if p["choices"]:
            *first, last = p["choices"]
            assert f"{', '.join(map(str, first))} or {last}" in doc
        elif p["maximum"] == float("inf"):
            assert f"{p['minimum']:g} or more" in doc
        elif p["kind"] != "switch":
            assert f"{p['minimum']:g} to {p['maximum']:g}" in doc


def test_the_docstring_and_help_document_every_keyword_and_method():
    for keyword in OTHER_KEYWORDS:
        assert f"\n        {keyword}: " in varnix.segment.__doc__
    shown = pydoc.render_doc(varnix.Segmentation, renderer=pydoc.plaintext)
    for name in ("report(self, pages=False)", "objects(self, min_size=0, *, neighbours=None", "start_label:",
                 "mask:", "pixels:", "nonzero_fraction:", "seed:"):
        assert name in shown, name


def test_the_stub_declares_the_results_methods_as_they_are():
    tree = ast.parse((SOURCE_DIR / "python" / "varnix" / "__init__.pyi").read_text())
    stub = next(node for node in tree.body
                if isinstance(node, ast.ClassDef) and node.name == "Segmentation")
    methods = {node.name: node.args for node in stub.body if isinstance(node, ast.FunctionDef)}
    for name in ("__init__", "report", "objects"):
        arguments = methods[name]
        declared = [a.arg for a in arguments.args + arguments.kwonlyargs]
        assert declared == list(inspect.signature(getattr(varnix.Segmentation, name)).parameters)


def test_unset_parameters_run_with_the_defaults(two_phase):
    defaults = {p["keyword"]: p["default"] for p in varnix.PARAMETERS}
    image = two_phase.input
    assert (varnix.segment(image).gray.tobytes()
            == varnix.segment(image, **defaults).gray.tobytes())


# The run takes the weights in single precision; they are reported as the
# shortest decimals of those floats, not with the floats' binary noise.
@pytest.mark.parametrize("value, expected", [(0.1, 0.1), (5.5, 5.5), (2.7, 2.7),
                                             (0.30000000000000004, 0.3), (1 / 3, 0.33333334)])
def test_weights_are_reported_as_the_decimals_of_the_floats_used(value, expected):
    image = numpy.full((8, 8), 40, numpy.uint8)
    image[:, 4:] = 200
    assert varnix.segment(image, gamma=value, em=1, mpm=1).parameters["gamma"] == expected


# The volume's parameters: a switch takes a bool only, the neighbourhood one
# of its three values, the spacing no negative or infinite distance.
@pytest.mark.parametrize("keywords, error, message", [
    ({"volume": 1}, TypeError, "volume: expected True or False, got int"),
    ({"volume": "yes"}, TypeError, "volume: expected True or False, got str"),
    ({"neighbours": 8}, ValueError, "6, 18 or 26"),
    ({"neighbours": 26.0}, TypeError, "neighbours: expected an integer"),
    ({"z_spacing": -1.0}, ValueError, "0 or more"),
    ({"z_spacing": float("inf")}, ValueError, "z_spacing"),
])
def test_the_volumes_parameters_are_checked(keywords, error, message):
    with pytest.raises(error, match=message):
        varnix.segment(numpy.zeros((2, 4, 4), numpy.uint8) + 9, **keywords)


def test_the_volumes_parameters_are_reported():
    image = numpy.full((2, 8, 8), 40, numpy.uint8)
    image[:, :, 4:] = 200
    ran = varnix.segment(image, volume=True, neighbours=6, z_spacing=2.5, em=1, mpm=1)
    assert (ran.parameters["volume"], ran.parameters["neighbours"],
            ran.parameters["z_spacing"]) == (True, 6, 2.5)
    assert varnix.segment(image, em=1, mpm=1).parameters["volume"] is False
