#!/usr/bin/env python3
"""Bytes sent to the terminal per key against the fewest an ANSI terminal needs for the change.

usage: byte_floor.py BUILD_DIR [--show NAME[:KEY[:MODE]]]    runs talvor_bench --dump-frames
       byte_floor.py --dump FILE [--show NAME[:KEY[:MODE]]]   reads a dump written before

For each measured key and color mode, talvor_bench dumps what the terminal showed (cells,
cursor, pen), the frame the register left, the scrolls it reported and the presenter's bytes.
The floor encodes the same change again as cheaply as this model allows:

- Cells are written in screen order. Every changed cell (one the terminal would show with
  another glyph or colors) is written; an unchanged one may be written again where printing
  over it beats moving. Writing a cell fixes the state (cursor after it, pen its colors), so a
  dynamic programme over the written cells, each reached from the best earlier one, gives the
  optimum. Glyphs are UTF-8; colors are spelt as the presenter spells them in that mode (read
  from the dump), an SGR naming only the colors that change, or starting with 0.
- Moves: CUP (parameters of 1 left out), or a vertical move (LF, RI, CUD, CUU, VPA) and a
  horizontal one (CR, BS, CUF, CUB, HPA). Past the last column the cursor's column is unknown
  (pending wrap, or a wider terminal): only CR, HPA and CUP recover it. No autowrap, tab,
  erase or repeat.
- A reported scroll may be sent (DECSTBM, then SU/SD or a move to the margin and IND/RI, then
  the margins reset; rows coming in are unknown), or not: the cheaper counts.
- xterm's spelling (the dump's "xterm16") moves without line feeds and CR, which cost xterm
  more than any other bytes: its floor does too, and the floor with them is shown beside.
- The cursor ends where the register put it. The synchronized-output pair (16 bytes) is
  counted in both the presenter's bytes and the floor, around any frame that writes a cell or
  scrolls. A frame from an unknown screen also clears it (CSI m, CSI 2 J), as the register
  must for whatever lies outside its 80 x 25.

Both byte strings are replayed on a model terminal from the state before the frame and must
leave the register's frame, or the script stops.
"""
import argparse
import functools
import os
import subprocess
import sys
import tempfile

COLUMNS, ROWS = 80, 25
TARGET = 1.05
SYNC_BEGIN, SYNC_END = b"\x1b[?2026h", b"\x1b[?2026l"
# Unchanged cells within this distance of a changed one on its row may be printed over; a move
# costs at most 5 bytes along a row, and printing over a cell at least 1.
PRINT_OVER = 8


# ---- The dump ---------------------------------------------------------------------------------

class Frame:
    def __init__(self, name, mode, index, key):
        self.name, self.mode, self.index, self.key = name, mode, index, key
        self.before = None  # cells (char, attribute) or None when unknown
        self.cursor = None  # (column, row) before, or None
        self.pen = (None, None)
        self.after = None
        self.final = None
        self.scrolls = []
        self.sent = b""
        self.before_cells = None  # before, as the terminal shows it


def cells_of(hex_text):
    raw = bytes.fromhex(hex_text)
    return [(raw[i], raw[i + 1]) for i in range(0, len(raw), 2)]


def read_dump(path):
    glyphs, colors, frames = None, {}, []
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            kind = words[0]
            if kind == "glyphs":
                glyphs = [bytes.fromhex(w) for w in words[1:]]
            elif kind == "colors":
                colors[words[1]] = [tuple(p or None for p in w.split("/")) for w in words[2:]]
            elif kind == "frame":
                frames.append(Frame(words[1], words[2], int(words[3]), words[4]))
            elif kind == "before":
                if words[1] != "unknown":
                    frame = frames[-1]
                    frame.cursor = (int(words[1]), int(words[2]))
                    frame.pen = tuple(None if p == "-" else p for p in words[3:5])
                    frame.before = cells_of(words[5])
            elif kind == "after":
                frames[-1].final = (int(words[1]), int(words[2]))
                frames[-1].after = cells_of(words[3])
            elif kind == "scrolls":
                n = int(words[1])
                frames[-1].scrolls = [tuple(int(w) for w in words[2 + 3 * i:5 + 3 * i])
                                      for i in range(n)]
            elif kind == "bytes":
                frames[-1].sent = b"" if words[1] == "-" else bytes.fromhex(words[1])
    if glyphs is None or len(glyphs) != 256 or not colors:
        sys.exit(f"{path}: not a frame dump of talvor_bench")
    return glyphs, colors, frames


