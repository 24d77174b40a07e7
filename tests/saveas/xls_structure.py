#!/usr/bin/env python3
"""Checks the parts of a BIFF8 workbook stream that xlrd and LibreOffice skip
but Excel relies on: the stream positions in BOUNDSHEET, INDEX, DBCELL and
EXTSST, the ROW and DIMENSIONS extents, the record size limit and the string
table's counts. Prints "ok", or one line per fault found.

    xls_structure.py FILE
"""
import struct
import sys

from xlrd.compdoc import CompDoc

BOF, EOF, BOUNDSHEET, SST, CONTINUE, EXTSST = 0x0809, 0x000A, 0x0085, 0x00FC, 0x003C, 0x00FF
INDEX, DEFCOLWIDTH, DIMENSIONS, ROW, DBCELL = 0x020B, 0x0055, 0x0200, 0x0208, 0x00D7
LABELSST, RK, NUMBER = 0x00FD, 0x027E, 0x0203
CELLS = (LABELSST, RK, NUMBER)
MAX_BODY = 8224

faults = []


def check(condition, message):
    if not condition:
        faults.append(message)


def records(stream):
    """Every record as (position, type, body), and each one's index by position."""
    out, at = [], 0
    while at + 4 <= len(stream):
        rtype, length = struct.unpack_from("<HH", stream, at)
        check(length <= MAX_BODY, "record 0x%04x at %d longer than %d" % (rtype, at, MAX_BODY))
        out.append((at, rtype, stream[at + 4:at + 4 + length]))
        at += 4 + length
    check(at == len(stream), "stream does not end on a record boundary")
    return out, {r[0]: i for i, r in enumerate(out)}


def at(recs, by_pos, pos):
    i = by_pos.get(pos)
    return (None, None, b"") if i is None else recs[i]


