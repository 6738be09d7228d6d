#!/usr/bin/env python3
"""Builds a program's "LOCALIZE" translation table from its source tables.

A source table is UTF-8 text, one row per key and one column per language,
separated by tabs (see README.md beside this file). The result is the binary
table and a C++ file that links it into the program as a hidden byte array.

    make_table.py --cpp OUT.cpp [--bin OUT.bin] [--symbol NAME] SOURCE.tsv...
"""

import argparse
import re
import struct
import sys

LANGUAGE_CODES = [
    "EN", "GR", "FR", "SP", "IT", "ZH", "CH", "JP", "KR", "NL",
    "RU", "PT", "SE", "PP", "CS", "DA", "FI", "GK", "HU", "NO",
    "PL", "TR", "SL", "SK", "HR", "RO", "BG", "SR", "LT", "LV",
    "ET", "UK", "KM", "ID", "BS", "IL", "AR", "TH",
]
FORMAT_VERSION = 2
HEADER_SIZE = 32
KEY_PATTERN = re.compile(r"^[\x21-\x7E]{1,255}$")
LAYOUT_PATTERN = re.compile(r"^\[([^\]]*)\]")
LAYOUT_MARKER = b"\xFD\xFD\xFD\xFD"
MARKER_CHARS = "\uFDFD\uFDFD"
INT32_MIN, INT32_MAX = -(2 ** 31), 2 ** 31 - 1


class SourceError(Exception):
    pass


def check_stored_text(text, where):
    """A stored text is one or more double-quoted items separated by commas,
    a double quote inside an item written twice."""
    pos = 0
    while True:
        if pos >= len(text) or text[pos] != '"':
            raise SourceError(f"{where}: expected a double quote at character {pos + 1} of {text!r}")
        pos += 1
        while True:
            end = text.find('"', pos)
            if end < 0:
                raise SourceError(f"{where}: unclosed double quote in {text!r}")
            if text.startswith('""', end):
                pos = end + 2
                continue
            pos = end + 1
            break
        if pos == len(text):
            return
        if text[pos] != ",":
            raise SourceError(f"{where}: expected a comma or the end after character {pos} of {text!r}")
        pos += 1


def parse_cell(cell, where):
    """Returns (layout or None, text) for a non-empty cell."""
    layout = None
    match = LAYOUT_PATTERN.match(cell)
    if match:
        parts = [p.strip() for p in match.group(1).split(",")]
        if len(parts) != 6:
            raise SourceError(f"{where}: layout values need six numbers (mode, top, left, height, width, font size)")
        try:
            layout = [int(p) for p in parts]
        except ValueError:
            raise SourceError(f"{where}: layout values must be whole numbers: [{match.group(1)}]") from None
        for value in layout:
            if not INT32_MIN <= value <= INT32_MAX:
                raise SourceError(f"{where}: layout value {value} does not fit in 32 bits")
        cell = cell[match.end():]
    if "\x00" in cell:
        raise SourceError(f"{where}: a text cannot hold a zero character")
    check_stored_text(cell, where)
    # Without layout values the reader looks for the marker 24 bytes into the
    # text itself: characters 12 and 13 must never read as the marker.
    if layout is None and cell.encode("utf-16-le")[24:28] == LAYOUT_MARKER:
        raise SourceError(f"{where}: characters 13 and 14 of {cell!r} would read as the layout marker")
    return layout, cell