# ---- The model terminal -----------------------------------------------------------------------

class Unsupported(Exception):
    pass


def scroll_rows(cells, top, bottom, up, n):
    """Moves rows top..bottom (1-based) by n; rows that come in are unknown."""
    band = [cells[(r - 1) * COLUMNS:r * COLUMNS] for r in range(top, bottom + 1)]
    n = min(n, len(band))
    blank = [[None] * COLUMNS for _ in range(n)]
    band = band[n:] + blank if up else blank + band[:len(band) - n]
    for i, row in enumerate(band):
        cells[(top - 1 + i) * COLUMNS:(top + i) * COLUMNS] = row


def apply_sgr(params, pen):
    fg, bg = pen
    parts = params.split(";") if params else [""]
    k = 0
    while k < len(parts):
        p = int(parts[k] or 0)
        if p == 0:
            fg = bg = None
        elif p in (38, 48):
            n = {"5": 3, "2": 5}.get(parts[k + 1] if k + 1 < len(parts) else "", 0)
            if n == 0 or k + n > len(parts):
                raise Unsupported("SGR " + params)
            spelt = ";".join(parts[k:k + n])
            fg, bg = (spelt, bg) if p == 38 else (fg, spelt)
            k += n - 1
        elif 30 <= p <= 37 or 90 <= p <= 97:
            fg = parts[k]
        elif 40 <= p <= 47 or 100 <= p <= 107:
            bg = parts[k]
        elif p == 39:
            fg = None
        elif p == 49:
            bg = None
        else:
            raise Unsupported("SGR " + params)
        k += 1
    return fg, bg


