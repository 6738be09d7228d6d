#!/usr/bin/env python3
"""Checks the translations of source tables against their English texts.

    check_tables.py [--complete SOURCE.tsv]... SOURCE.tsv...

Every translated text must keep what the program relies on in the English
one: the same number of list items, and in each item the same placeholders
(printf conversions, numbered arguments, the upper-case FILENAME that the
program replaces), the same number of accelerator markers, line breaks, and
blanks at either end. A row is either English only (waiting for its
translators; the program shows English) or translated into every language;
in a table named with --complete every row must be translated.

A translated text must not hold digits, a bar or a phrase written twice over
that its English text does not hold (the marks of a text garbled on its way
from the translator). The items of one window or menu each keep an
accelerator letter of their own: the components of a form's section share its
window, and --groups names further sets of keys (the items of a menu, the
buttons of a message box) as the programs' code knows them; no two items
share a letter, in English neither. A Khmer text,
written without blanks, carries a zero-width space between its words: a run
of Khmer letters longer than a word or two without one cannot wrap.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_table  # noqa: E402

PLACEHOLDER = re.compile(r"%(?:\d+|[-+ #0]*\d*(?:\.\d+)?[sdiuxXfgcp])|FILENAME")
# "&&" is a literal ampersand; "&" before a blank is printed as it is.
ACCELERATOR = re.compile(r"&&|&(?=\S)")
LINE_BREAK = re.compile(r"\r\n|\n|\r|\\n")

DIGITS = re.compile(r"[0-9]+")
# A phrase written twice over ("kohde:kohde:", "citirecitire"); it counts
# when it holds five letters or more (words such as "Rechercher" repeat a
# syllable of their own).
DOUBLED = re.compile(r"(\S[^\n]{3,}?)\s*\1")
DOUBLED_LETTERS = 5
KHMER_RUN = re.compile(r"[\u1780-\u17FF\u19E0-\u19FF]+")
# The longest Khmer words of the tables ("បច្ចុប្បន្នភាព") have fourteen
# characters; a longer run holds several words.
KHMER_LONGEST_RUN = 16

# Texts that write in figures a number the English text spells out ("up to
# one minute": "最大 1 分").
NUMBER_IN_FIGURES = {
    ("TFRMMAIN.IDS_4", "JP"),
    ("TFRMMAIN.IDS_4", "KR"),
}


def items(text):
    """The unquoted items of a stored text (one for a plain text)."""
    result = []
    pos = 0
    while pos < len(text):
        pos += 1  # opening quote
        item = []
        while True:
            end = text.index('"', pos)
            item.append(text[pos:end])
            if text.startswith('""', end):
                item.append('"')
                pos = end + 2
                continue
            pos = end + 1
            break
        result.append("".join(item))
        pos += 1  # comma
    return result


def shape(item):
    """What of an item a translation must keep."""
    accelerators = [m for m in ACCELERATOR.findall(item) if m != "&&"]
    leading = len(item) - len(item.lstrip(" "))
    trailing = len(item) - len(item.rstrip(" "))
    return {
        "placeholders": sorted(PLACEHOLDER.findall(item)),
        "accelerators": len(accelerators),
        "line breaks": len(LINE_BREAK.findall(item)),
        "leading blanks": leading,
        "trailing blanks": trailing,
    }


def accelerator(item):
    """The accelerator letter of an item, folded to one case; None without one."""
    for match in ACCELERATOR.finditer(item):
        if match.group() != "&&":
            return item[match.end()].casefold()
    return None


def doubled_phrases(item):
    """The phrases written twice over in an item."""
    found = set()
    for match in DOUBLED.finditer(item.replace("&", "")):
        phrase = match.group(1)
        if sum(c.isalpha() for c in phrase) >= DOUBLED_LETTERS:
            found.add(phrase.strip())
    return found


def garbled(source, target, figures=False):
    """What a translated item holds that its English one does not; with
    figures, digits where the English has a number word are no fault."""
    faults = []
    plain_source, plain_target = PLACEHOLDER.sub("", source), PLACEHOLDER.sub("", target)
    digits = sorted(set(DIGITS.findall(plain_target)) - set(DIGITS.findall(plain_source)))
    if digits and not figures:
        faults.append(f"digits {' '.join(digits)}")
    if "|" in target and "|" not in source:
        faults.append("a bar")
    doubled = sorted(doubled_phrases(target) - doubled_phrases(source))
    if doubled:
        faults.append(f"the phrase {doubled[0]!r} twice")
    return faults


def unbroken_khmer(item):
    """The runs of Khmer letters in an item that are too long to be one word."""
    return [run for run in KHMER_RUN.findall(item) if len(run) > KHMER_LONGEST_RUN]


def check_row(key, cells, where, complete, partial=False):
    """Returns the faults of one row as texts."""
    faults = []
    english = cells[0]
    if english is None:
        return [f"{where}: {key} has no English text"]
    present = [code for code, cell in zip(make_table.LANGUAGE_CODES, cells) if cell is not None]
    if complete or (len(present) > 1 and not partial):
        missing = [code for code, cell in zip(make_table.LANGUAGE_CODES, cells) if cell is None]
        if missing:
            faults.append(f"{where}: {key} has no text in {' '.join(missing)}")
    english_items = items(english[1])
    for code, cell in zip(make_table.LANGUAGE_CODES[1:], cells[1:]):
        if cell is None:
            continue
        translated = items(cell[1])
        if len(translated) != len(english_items):
            faults.append(f"{where}: {key} ({code}) has {len(translated)} items, English {len(english_items)}")
            continue
        for number, (source, target) in enumerate(zip(english_items, translated), 1):
            expected, found = shape(source), shape(target)
            for what in expected:
                if expected[what] != found[what]:
                    item = f" item {number}" if len(english_items) > 1 else ""
                    faults.append(f"{where}: {key} ({code}){item}: {what} {found[what]!r}, English {expected[what]!r}"
                                  f" in {target!r}")
            if source.strip() and not target.strip():
                faults.append(f"{where}: {key} ({code}) is blank")
            item = f" item {number}" if len(english_items) > 1 else ""
            for fault in garbled(source, target, (key, code) in NUMBER_IN_FIGURES):
                faults.append(f"{where}: {key} ({code}){item} holds {fault}, which the English text does not,"
                              f" in {target!r}")
            if code == "KM":
                for run in unbroken_khmer(target):
                    faults.append(f"{where}: {key} (KM){item}: no zero-width space between the words of {run!r}")
    return faults


def check_source(path, complete, partial=False):
    """The faults of a source's rows, its rows in English only and its rows
    as (where, key, cells)."""
    faults = []
    english_only = []
    located = []
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    # The generator reads the cells; the line numbers are found again here.
    rows = make_table.read_source(path)
    numbers = [n for n, line in enumerate(lines, 1)
               if line.strip() and not line.lstrip().startswith("#")][1:]
    for number, (key, cells) in zip(numbers, rows):
        where = f"{path}:{number}"
        faults += check_row(key, cells, where, complete, partial)
        if sum(cell is not None for cell in cells) == 1:
            english_only.append(f"{where}: {key}")
        located.append((where, key, cells))
    return faults, english_only, located


def window_groups(path, located):
    """The keys that share a window, from the key prefixes: the components of
    a form's section (SECTION.COMPONENT.PROPERTY), menu items (MNU...) apart;
    a menu is a window of its own and is named with --groups."""
    groups = {}
    for _, key, _ in located:
        parts = key.split(".")
        if len(parts) == 3 and not parts[1].startswith("MNU"):
            groups.setdefault(f"{os.path.basename(path)} {parts[0]}", []).append(key)
    return groups


def read_groups(path):
    """Groups named in a file: a name, then the keys of the group, separated
    by tabs; one group a line, "#" lines skipped."""
    groups = {}
    with open(path, encoding="utf-8") as f:
        for line in f.read().split("\n"):
            cells = [cell.strip() for cell in line.rstrip("\r").split("\t")]
            if not cells[0] or cells[0].startswith("#"):
                continue
            groups.setdefault(cells[0], []).extend(cell.upper() for cell in cells[1:] if cell)
    return groups


def check_accelerators(groups, rows):
    """Two items of a group with one accelerator letter in a language (English
    among them). An item without a text of its language shows the English
    one. rows: key -> (where, cells), the first row of a key."""
    faults = []
    for name, keys in groups.items():
        members = []  # (where, label, English item, item of each language)
        for key in dict.fromkeys(keys):
            if key not in rows:
                continue
            where, cells = rows[key]
            english = items(cells[0][1])
            for number, source in enumerate(english):
                translated = []
                for cell in cells:
                    texts = items(cell[1]) if cell is not None else english
                    translated.append(texts[number] if number < len(texts) else source)
                label = key if len(english) == 1 else f"{key} item {number + 1}"
                members.append((where, label, source, translated))
        for language, code in enumerate(make_table.LANGUAGE_CODES):
            by_letter = {}
            for member in members:
                letter = accelerator(member[3][language])
                if letter is not None:
                    by_letter.setdefault(letter, []).append(member)
            for letter, sharing in by_letter.items():
                if len(sharing) > 1:
                    faults.append(f"{sharing[0][0]}: {name} ({code}): &{letter} on "
                                  + ", ".join(f"{label} {text[language]!r}" for _, label, _, text in sharing))
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--complete", action="append", default=[],
                        help="a source in which every row must be translated")
    parser.add_argument("--allow-partial", action="store_true",
                        help="rows may be translated into some languages only")
    parser.add_argument("--groups", action="append", default=[],
                        help="a file naming keys that share a window or menu, one group a line")
    parser.add_argument("sources", nargs="*")
    args = parser.parse_args()
    faults = []
    groups = {}
    rows = {}
    for source in args.complete + args.sources:
        try:
            found, english_only, located = check_source(source, source in args.complete, args.allow_partial)
        except (make_table.SourceError, OSError, UnicodeDecodeError) as error:
            faults.append(str(error))
            continue
        faults += found
        if english_only and source not in args.complete:
            print(f"{source}: {len(english_only)} rows in English only:")
            for row in english_only:
                print(f"  {row}")
        for where, key, cells in located:
            if cells[0] is not None:
                rows.setdefault(key, (where, cells))
        groups.update(window_groups(source, located))
    for path in args.groups:
        try:
            groups.update(read_groups(path))
        except (OSError, UnicodeDecodeError) as error:
            faults.append(str(error))
    faults += check_accelerators(groups, rows)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
