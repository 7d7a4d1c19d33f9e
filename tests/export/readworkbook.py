#!/usr/bin/python3
# Reads an exported workbook back with xlrd and prints, as JSON, the BIFF
# version and for each sheet its non-empty cells with their format string.
# --without-title=T leaves out the cells of every column whose title (row 1)
# is T.
import json
import sys

import xlrd

without = [a.split('=', 1)[1] for a in sys.argv[2:] if a.startswith('--without-title=')]
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
out = {'biff': book.biff_version, 'sheets': []}
for sheet in book.sheets():
    cells = []
    dropped = {c for c in range(sheet.row_len(0) if sheet.nrows else 0) if sheet.cell(0, c).value in without}
    for r in range(sheet.nrows):
        for c in range(sheet.row_len(r)):
            if c in dropped:
                continue
            cell = sheet.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_EMPTY:
                continue
            fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
            cells.append([r + 1, c + 1, cell.value, fmt, cell.ctype])
    widths = {str(c + 1): info.width // 256 for c, info in sheet.colinfo_map.items()}
    out['sheets'].append({'name': sheet.name, 'cells': cells, 'widths': widths})
json.dump(out, sys.stdout, ensure_ascii=True)
