#!/usr/bin/env python3
"""Writes a large copy of the hex-nut family: its rows repeated, each copy with a new row id.

    bench/hex_nuts_large.py OUT_FOLDER [ROWS]

OUT_FOLDER gets family.xml with ROWS rows (default 187790, a file of about 50 MB) and the
example's strings documents. Row ids are name-based GUIDs, so running this again gives the
same files. bench/memory_show.sh measures the tool's peak memory on the result.
"""
import os
import re
import shutil
import sys
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLE = os.path.join(HERE, "..", "examples", "hex-nuts")
NAMESPACE = uuid.UUID("0b7d3e52-6a1f-4c88-9e2d-5f4a1c7b8e90")


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.strip().splitlines()[2].strip())
    out_folder = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) == 3 else 187790
    with open(os.path.join(EXAMPLE, "family.xml"), encoding="utf-8") as f:
        text = f.read()
    start = text.index("<Rows>") + len("<Rows>")
    end = text.index("</Rows>")
    rows = re.findall(r"<Row RowId=\"[^\"]*\">.*?</Row>", text[start:end], re.S)
    os.makedirs(out_folder, exist_ok=True)
    with open(os.path.join(out_folder, "family.xml"), "w", encoding="utf-8") as out:
        out.write(text[:start])
        for n in range(count):
            row_id = uuid.uuid5(NAMESPACE, "row-%d" % n)
            out.write("\n      ")
            out.write(re.sub(r'RowId="[^"]*"', 'RowId="%s"' % row_id, rows[n % len(rows)], count=1))
        out.write("\n    ")
        out.write(text[end:])
    for name in os.listdir(EXAMPLE):
        if name.startswith("FamilyStrings."):
            shutil.copy(os.path.join(EXAMPLE, name), out_folder)


if __name__ == "__main__":
    main()