class Terminal:
    """An ANSI terminal of 80 x 25 that knows only what a frame may rely on. A cell is (glyph,
    fg, bg) or None when unknown; the cursor's column is None past the last column."""

    def __init__(self, cells, cursor, pen):
        self.cells = list(cells) if cells else [None] * (COLUMNS * ROWS)
        self.column, self.row = cursor if cursor else (None, None)
        self.pen = pen
        self.top, self.bottom = 1, ROWS
        self.open_frames = 0

    def need_column(self, what):
        if self.column is None or self.row is None:
            raise Unsupported(what + " with the cursor's column unknown")

    def line_feed(self):
        if self.row == self.bottom:
            scroll_rows(self.cells, self.top, self.bottom, True, 1)
        elif self.row is not None and self.row < ROWS:
            self.row += 1

    def reverse_index(self):
        if self.row == self.top:
            scroll_rows(self.cells, self.top, self.bottom, False, 1)
        elif self.row is not None and self.row > 1:
            self.row -= 1

    def csi(self, private, params, final):
        if private:
            if private == "?" and params == "2026" and final in "hl":
                self.open_frames += 1 if final == "h" else -1
                if not 0 <= self.open_frames <= 1:
                    raise Unsupported("synchronized output not paired")
                return
            raise Unsupported(f"CSI {private}{params}{final}")
        values = [int(p) if p else None for p in params.split(";")] if params else []

        def arg(i, default=1):
            return values[i] if i < len(values) and values[i] is not None else default

        if final in "Hf":
            self.row, self.column = arg(0), arg(1)
        elif final == "A":
            self.row = max(1, self.row - arg(0))
        elif final == "B":
            self.row = min(ROWS, self.row + arg(0))
        elif final == "C":
            self.need_column("CUF")
            self.column = min(COLUMNS, self.column + arg(0))
        elif final == "D":
            self.need_column("CUB")
            self.column = max(1, self.column - arg(0))
        elif final in "G`":
            self.column = arg(0)
        elif final == "d":
            self.row = arg(0)
        elif final == "r":
            if len(values) == 1 or (len(values) == 2 and values[1] is None):
                raise Unsupported("a scroll region whose bottom is the terminal's own")
            self.top, self.bottom = arg(0), arg(1, ROWS)
            self.column, self.row = 1, 1
        elif final in "ST":
            scroll_rows(self.cells, self.top, self.bottom, final == "S", arg(0))
        elif final == "m":
            self.pen = apply_sgr(params, self.pen)
        elif final == "J" and arg(0, 0) == 2:
            self.cells = [None] * (COLUMNS * ROWS)
        else:
            raise Unsupported(f"CSI {params}{final}")

    def feed(self, data):
        i = 0
        while i < len(data):
            b = data[i]
            if b == 0x1B:
                if data[i + 1:i + 2] == b"[":
                    j = i + 2
                    private = ""
                    while j < len(data) and data[j] in b"?<=>":
                        private += chr(data[j])
                        j += 1
                    k = j
                    while k < len(data) and 0x30 <= data[k] <= 0x3F:
                        k += 1
                    if k >= len(data):
                        raise Unsupported("a sequence cut short")
                    self.csi(private, data[j:k].decode(), chr(data[k]))
                    i = k + 1
                    continue
                second = data[i + 1:i + 2]
                if second == b"M":
                    self.reverse_index()
                elif second == b"D":
                    self.line_feed()
                else:
                    raise Unsupported(f"ESC {second!r}")
                i += 2
            elif b == 0x0D:
                self.column = 1
                i += 1
            elif b == 0x0A:
                self.line_feed()
                i += 1
            elif b == 0x08:
                self.need_column("BS")
                self.column = max(1, self.column - 1)
                i += 1
            elif b < 0x20 or b == 0x7F:
                raise Unsupported(f"control byte {b:#x}")
            else:
                length = 1 if b < 0x80 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
                self.need_column("a glyph")
                if self.column > COLUMNS:
                    raise Unsupported("a glyph past the last column")
                self.cells[(self.row - 1) * COLUMNS + self.column - 1] = (
                    data[i:i + length], self.pen[0], self.pen[1])
                self.column = None if self.column == COLUMNS else self.column + 1
                i += length


def check(frame, target, data, who):
    """Replays data from the frame's state before; the screen must then be the target."""
    t = Terminal(frame.before_cells, frame.cursor, frame.pen)
    try:
        t.feed(data)
    except (Unsupported, TypeError, IndexError) as e:
        sys.exit(f"{frame.name} {frame.mode} key {frame.index}: {who}'s bytes: {e}")
    wrong = [k for k in range(COLUMNS * ROWS) if t.cells[k] != target[k]]
    problems = []
    if wrong:
        k = wrong[0]
        problems.append(f"{len(wrong)} cells differ, the first at column {k % COLUMNS + 1} "
                        f"row {k // COLUMNS + 1}: {t.cells[k]} instead of {target[k]}")
    if (t.column, t.row) != frame.final:
        problems.append(f"cursor at {(t.column, t.row)} instead of {frame.final}")
    if (t.top, t.bottom) != (1, ROWS) or t.open_frames:
        problems.append("scroll region or synchronized output left open")
    if problems:
        sys.exit(f"{frame.name} {frame.mode} key {frame.index}: {who}'s bytes: "
                 + "; ".join(problems))


# ---- The floor --------------------------------------------------------------------------------

def csi(n, final, default=1):
    return "\x1b[" + ("" if n == default else str(n)) + final


