#!/usr/bin/env python3
"""Writes the hex-nut family and its strings documents from iso4032_nuts.csv.

Row ids are name-based GUIDs, so running this again gives the same files.
"""
import csv
import os
import uuid
from xml.sax.saxutils import escape, quoteattr

HERE = os.path.dirname(os.path.abspath(__file__))
NAMESPACE = uuid.UUID("6f1c2a7e-2f0b-4c55-9a7e-3b1f0d6c4e21")

# (id, value type, unit, key weight, formula, English title, German title)
COLUMNS = [
    ("size", "string", "", 1, None, "Thread size", "Gewindegröße"),
    ("d", "double", "mm", 0, None, "Thread diameter", "Gewindedurchmesser"),
    ("P", "double", "mm", 0, None, "Pitch", "Steigung"),
    ("s", "double", "mm", 0, None, "Width across flats", "Schlüsselweite"),
    ("m", "double", "mm", 0, None, "Height", "Mutternhöhe"),
    ("e", "double", "mm", 0, "{s} / cos(30 deg)", "Width across corners", "Eckenmaß"),
    ("A", "double", "mm^2", 0, "3 * ({s})^2 / 2 * tan(30 deg) - PI * ({d})^2 / 4", "Bearing area",
     "Auflagefläche"),
    ("designation", "string", "", 0, '"Hex nut ISO 4032 - " & {size}', "Designation", "Bezeichnung"),
    ("class", "integer", "ul", 0, "{d} <= 6mm ? 1 : {d} <= 16mm ? 2 : 3", "Size class", "Größenklasse"),
]


def family_xml(rows):
    out = ["<?xml version='1.0' encoding='UTF-8'?>",
           '<Family Name="HexNutISO4032" DisplayName="Hex nut ISO 4032">',
           '  <FamilyStrings><File FullFileName="FamilyStrings.xml"/></FamilyStrings>',
           "  <FamilyTable>", "    <Columns>"]
    for cid, vtype, unit, key, formula, title, _ in COLUMNS:
        attrs = [f"ColumnId={quoteattr(cid)}", f"Title={quoteattr(title)}", f"ValueType={quoteattr(vtype)}"]
        if unit:
            attrs.append(f"UnitType={quoteattr(unit)}")
        if key:
            attrs.append(f'KeyWeight="{key}"')
        if formula:
            attrs.append(f"ColumnwideValue={quoteattr(formula)}")
        out.append("      <Column " + " ".join(attrs) + "/>")
    out += ["    </Columns>", "    <Rows>"]
    for row in rows:
        rid = str(uuid.uuid5(NAMESPACE, row["size"]))
        out.append(f'      <Row RowId="{rid}">')
        for cid in ("size", "d", "P", "s", "m"):
            out.append(f'        <Cell ColumnId="{cid}">{escape(row[cid])}</Cell>')
        out.append("      </Row>")
    out += ["    </Rows>", "  </FamilyTable>", "</Family>", ""]
    return "\n".join(out)


def strings_xml(lang, title_index, name, description):
    out = ["<?xml version='1.0' encoding='UTF-8'?>",
           f'<FamilyStrings xml:lang="{lang}">',
           f"  <DisplayName>{escape(name)}</DisplayName>",
           f"  <Description>{escape(description)}</Description>",
           "  <Table>"]
    for column in COLUMNS:
        out.append(f'    <ColumnStrings ColumnId={quoteattr(column[0])}>')
        out.append(f"      <Title>{escape(column[title_index])}</Title>")
        out.append("    </ColumnStrings>")
    out += ["  </Table>", "</FamilyStrings>", ""]
    return "\n".join(out)


def main():
    with open(os.path.join(HERE, "iso4032_nuts.csv"), newline="") as f:
        rows = list(csv.DictReader(line for line in f if not line.startswith("#")))
    files = {
        "family.xml": family_xml(rows),
        "FamilyStrings.en-US.xml": strings_xml("en-US", 5, "Hex nut ISO 4032",
                                               "Hexagon nuts, style 1, metric coarse thread"),
        "FamilyStrings.de-DE.xml": strings_xml("de-DE", 6, "Sechskantmutter ISO 4032",
                                               "Sechskantmuttern, Typ 1, metrisches Regelgewinde"),
    }
    for name, text in files.items():
        with open(os.path.join(HERE, name), "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
