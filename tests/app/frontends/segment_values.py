"""Runs varnix.segment once per line of standard input and prints one line
per run, for tst_parameterfrontends.

Each input line is a JSON object {"keyword": ..., "kind": "real" or
"integer", "text": ...}; the text becomes the value a user would pass: an
int or a float where it reads as a number of the parameter's kind, a float
where it reads as another number, else the text itself. Each output line is
{"outcome": "accepted", "ValueError" or "TypeError", "message": ...}.
"""

import json
import sys

import numpy
import varnix


def value_of(kind, text):
    for convert in ((int if kind == "integer" else float), float):
        try:
            return convert(text)
        except ValueError:
            pass
    return text


def main():
    image = numpy.full((4, 6), 40, numpy.uint8)
    image[:, 3:] = 200
    for line in sys.stdin:
        case = json.loads(line)
        # Short runs on one thread, but for the value under test.
        arguments = {"em": 1, "mpm": 1, "threads": 1}
        arguments[case["keyword"]] = value_of(case["kind"], case["text"])
        try:
            varnix.segment(image, **arguments)
            result = {"outcome": "accepted", "message": ""}
        except (ValueError, TypeError) as error:
            result = {"outcome": type(error).__name__, "message": str(error)}
        print(json.dumps(result), flush=True)


if __name__ == "__main__":
    main()