def read_source(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    columns = None
    for number, line in enumerate(lines, 1):
        line = line.rstrip("\r")
        where = f"{path}:{number}"
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        cells = line.split("\t")
        if columns is None:
            if cells[0].strip().upper() != "KEY":
                raise SourceError(f"{where}: the first row must name the columns: KEY, then language codes")
            columns = []
            for code in cells[1:]:
                code = code.strip().upper()
                if code not in LANGUAGE_CODES:
                    raise SourceError(f"{where}: unknown language code {code!r}")
                if code in columns:
                    raise SourceError(f"{where}: language {code} named twice")
                columns.append(code)
            continue
        key = cells[0].strip()
        if not KEY_PATTERN.match(key):
            raise SourceError(f"{where}: a key is 1 to 255 printable ASCII characters without blanks: {key!r}")
        if len(cells) - 1 > len(columns):
            raise SourceError(f"{where}: more cells than language columns")
        texts = [None] * len(LANGUAGE_CODES)
        for code, cell in zip(columns, cells[1:]):
            if cell == "":
                continue
            texts[LANGUAGE_CODES.index(code)] = parse_cell(cell, f"{where} ({code})")
        rows.append((key.upper(), texts))
    if columns is None:
        raise SourceError(f"{path}: no column row")
    return rows


def text_blob(layout, text):
    blob = b""
    if layout is not None:
        blob = struct.pack("<6i", *layout) + LAYOUT_MARKER
    return blob + text.encode("utf-16-le") + b"\x00\x00"


def reads_as_layout(table, offset):
    return len(table) - offset >= 28 and table[offset + 24:offset + 28] == LAYOUT_MARKER


def build_table(rows):
    key_count = len(rows)
    if key_count >= 0xFFFF:
        raise SourceError(f"{key_count} keys: a table holds at most 65534")
    languages = len(LANGUAGE_CODES)
    keys = bytearray()
    for index, (key, _) in enumerate(rows, 1):
        raw = key.encode("ascii")
        keys += b"\xFC\xFC" + bytes([len(raw)]) + raw + struct.pack("<H", index) + b"\xFF\xFF"
    keys += b"\x00"
    key_offset = HEADER_SIZE
    pointer_offset = key_offset + len(keys)
    text_offset = pointer_offset + 4 * key_count * languages

    # Identical texts share one copy. A short text without layout values is
    # followed by other texts within the 24 bytes where the reader looks for
    # the marker; should they ever spell it there, that text is padded with
    # zero bytes and the area laid out again.
    padded = set()
    while True:
        texts = bytearray()
        placed = {}
        pointers = []
        for _, cells in rows:
            for cell in cells:
                if cell is None:
                    pointers.append(0)
                    continue
                layout, text = cell
                ident = (tuple(layout) if layout else None, text)
                if ident not in placed:
                    placed[ident] = text_offset + len(texts)
                    blob = text_blob(layout, text)
                    if ident in padded:
                        blob += b"\x00" * max(0, 28 - len(blob))
                    texts += blob
                pointers.append(placed[ident])
        total = text_offset + len(texts)
        header = struct.pack("<8I", FORMAT_VERSION, total, key_count, key_count, languages,
                             key_offset, pointer_offset, text_offset)
        table = header + bytes(keys) + struct.pack(f"<{len(pointers)}I", *pointers) + bytes(texts)
        misread = {ident for ident, offset in placed.items()
                   if reads_as_layout(table, offset) != (ident[0] is not None)}
        if not misread:
            return table
        if misread <= padded:
            raise SourceError("the text area cannot be laid out without a false layout marker")
        padded |= misread


def write_cpp(path, table, symbol, sources):
    lines = [
        "// Generated by foundation/translations/make_table.py from",
        *[f"//   {s}" for s in sources],
        "// Edit the sources, not this file.",
        "#include <cstddef>",
        "",
        'extern "C" {',
        f'__attribute__((visibility("hidden"))) extern const unsigned char {symbol}[];',
        f'__attribute__((visibility("hidden"))) extern const std::size_t {symbol}_size;',
        f"alignas(4) const unsigned char {symbol}[{len(table)}] = {{",
    ]
    for start in range(0, len(table), 16):
        chunk = table[start:start + 16]
        lines.append("  " + ",".join(f"0x{b:02x}" for b in chunk) + ",")
    lines += ["};", f"const std::size_t {symbol}_size = {len(table)};", "}", ""]
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cpp", required=True, help="C++ file to write")
    parser.add_argument("--bin", help="binary table to write as well")
    parser.add_argument("--symbol", default="kestrova_localize_table",
                        help="name of the byte array (its size is NAME_size)")
    parser.add_argument("sources", nargs="+")
    args = parser.parse_args()
    if not re.match(r"^[A-Za-z_][A-Za-z0-9_]*$", args.symbol):
        parser.error(f"not a C identifier: {args.symbol}")
    try:
        rows = []
        for source in args.sources:
            rows += read_source(source)
        table = build_table(rows)
    except (SourceError, OSError, UnicodeDecodeError) as error:
        print(f"make_table.py: {error}", file=sys.stderr)
        return 1
    write_cpp(args.cpp, table, args.symbol, args.sources)
    if args.bin:
        with open(args.bin, "wb") as f:
            f.write(table)
    return 0


if __name__ == "__main__":
    sys.exit(main())
