"""Parameters chosen from the image: the keywords, the evidence in the
result, and the chosen values repeating the result as fixed numbers."""

import numpy
import pytest

import varnix
from conftest import phases

IMAGE = phases((72, 90), classes=3, noise=10.0, seed=4)
NAMES = ["beta", "em", "classes"]


@pytest.fixture(scope="module")
def chosen():
    return varnix.segment(IMAGE, auto=True)


def test_the_chosen_values_repeat_the_result_bit_for_bit(chosen):
    p = chosen.parameters
    assert chosen.auto["chosen"] == NAMES
    assert {name: chosen.auto[name] for name in NAMES} == {name: p[name] for name in NAMES}
    for threads in (1, 3):
        fixed = varnix.segment(IMAGE, beta=p["beta"], em=p["em"], classes=p["classes"],
                               threads=threads)
        assert fixed.gray.tobytes() == chosen.gray.tobytes()
        assert fixed.means.tobytes() == chosen.means.tobytes()
        assert fixed.auto is None


def test_the_evidence_lists_every_candidate(chosen):
    candidates = chosen.auto["candidates"]
    assert len(candidates) == 7 + 38
    winner = [c for c in candidates if c["chosen"]]
    assert len(winner) == 1
    assert winner[0]["criterion"] == chosen.auto["criterion"]
    assert all(c["criterion"] >= winner[0]["criterion"] for c in candidates)
    assert chosen.auto["reduced"] == {"left": 0, "top": 0, "width": 90, "height": 72}
    assert chosen.auto["table"].startswith("chose beta ")
    assert "chosen from the image: beta " in repr(chosen)
    rows = chosen.report()
    assert {row["criterion"] for row in rows} == {chosen.auto["criterion"]}
    assert all(row["auto"] == NAMES for row in rows)


@pytest.mark.parametrize("keywords, names", [
    ({"classes": "auto"}, ["classes"]),
    ({"beta": "auto", "em": "auto", "classes": 3}, ["beta", "em"]),
    ({"auto": True, "classes": 3}, ["beta", "em"]),
    ({"auto": True, "em": 10}, ["beta", "classes"]),
])
def test_each_keyword_chooses_its_parameter(keywords, names):
    result = varnix.segment(IMAGE, mpm=2, **keywords)
    assert result.auto["chosen"] == names
    for name, value in keywords.items():
        if name in NAMES and value != "auto":
            assert result.parameters[name] == value


@pytest.mark.parametrize("keywords, error, message", [
    ({"mpm": "auto"}, ValueError, "MPM loops (mpm) must be a whole number from 1 to 32000, "
     "got \"auto\" (only beta, em, classes can be chosen from the image)"),
    ({"beta": "Auto"}, TypeError, "beta: expected a number, got str"),
    ({"auto": 1}, TypeError, "auto: expected True or False, got int"),
    ({"beta": "auto", "classes": 9}, ValueError, "Number of classes (classes) must be from 2 "
     "to 8 when parameters are chosen from the image, got 9"),
])
def test_refusals(keywords, error, message):
    with pytest.raises(error) as raised:
        varnix.segment(IMAGE, **keywords)
    assert str(raised.value) == message


def test_a_stack_is_refused_with_the_recipe_for_a_series():
    with pytest.raises(ValueError, match=r"choose on one page, varnix.segment\(stack\[k\]"):
        varnix.segment(numpy.stack([IMAGE, IMAGE]), em="auto")


def test_progress_counts_percent_up_to_100():
    seen = []
    varnix.segment(IMAGE, auto=True, mpm=2, progress=lambda done, total: seen.append((done,
                                                                                      total)))
    assert {total for _, total in seen} == {100}
    assert [done for done, _ in seen] == list(range(101))
