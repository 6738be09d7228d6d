#!/usr/bin/env python3
"""Builds the uninstaller's log catalogue tables from log_catalogue.tsv.

The source holds one row per message number: the number, a tab, and the text in
double quotes (see the head of log_catalogue.tsv). The result is a C++ file with
one sorted table per range of numbers, which log_catalogue.cpp searches.

    make_log_catalogue.py --cpp OUT.cpp SOURCE.tsv
"""

import argparse
import re
import sys

INT32_MIN, INT32_MAX = -(2 ** 31), 2 ** 31 - 1
MAX_TEXT_LENGTH = 118
NUMBER_PATTERN = re.compile(r"^[+-]?[0-9]+$")
# Upper bounds of the look-up's ranges; the last range is open.
RANGE_UPPER_BOUNDS = [4999, 8999, 10999, 19999]


class SourceError(Exception):
    pass


def parse_text(cell, where):
    """The text of a quoted cell: "..." with a double quote inside written twice."""
    if len(cell) < 2 or cell[0] != '"' or cell[-1] != '"':
        raise SourceError(f"{where}: a text is written in double quotes: {cell!r}")
    inner = cell[1:-1]
    if '"' in inner.replace('""', ""):
        raise SourceError(f"{where}: a double quote inside a text is written twice: {cell!r}")
    text = inner.replace('""', '"')
    for character in text:
        if not " " <= character <= "~":
            raise SourceError(f"{where}: texts are printable ASCII; {character!r} is not")
    if len(text) > MAX_TEXT_LENGTH:
        raise SourceError(f"{where}: the text has {len(text)} characters, more than {MAX_TEXT_LENGTH}")
    return text


def read_source(path):
    rows = {}
    header_seen = False
    with open(path, encoding="utf-8") as source:
        for line_number, line in enumerate(source, 1):
            line = line.rstrip("\r\n")
            where = f"{path}:{line_number}"
            if not line.strip() or line.startswith("#"):
                continue
            cells = line.split("\t")
            if not header_seen:
                if cells != ["NUMBER", "TEXT"]:
                    raise SourceError(f"{where}: the first row names the columns NUMBER and TEXT")
                header_seen = True
                continue
            if len(cells) != 2:
                raise SourceError(f"{where}: a row has a number and a text, separated by one tab")
            if not NUMBER_PATTERN.match(cells[0]):
                raise SourceError(f"{where}: {cells[0]!r} is no whole number")
            number = int(cells[0])
            if not INT32_MIN <= number <= INT32_MAX:
                raise SourceError(f"{where}: {number} does not fit in 32 bits")
            if number in rows:
                raise SourceError(f"{where}: {number} has a row already (line {rows[number][1]})")
            rows[number] = (parse_text(cells[1], where), line_number)
    if not header_seen:
        raise SourceError(f"{path}: no header row")
    return {number: text for number, (text, _) in rows.items()}


def range_of(number):
    for index, upper in enumerate(RANGE_UPPER_BOUNDS):
        if number <= upper:
            return index
    return len(RANGE_UPPER_BOUNDS)


def cpp_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write_cpp(rows, path):
    tables = [[] for _ in range(len(RANGE_UPPER_BOUNDS) + 1)]
    for number in sorted(rows):
        tables[range_of(number)].append(number)
    lines = [
        "// Made by make_log_catalogue.py from log_catalogue.tsv when the program is built.",
        '#include "uninstaller/log_catalogue.h"',
        "",
        "namespace uninstaller {",
        "",
        "namespace {",
        "",
    ]
    for index, numbers in enumerate(tables):
        if not numbers:
            continue
        lines.append(f"constexpr LogCatalogueEntry Range{index}[] = {{")
        lines.extend(f"    {{{number}, {cpp_string(rows[number])}}}," for number in numbers)
        lines.append("};")
    lines += ["", "} // namespace", ""]
    spans = ", ".join(
        f"std::span<const LogCatalogueEntry>(Range{index})" if numbers else "std::span<const LogCatalogueEntry>()"
        for index, numbers in enumerate(tables))
    lines += [
        "const std::array<std::span<const LogCatalogueEntry>, LogCatalogueRangeCount> LogCatalogueRanges = {",
        f"    {spans}}};",
        "",
        "} // namespace uninstaller",
        "",
    ]
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write("\n".join(lines))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cpp", required=True, help="the C++ file to write")
    parser.add_argument("source", help="the catalogue source (log_catalogue.tsv)")
    arguments = parser.parse_args(argv)
    try:
        rows = read_source(arguments.source)
    except (SourceError, OSError, UnicodeDecodeError) as error:
        print(f"make_log_catalogue.py: {error}", file=sys.stderr)
        return 1
    write_cpp(rows, arguments.cpp)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
