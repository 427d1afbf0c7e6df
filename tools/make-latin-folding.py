#!/usr/bin/python3
"""Writes common/latin_folding_table.cpp: the nearest ASCII letters of each
Latin letter with an accent, a stroke or a ligature, from Python's Unicode
database, and of the typographic punctuation that lists carry.
Run it again (tools/make-latin-folding.py > common/latin_folding_table.cpp)
when a letter is added to EXTRA."""
import re
import unicodedata

RANGES = [(0x00C0, 0x024F), (0x1E00, 0x1EFF)]
# Letters whose names give no base letter of their own.
EXTRA = {
    "Æ": "AE", "æ": "ae", "Ð": "D", "ð": "d", "Þ": "TH", "þ": "th", "ß": "ss", "ı": "i", "ĸ": "k",
    "Ŋ": "N", "ŋ": "n", "Œ": "OE", "œ": "oe", "ſ": "s", "Ǝ": "E", "ǝ": "e", "Ə": "E", "ə": "e",
    "ẞ": "SS", "Ĳ": "IJ", "ĳ": "ij",
    "‐": "-", "‑": "-", "‒": "-", "–": "-", "—": "-", "―": "-", "‘": "'", "’": "'", "‚": ",",
    "‛": "'", "“": '"', "”": '"', "„": '"', "‟": '"', "′": "'", "″": '"', "…": "...", "•": "*",
}
NAME = re.compile(r"LATIN (CAPITAL|SMALL) (?:LETTER|LIGATURE) ([A-Z]{1,2})(?: WITH .*)?$")


def nearest(ch):
    if ch in EXTRA:
        return EXTRA[ch]
    if not unicodedata.category(ch).startswith("L"):
        return ""
    base = "".join(c for c in unicodedata.normalize("NFKD", ch) if c.isascii() and c.isalpha())
    if base:
        return base
    m = NAME.match(unicodedata.name(ch, ""))
    if not m:
        return ""
    return m.group(2) if m.group(1) == "CAPITAL" else m.group(2).lower()


rows = []
for lo, hi in RANGES:
    for cp in range(lo, hi + 1):
        text = nearest(chr(cp))
        if text:
            rows.append((cp, text))
rows += sorted((ord(c), t) for c, t in EXTRA.items() if not any(lo <= ord(c) <= hi for lo, hi in RANGES))
rows.sort()

print("// Made by tools/make-latin-folding.py from Unicode %s: do not edit by hand." % unicodedata.unidata_version)
print('#include "common/latin_folding.h"')
print()
print("namespace matchkey {")
print()
print("// clang-format off")
print("const LatinFolding LatinFoldings[] = {")
line = "   "
for cp, text in rows:
    item = ' {0x%04X, "%s"},' % (cp, text.replace('"', '\\"'))
    if len(line) + len(item) > 118:
        print(line)
        line = "   "
    line += item
print(line)
print("};")
print("// clang-format on")
print("const std::size_t LatinFoldingCount = sizeof LatinFoldings / sizeof LatinFoldings[0];")
print()
print("}  // namespace matchkey")
