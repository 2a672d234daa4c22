#!/usr/bin/python3
"""Writes a copy of a Geist face whose default digits are its tabular ones.

Qt 6.4 has no way to switch an OpenType feature on for one font, so the build bakes the face's
"tnum" substitutions into its character map and gives the result a family name of its own
("Geist Tabular"), which the application asks for when a caller wants digits that line up.

usage: make_tabular.py SOURCE.ttf DEST.ttf
"""
import sys

from fontTools.ttLib import TTFont


def tabular_map(font):
    gsub = font["GSUB"].table
    indices = set()
    for record in gsub.FeatureList.FeatureRecord:
        if record.FeatureTag == "tnum":
            indices.update(record.Feature.LookupListIndex)
    mapping = {}
    for index in sorted(indices):
        lookup = gsub.LookupList.Lookup[index]
        for subtable in lookup.SubTable:
            if lookup.LookupType == 7:  # extension wrapper
                subtable = subtable.ExtSubTable
            if getattr(subtable, "mapping", None):
                mapping.update(subtable.mapping)
    return mapping


def rename(font):
    for record in font["name"].names:
        text = record.toUnicode()
        if record.nameID == 6:
            text = text.replace("Geist-", "GeistTabular-")
        elif record.nameID in (1, 3, 4, 16, 18, 21):
            text = text.replace("Geist", "Geist Tabular")
        else:
            continue
        record.string = text


def main(source, dest):
    font = TTFont(source)
    mapping = tabular_map(font)
    if not mapping:
        sys.exit(f"{source}: no tabular-figure substitutions")
    for table in font["cmap"].tables:
        if table.isUnicode():
            for code, glyph in list(table.cmap.items()):
                if glyph in mapping:
                    table.cmap[code] = mapping[glyph]
    rename(font)
    font.save(dest)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