@functools.lru_cache(maxsize=None)
def move(start, column, row, feeds=True):
    """The shortest bytes taking the cursor from start ((column or None, row), or None) to
    column, row; without line feeds and CR unless feeds."""
    if start == (column, row):
        return ""
    best = "\x1b[" + (str(row) if row != 1 else "") + (f";{column}" if column != 1 else "") + "H"
    if start is None:
        return best
    c0, r0 = start
    if row > r0:
        vertical = ["\n" * (row - r0)] * feeds + [csi(row - r0, "B"), csi(row, "d")]
    elif row < r0:
        vertical = ["\x1bM" * (r0 - row), csi(r0 - row, "A"), csi(row, "d")]
    else:
        vertical = [""]
    horizontal = [csi(column, "G")]
    if column == 1 and feeds:
        horizontal.append("\r")
    if c0 == column:
        horizontal.append("")
    elif c0 is not None and column > c0:
        horizontal.append(csi(column - c0, "C"))
    elif c0 is not None:
        horizontal += ["\b" * (c0 - column), csi(c0 - column, "D")]
    combined = min(vertical, key=len) + min(horizontal, key=len)
    return combined if len(combined) < len(best) else best


def sgr(pen, colors):
    if pen == colors:
        return ""
    changed = [c for p, c in zip(pen, colors) if p != c]
    options = ["\x1b[" + ";".join(changed) + "m", "\x1b[0;" + ";".join(colors) + "m"]
    return min(options, key=len)


def scroll_bytes(scrolls):
    """The reported scrolls, consecutive equal ones merged, each spelt the cheaper way."""
    merged = []
    for first, last, direction in scrolls:
        if merged and merged[-1][:3] == [first, last, direction]:
            merged[-1][3] += 1
        else:
            merged.append([first, last, direction, 1])
    out = ""
    for first, last, direction, n in merged:
        region = "\x1b[" + (str(first) if first != 1 else "") + f";{last}r"
        up = direction == 1
        by_su = csi(n, "S" if up else "T")
        # DECSTBM leaves the cursor at the top left, which is the margin of a scroll down
        # of a band from the top.
        margin = last if up else first
        by_index = ("\x1b[" + f"{margin}H" if margin != 1 else "") + ("\n" * n if up else
                                                                      "\x1bM" * n)
        out += region + min(by_su, by_index, key=len)
    return out + "\x1b[r", merged


