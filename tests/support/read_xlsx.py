#!/usr/bin/python3
"""Prints the first worksheet of a workbook (with --all every worksheet, as {"sheets": [...]}) as JSON for
the tests.

    read_xlsx.py [--all] FILE

{"sheet": title, "freeze": top-left cell of the scrolling part or "", "autofilter": range or "",
"widths": {"0": characters, ...}, "cells": [{"row", "column", "value", "type", "format", "bold"}, ...]} with
rows and columns from 0, only cells that hold a value; type is "string", "number", "bool", "formula", "date"
(value "YYYY-MM-DD HH:MM:SS") or "other". Exit code 1 with the reason on stderr when the file cannot be read.
"""
import json
import sys

import openpyxl

TYPES = {"s": "string", "n": "number", "b": "bool", "f": "formula", "d": "date"}


def sheet_json(sheet):
    widths = {}
    for letter, dim in sheet.column_dimensions.items():
        if dim.width is None or dim.min is None:
            continue
        for index in range(dim.min, dim.max + 1):
            widths[str(index - 1)] = dim.width
    cells = []
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is None:
                continue
            cells.append({
                "row": cell.row - 1,
                "column": cell.column - 1,
                "value": cell.value if isinstance(cell.value, (int, float, str)) else str(cell.value),
                "type": TYPES.get(cell.data_type, "other"),
                "format": cell.number_format,
                "bold": bool(cell.font and cell.font.b),
            })
    return {"sheet": sheet.title, "freeze": sheet.freeze_panes or "", "autofilter": sheet.auto_filter.ref or "",
            "widths": widths, "cells": cells}


def main():
    every = "--all" in sys.argv[1:]
    path = [a for a in sys.argv[1:] if a != "--all"][0]
    try:
        book = openpyxl.load_workbook(path)
    except Exception as e:  # any reason the file is not a readable workbook
        print(f"{type(e).__name__}: {e}", file=sys.stderr)
        return 1
    if every:
        json.dump({"sheets": [sheet_json(sheet) for sheet in book.worksheets]}, sys.stdout, ensure_ascii=False)
    else:
        json.dump(sheet_json(book.worksheets[0]), sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
