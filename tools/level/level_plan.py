"""The hospital's floor plan as the level tool reads it (tools/level/
hospital.plan): its rows of squares, one metre each, the rectangles of
equal runs the walls and floors are built from, and the doors' openings.
The tool and the tests that measure the building read it the same way.
"""

# Door letter -> (tag, ray-cast field, clip on the left leaf, clip on the
# right leaf, which leaf is element 0 of the field's array).
DOORS = {
    "a": ("Room1", "Room1Door", "R1_Left", "R1_Right", "left"),
    "b": ("Room2", "Room2Door", "LeftDoorAnim", "RightDoorAnim", "right"),
    "c": ("Room3", "Room3Door", "R3_Left", "R3_Right", "left"),
    "d": ("Room4", "Room4Door", "R4_Left", "R4_Right", "left"),
    "1": ("Ward1", "WardDoor1", "Ward1_Left", "Ward1_Right", "right"),
    "2": ("Ward2", "WardDoor2", "Ward2_Left", "Ward2_Right", "left"),
    "3": ("Ward3", "WardDoor3", "Ward3_Left", "Ward3_Right", "left"),
    "4": ("Ward4", "WardDoor4", "Ward4_Left", "Ward4_Right", "right"),
    "5": ("Ward5", "WardDoor5", "Ward5_Left", "Ward5_Right", "left"),
    "X": ("Exit1", "ExitDoor1", "Exit1_Left", "Exit1_Right", "left"),
}


# ---- the floor plan ------------------------------------------------------------


def read_plan(path):
    """The plan's rows; lines starting with "# " are comments."""
    rows = []
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.startswith("# "):
                rows.append(line)
    while rows and not rows[-1].strip():
        rows.pop()
    width = max(len(r) for r in rows)
    return [r.ljust(width) for r in rows]


class Plan:
    def __init__(self, rows):
        self.rows = rows
        self.height = len(rows)
        self.width = len(rows[0])

    def cell(self, col, row):
        if 0 <= row < self.height and 0 <= col < self.width:
            return self.rows[row][col]
        return " "

    def z_of(self, row):
        """The southern edge of a row, in metres."""
        return self.height - 1 - row

    def runs(self, accept):
        """Horizontal runs of accepted cells, merged down into rectangles of
        equal runs: (col0, col1, row0, row1), inclusive."""
        row_runs = []
        for row in range(self.height):
            col = 0
            while col < self.width:
                if accept(self.cell(col, row)):
                    start = col
                    while col + 1 < self.width and accept(self.cell(col + 1, row)):
                        col += 1
                    row_runs.append((start, col, row))
                col += 1
        rects = []
        open_rects = {}
        for start, end, row in row_runs:
            key = (start, end)
            if key in open_rects and open_rects[key][3] == row - 1:
                r = open_rects[key]
                open_rects[key] = (r[0], r[1], r[2], row)
            else:
                if key in open_rects:
                    rects.append(open_rects[key])
                open_rects[key] = (start, end, row, row)
        rects.extend(open_rects.values())
        return sorted(rects, key=lambda r: (r[2], r[0]))

    def doors(self):
        """Each door letter's opening: (letter, x0, x1, z0, z1, axis), where
        axis is "x" when the opening runs east-west."""
        found = {}
        for row in range(self.height):
            for col in range(self.width):
                ch = self.cell(col, row)
                if ch in DOORS:
                    found.setdefault(ch, []).append((col, row))
        out = []
        for letter in sorted(found, key=lambda k: list(DOORS).index(k)):
            cells = found[letter]
            cols = sorted({c for c, _ in cells})
            rows = sorted({r for _, r in cells})
            if len(cells) != 2 or (len(cols) != 2 and len(rows) != 2):
                raise SystemExit("door %s: expected two squares side by side, got %s" % (letter, cells))
            x0, x1 = cols[0], cols[-1] + 1
            z0, z1 = self.z_of(rows[-1]), self.z_of(rows[0]) + 1
            out.append((letter, x0, x1, z0, z1, "x" if len(cols) == 2 else "z"))
        return out