def sst_string_starts(sst_records):
    """Stream position and record offset (from the record header) of each string."""
    pieces = [(pos, body) for pos, _, body in sst_records]
    total, unique = struct.unpack_from("<II", pieces[0][1], 0)
    starts, rec, off = [], 0, 8
    for _ in range(unique):
        pos, body = pieces[rec]
        if off == len(body):
            rec, off = rec + 1, 0
            pos, body = pieces[rec]
        check(off + 3 <= len(body), "string header split across records")
        starts.append((pos + 4 + off, off + 4))
        units, flags = struct.unpack_from("<HB", body, off)
        off += 3
        size = 2 if flags & 1 else 1
        while units:
            n = min(units, (len(body) - off) // size)
            units -= n
            off += n * size
            if units:
                rec, off = rec + 1, 0
                pos, body = pieces[rec]
                size = 2 if body[0] & 1 else 1
                off = 1
    return total, unique, starts


def check_globals(recs, by_pos):
    sst_at = next(i for i, r in enumerate(recs) if r[1] == SST)
    end = sst_at + 1
    while recs[end][1] == CONTINUE:
        end += 1
    total, unique, starts = sst_string_starts(recs[sst_at:end])
    ext = recs[end]
    check(ext[1] == EXTSST, "EXTSST does not follow the string table")
    per_bucket = struct.unpack_from("<H", ext[2], 0)[0]
    buckets = [struct.unpack_from("<IH", ext[2], 2 + 8 * k) for k in range((len(ext[2]) - 2) // 8)]
    check(len(buckets) == (unique + per_bucket - 1) // per_bucket, "EXTSST bucket count")
    for k, (ib, cb) in enumerate(buckets):
        check(starts[k * per_bucket] == (ib, cb), "EXTSST bucket %d points at %r, string starts at %r"
              % (k, (ib, cb), starts[k * per_bucket]))
    sheets = [struct.unpack_from("<I", body, 0)[0] for _, t, body in recs if t == BOUNDSHEET]
    for pos in sheets:
        r = at(recs, by_pos, pos)
        check(r[1] == BOF and struct.unpack_from("<H", r[2], 2)[0] == 0x10,
              "BOUNDSHEET points at %d, not at a worksheet BOF" % pos)
    return total, unique, sheets


def check_sheet(recs, by_pos, first):
    i = first + 1
    check(recs[i][1] == INDEX, "INDEX does not follow the sheet's BOF")
    _, rw_mic, rw_mac, ib_xf = struct.unpack_from("<IIII", recs[i][2], 0)
    dbcell_ptrs = list(struct.unpack_from("<%dI" % ((len(recs[i][2]) - 16) // 4), recs[i][2], 16))
    check(at(recs, by_pos, ib_xf)[1] == DEFCOLWIDTH, "INDEX does not point at DEFCOLWIDTH")
    cells, dbcells, labels, dims = [], [], 0, None
    while recs[i][1] != EOF:
        pos, rtype, body = recs[i]
        if rtype in CELLS:
            row, col = struct.unpack_from("<HH", body, 0)
            cells.append((row, col))
            labels += rtype == LABELSST
        elif rtype == DBCELL:
            dbcells.append(pos)
            check_dbcell(recs, by_pos, i)
        elif rtype == DIMENSIONS:
            dims = struct.unpack_from("<IIHH", body, 0)
        i += 1
    check(dbcell_ptrs == dbcells, "INDEX lists %d DBCELLs at other places than the %d in the sheet"
          % (len(dbcell_ptrs), len(dbcells)))
    if cells:
        rows, cols = [c[0] for c in cells], [c[1] for c in cells]
        want = (min(rows), max(rows) + 1, min(cols), max(cols) + 1)
    else:
        want = (0, 0, 0, 0)
    check(dims == want, "DIMENSIONS %r, cells span %r" % (dims, want))
    check((rw_mic, rw_mac) == want[:2], "INDEX rows %r, cells span %r" % ((rw_mic, rw_mac), want[:2]))
    blocks = (rw_mac - 1) // 32 - rw_mic // 32 + 1 if rw_mac else 0
    check(len(dbcells) == blocks, "%d DBCELLs for the %d row blocks from rwMic to rwMac" % (len(dbcells), blocks))
    return labels


def check_dbcell(recs, by_pos, i):
    pos, _, body = recs[i]
    back = struct.unpack_from("<I", body, 0)[0]
    offsets = struct.unpack_from("<%dH" % ((len(body) - 4) // 2), body, 4)
    if back == 0:
        check(not offsets, "DBCELL at %d of an empty block lists cells" % pos)
        return
    first_row = at(recs, by_pos, pos - back)
    if first_row[1] != ROW:
        check(False, "DBCELL at %d does not point back at a ROW record" % pos)
        return
    k = by_pos[first_row[0]]
    rows = recs[k:k + len(offsets)]
    check(all(r[1] == ROW for r in rows), "DBCELL at %d: fewer ROW records than offsets" % pos)
    cell_at = first_row[0] + 20
    for n, row in enumerate(rows):
        cell_at += offsets[n]
        cell = at(recs, by_pos, cell_at)
        rw, col_mic, col_mac = struct.unpack_from("<HHH", row[2], 0)
        if cell[1] not in CELLS or struct.unpack_from("<H", cell[2], 0)[0] != rw:
            check(False, "DBCELL at %d: offset %d does not reach row %d's first cell" % (pos, n, rw))
            return
        check(struct.unpack_from("<H", cell[2], 2)[0] == col_mic, "ROW %d: colMic is not its first cell" % rw)
        j, last = by_pos[cell_at], None
        while recs[j][1] in CELLS and struct.unpack_from("<H", recs[j][2], 0)[0] == rw:
            last = struct.unpack_from("<H", recs[j][2], 2)[0]
            j += 1
        check(last is not None and last + 1 == col_mac, "ROW %d: colMac is not past its last cell" % rw)


def main(path):
    with open(path, "rb") as f:
        stream = CompDoc(f.read(), logfile=sys.stderr).get_named_stream("Workbook")
    recs, by_pos = records(stream)
    total, unique, sheets = check_globals(recs, by_pos)
    labels = sum(check_sheet(recs, by_pos, by_pos[p]) for p in sheets if p in by_pos)
    check(labels == total, "SST counts %d references, the sheets hold %d" % (total, labels))
    print("\n".join(faults) if faults else "ok")


if __name__ == "__main__":
    main(sys.argv[1])