def encode(front, target, cursor, pen, final, feeds=True):
    """The cheapest bytes (str of code points < 256 for escapes, glyphs as latin-1 of their
    UTF-8) that write every cell of target that front lacks, cursor and pen as given before;
    moving without line feeds and CR unless feeds."""
    n = COLUMNS * ROWS
    changed = [front[k] != target[k] for k in range(n)]
    if not any(changed):
        return move(cursor, *final, feeds)
    candidates = set()
    for k in range(n):
        if changed[k]:
            row_start = k - k % COLUMNS
            candidates.update(range(max(row_start, k - PRINT_OVER),
                                    min(row_start + COLUMNS, k + PRINT_OVER + 1)))
    candidates = sorted(candidates)
    glyph = [target[k][0].decode("latin-1") for k in range(n)]

    def after(k):
        column = k % COLUMNS + 1
        return (column + 1 if column < COLUMNS else None, k // COLUMNS + 1)

    best = {}  # cell -> (cost, predecessor or -1 for the start, bytes before its glyph)
    written = []  # candidates so far, in order
    last_changed = -1
    for j in candidates:
        column, row = j % COLUMNS + 1, j // COLUMNS + 1
        colors = target[j][1:]
        options = []
        if last_changed < 0:
            step = move(cursor, column, row, feeds) + sgr(pen, colors)
            options.append((len(step), -1, step))
        for i in reversed(written):
            if i < last_changed:
                break
            step = move(after(i), column, row, feeds) + sgr(target[i][1:], colors)
            options.append((best[i][0] + len(step), i, step))
        cost, i, step = min(options, key=lambda o: o[0])
        best[j] = (cost + len(target[j][0]), i, step)
        written.append(j)
        if changed[j]:
            last_changed = j
    ends = [(best[i][0] + len(move(after(i), *final, feeds)), i)
            for i in written if i >= last_changed]
    _, last = min(ends)
    parts = [move(after(last), *final, feeds)]
    k = last
    while k >= 0:
        _, i, step = best[k]
        parts.append(step + glyph[k])
        k = i
    return "".join(reversed(parts))


def floor_bytes(frame, target, feeds=True):
    """The floor of the frame and the bytes that reach it (moving without line feeds and CR
    unless feeds; a scroll by index at the margin is no move)."""
    sync = (SYNC_BEGIN.decode(), SYNC_END.decode())
    if frame.before_cells is None:
        body = "\x1b[m\x1b[2J" + encode([None] * (COLUMNS * ROWS), target, None, (None, None),
                                        frame.final, feeds)
        return (sync[0] + body + sync[1]).encode("latin-1")
    options = []
    plain = encode(frame.before_cells, target, frame.cursor, frame.pen, frame.final, feeds)
    if any(frame.before_cells[k] != target[k] for k in range(COLUMNS * ROWS)):
        plain = sync[0] + plain + sync[1]
    options.append(plain)
    if frame.scrolls:
        scrolled = list(frame.before_cells)
        spelt, merged = scroll_bytes(frame.scrolls)
        for first, last, direction, n in merged:
            scroll_rows(scrolled, first, last, direction == 1, n)
        options.append(sync[0] + spelt +
                       encode(scrolled, target, (1, 1), frame.pen, frame.final, feeds) +
                       sync[1])
    return min(options, key=len).encode("latin-1")


# ---- Report -----------------------------------------------------------------------------------

def shown_cells(cells, glyphs, spelling):
    return [(glyphs[c], *spelling[a]) for c, a in cells]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", help="build folder with talvor_bench")
    parser.add_argument("--dump", help="a frame dump written by talvor_bench --dump-frames")
    parser.add_argument("--show", help="NAME[:KEY[:MODE]]: print both encodings of those frames")
    args = parser.parse_args()
    if bool(args.build) == bool(args.dump):
        parser.error("give a build folder or --dump FILE")
    if args.build:
        with tempfile.TemporaryDirectory(prefix="talvor-frames-") as folder:
            path = os.path.join(folder, "frames.txt")
            subprocess.run([os.path.join(args.build, "talvor_bench"), "--dump-frames=" + path],
                           check=True)
            glyphs, colors, frames = read_dump(path)
    else:
        glyphs, colors, frames = read_dump(args.dump)
    show = (args.show or "").split(":")

    print(f"{'key':<32} {'colors':>9} {'presenter':>10} {'floor':>7} {'ratio':>7}")
    over = 0
    for frame in frames:
        spelling = colors[frame.mode]
        target = shown_cells(frame.after, glyphs, spelling)
        frame.before_cells = shown_cells(frame.before, glyphs, spelling) if frame.before else None
        # xterm's spelling moves without line feeds and CR: its floor too, beside the other.
        feeds = not frame.mode.startswith("xterm")
        floor = floor_bytes(frame, target, feeds)
        check(frame, target, frame.sent, "presenter")
        check(frame, target, floor, "floor")
        sent = len(frame.sent)
        ratio = sent / len(floor) if floor else (1.0 if not sent else float("inf"))
        mark = "" if ratio <= TARGET else "  over"
        over += ratio > TARGET
        if not feeds:
            fewest = len(floor_bytes(frame, target))
            mark += f"  ({sent / fewest:.3f}x the floor with line feeds)"
        label = f"{frame.name} {frame.index} ({frame.key})"
        print(f"{label:<32} {frame.mode:>9} {sent:>10} {len(floor):>7} {ratio:>6.3f}x{mark}")
        if show[0] == frame.name and (len(show) < 2 or show[1] == str(frame.index)) and (
                len(show) < 3 or show[2] == frame.mode):
            print("  presenter:", frame.sent)
            print("  floor:    ", floor)
    print(f"target: at most {TARGET} x the floor; {over} of {len(frames)} frames over it")


if __name__ == "__main__":
    main()
