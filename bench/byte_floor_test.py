#!/usr/bin/env python3
"""Checks of byte_floor.py: its cursor moves against hand counts, its model terminal's refusals,
and its dynamic programme against a search that decides cell by cell, on random frames.

usage: python3 bench/byte_floor_test.py
"""
import os
import random
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import byte_floor as bf  # noqa: E402

C, R = bf.COLUMNS, bf.ROWS
GLYPHS = [b" ", b"a", b"7", b"\xe2\x94\x82"]  # 1, 1, 1 and 3 bytes
PENS = [("37", "40"), ("97", "45"), ("37", "41"), ("38;2;0;170;0", "48;2;0;0;0")]


def search(front, target, cursor, pen, final, rows):
    """The cheapest screen-order encoding, deciding for every cell of the given rows whether to
    write it, with the cursor and pen as explicit state: no window, no fixed predecessor."""
    states = {(cursor, pen): 0}
    for row in rows:
        for column in range(1, C + 1):
            k = (row - 1) * C + column - 1
            glyph, *colors = target[k]
            colors = tuple(colors)
            after = (column + 1 if column < C else None, row)
            new = {}
            for (at, p), cost in states.items():
                if front[k] == target[k] and cost < new.get((at, p), float("inf")):
                    new[(at, p)] = cost
                cost += len(bf.move(at, column, row)) + len(bf.sgr(p, colors)) + len(glyph)
                if cost < new.get((after, colors), float("inf")):
                    new[(after, colors)] = cost
            states = new
    return min(cost + len(bf.move(at, *final)) for (at, _), cost in states.items())


def random_frame(seed):
    """A screen of one repeated row, two rows of it changed here and there."""
    rng = random.Random(seed)
    line = [(rng.choice(GLYPHS), *rng.choice(PENS)) for _ in range(C)]
    target = [line[k % C] for k in range(C * R)]
    front = list(target)
    rows = sorted(rng.sample(range(1, R + 1), 2))
    for row in rows:
        for column in rng.sample(range(1, C + 1), rng.randint(1, 6)):
            k = (row - 1) * C + column - 1
            front[k] = (rng.choice(GLYPHS), *rng.choice(PENS))
            if rng.random() < 0.2:
                front[k] = None  # unknown to the terminal
    cursor = rng.choice([None, (rng.randint(1, C), rng.randint(1, R)), (None, rng.randint(1, R))])
    final = (rng.randint(1, C), rng.choice(rows))
    return front, target, cursor, rng.choice(PENS + [(None, None)]), final, rows


class FloorTest(unittest.TestCase):
    def test_moves_by_hand(self):
        cases = [
            # start, column, row, bytes
            ((5, 3), 5, 3, ""),
            (None, 1, 1, "\x1b[H"),
            (None, 7, 1, "\x1b[;7H"),
            (None, 1, 14, "\x1b[14H"),
            ((None, 13), 1, 14, "\n\r"),  # after the last column: only CR, HPA or CUP
            ((None, 13), 55, 25, "\x1b[25;55H"),
            ((5, 3), 3, 3, "\b\b"),
            ((5, 3), 9, 3, "\x1b[4C"),
            ((70, 12), 70, 13, "\n"),
            ((76, 12), 70, 13, "\n\x1b[6D"),
            ((1, 13), 1, 12, "\x1bM"),
            ((80, 24), 1, 3, "\x1b[3H"),
        ]
        for start, column, row, expected in cases:
            with self.subTest(start=start, column=column, row=row):
                self.assertEqual(len(bf.move(start, column, row)), len(expected))
                t = bf.Terminal(None, start, (None, None))
                t.feed(bf.move(start, column, row).encode())
                self.assertEqual((t.column, t.row), (column, row))

    def test_sgr_names_only_what_changes(self):
        self.assertEqual(bf.sgr(("37", "40"), ("37", "40")), "")
        self.assertEqual(bf.sgr(("37", "40"), ("36", "40")), "\x1b[36m")
        self.assertEqual(bf.sgr((None, None), ("97", "45")), "\x1b[97;45m")

    def test_terminal_refuses_what_a_frame_may_not_rely_on(self):
        cases = [
            (b"\x1b[1;80Hx\x1b[Cy", "a relative move after the last column"),
            (b"\x1b[1;80Hxy", "autowrap"),
            (b"\x1b[3r", "a scroll region ending at the terminal's own bottom"),
            (b"\x1b[1;80Hx\b", "BS after the last column"),
            (b"\x1b[?2026l\x1b[?2026l", "synchronized output not paired"),
        ]
        for data, what in cases:
            with self.subTest(what):
                with self.assertRaises(bf.Unsupported):
                    bf.Terminal(None, (1, 1), (None, None)).feed(data)

    def test_programme_finds_the_optimum(self):
        for seed in range(40):
            front, target, cursor, pen, final, rows = random_frame(seed)
            with self.subTest(seed=seed):
                encoded = bf.encode(front, target, cursor, pen, final)
                self.assertEqual(len(encoded), search(front, target, cursor, pen, final, rows))
                t = bf.Terminal(front, cursor, pen)
                t.feed(encoded.encode("latin-1"))
                self.assertEqual(t.cells, target)
                self.assertEqual((t.column, t.row), final)


if __name__ == "__main__":
    unittest.main()
