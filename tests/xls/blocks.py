#!/usr/bin/python3
# Reads back what of a workbook's sheets Excel relies on for its row index:
#   blocks.py FILE   prints JSON, one object per sheet: "wsbool" (the WSBOOL
#                    value), "rows" (each ROW record's rw, colMic, colMac,
#                    miyRw and its 32-bit flags word) and "dbcells" (for each
#                    DBCELL, whether its offsets lead where they must: dbRtrw
#                    back to the first ROW of its block, each rgdb entry to
#                    the first cell record of its row).
import json
import struct
import sys

import xlrd.compdoc

CELLS = {0x00FD, 0x0201, 0x00BE, 0x0203, 0x027E, 0x0204, 0x0006, 0x0205, 0x00D6, 0x0207}


def walk(stream):
    pos = 0
    while pos + 4 <= len(stream):
        rtype, size = struct.unpack_from('<HH', stream, pos)
        if rtype == 0 and size == 0:
            break
        yield pos, rtype, stream[pos + 4:pos + 4 + size]
        pos += 4 + size


def main():
    with open(sys.argv[1], 'rb') as f:
        doc = xlrd.compdoc.CompDoc(f.read(), logfile=open('/dev/null', 'w'))
    stream = doc.get_named_stream('Workbook')
    records = list(walk(stream))
    sheets = []
    sheet = None
    block = []  # ROW records of the block being read: (pos, rw)
    first_cell = {}  # rw -> position of its first cell record
    for pos, rtype, body in records:
        if rtype == 0x0809:  # BOF
            sheet = {'wsbool': None, 'rows': [], 'dbcells': []}
            sheets.append(sheet)
            block = []
            first_cell = {}
        elif rtype == 0x0081:
            sheet['wsbool'] = struct.unpack_from('<H', body)[0]
        elif rtype == 0x0208:
            rw, mic, mac, miy = struct.unpack_from('<HHHH', body)
            flags = struct.unpack_from('<I', body, 12)[0]
            sheet['rows'].append([rw, mic, mac, miy, flags])
            block.append((pos, rw))
        elif rtype in CELLS:
            rw = struct.unpack_from('<H', body)[0]
            first_cell.setdefault(rw, pos)
        elif rtype == 0x00D7:
            back = struct.unpack_from('<I', body)[0]
            rgdb = struct.unpack_from('<%dH' % ((len(body) - 4) // 2), body, 4)
            ok = bool(block) and pos - back == block[0][0] and len(rgdb) == len(block)
            if ok:
                # The first entry counts from the record after the first ROW,
                # each other one from the previous row's first cell.
                at = block[1][0] if len(block) > 1 else block[0][0] + 20
                for i, (_, rw) in enumerate(block):
                    at += rgdb[i]
                    if first_cell.get(rw) != at:
                        ok = False
                        break
            sheet['dbcells'].append(ok)
            block = []
    json.dump({"sheets": sheets[1:]}, sys.stdout)


main()
