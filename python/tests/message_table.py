"""The sentences of tests/reference/wrapper_messages.md, the table of
refusals the Octave and MATLAB wrappers, the Python package and the command
share: one column, by case."""

from pathlib import Path

TABLE = Path(__file__).resolve().parents[2] / "tests" / "reference" / "wrapper_messages.md"


def sentences(column):
    """{case: sentence} for the rows that `column` has (not "-")."""
    rows = [line for line in TABLE.read_text(encoding="utf-8").splitlines() if line.startswith("| ")]
    header = rows[0][2:-2].split(" | ")
    at = header.index(column)
    found = {}
    for row in rows[1:]:
        cells = row[2:-2].split(" | ")
        if cells[at] != "-":
            found[cells[0].strip("`")] = cells[at].strip("`")
    return found


def fill(sentence, **values):
    """The sentence with its {placeholders} filled; every one must be."""
    for key, value in values.items():
        sentence = sentence.replace("{" + key + "}", value)
    assert "{" not in sentence, f"unfilled: {sentence}"
    return sentence
