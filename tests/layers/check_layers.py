#!/usr/bin/env python3
"""Checks every `#include "..."` of the project against the layer table in
docs/ARCHITECTURE.md.

    tests/layers/check_layers.py [ROOT]

The table (the one headed `| layer | folders | may include |`) names each
layer, the folders it holds and the layers below it that it may include. A
"may include" cell may end with a note that keeps the layer to a few users,
`— linked only by app and tests`: no other layer may name it or include it
(tests are always allowed).
Rules, for every source file under a folder of the table:
  * it may include its own layer and the layers its row names;
  * "may include" names only rows above it in the table (lower layers), so
    the table itself cannot allow an arrow that runs up;
  * a layer linked only by some layers is named and included by those alone;
  * no two folders include each other, directly or through others (a loop
    between folders is an error even inside one layer).
Tests (tests/) may include every layer but the application; tests/app,
tests/integration and tests/fuzz may include it too. bench/ and tools/ are not checked.

Prints one line per broken rule (FILE:LINE: what) and exits 1, else exits 0.
Standard library only.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# The end of a "may include" cell that names the only layers that use it.
ONLY_BY = re.compile(r"\s*[—–;-]+\s*linked only by\s+(.+)$")
SOURCES = (".h", ".hpp", ".cpp", ".cc")


def read_table(root):
    """[(layer, [folders], [may include], [linked only by] or None)] in table
    order, bottom layer first."""
    path = os.path.join(root, "docs", "ARCHITECTURE.md")
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    rows, inside = [], False
    for line in lines:
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if not inside:
            inside = [c.lower() for c in cells[:3]] == ["layer", "folders", "may include"]
            continue
        if not line.strip().startswith("|"):
            break
        if set(cells[0]) <= set("-: "):
            continue

        def names(cell):
            return [n.strip(" `") for n in cell.split(",") if n.strip(" `-—–")]

        below, only = cells[2], None
        m = ONLY_BY.search(below)
        if m:
            below = below[: m.start()]
            only = [n.strip(" `") for n in re.split(r",|\band\b", m.group(1)) if n.strip(" `.")]
        rows.append((cells[0].strip("` "), names(cells[1]), names(below), only))
    if not rows:
        raise SystemExit("%s: no layer table (| layer | folders | may include |)" % path)
    return rows


def layer_of(path, folders):
    """The layer of a repository-relative path: the longest folder that holds it."""
    best = None
    for folder, layer in folders.items():
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best[0]):
                best = (folder, layer)
    return best


def check(root):
    rows = read_table(root)
    problems = []
    order = {name: i for i, (name, *_) in enumerate(rows)}
    # Layers that only some layers may use: layer -> the layers (and "tests").
    only_by = {name: set(only) for name, _, _, only in rows if only is not None}
    for name, users in sorted(only_by.items()):
        for user in sorted(users - {"tests"}):
            if user not in order:
                problems.append("docs/ARCHITECTURE.md: layer %s is linked only by %s, which is not a layer"
                                % (name, user))
    folders, allowed = {}, {}
    for i, (name, dirs, below, _) in enumerate(rows):
        for d in dirs:
            folders[d.rstrip("/")] = name
        allowed[name] = set(below) | {name}
        for b in below:
            if b not in order:
                problems.append("docs/ARCHITECTURE.md: layer %s may include %s, which is not a layer" % (name, b))
            elif order[b] >= i:
                problems.append("docs/ARCHITECTURE.md: layer %s may include %s, which is not below it" % (name, b))
            if b in only_by and name not in only_by[b]:
                problems.append("docs/ARCHITECTURE.md: layer %s may include %s, which only %s may use"
                                % (name, b, " and ".join(sorted(only_by[b]))))
    app_layers = {name for name, dirs, *_ in rows if any(d == "app" or d.startswith("app/") for d in dirs)}

    folder_edges = {}
    for top in sorted(set(d.split("/")[0] for d in folders) | {"tests"}):
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames[:] = sorted(d for d in dirnames if not d.startswith("."))
            for fname in sorted(filenames):
                if not fname.endswith(SOURCES):
                    continue
                full = os.path.join(dirpath, fname)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                with open(full, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for m in INCLUDE.finditer(text):
                    target = m.group(1)
                    if not os.path.exists(os.path.join(root, target)):
                        continue  # a header next to the file, or a generated one
                    line = text.count("\n", 0, m.start()) + 1
                    dest = layer_of(target, folders)
                    if dest is None:
                        continue
                    if rel.startswith("tests/"):
                        free = rel.startswith(("tests/app/", "tests/integration/", "tests/fuzz/"))
                        if dest[1] in app_layers and not free:
                            problems.append("%s:%d: a test of a lower layer includes the application (%s)"
                                            % (rel, line, target))
                        continue
                    src = layer_of(rel, folders)
                    if src is None:
                        continue
                    if dest[1] in only_by and src[1] != dest[1] and src[1] not in only_by[dest[1]]:
                        problems.append("%s:%d: layer %s includes %s of layer %s, which only %s may use"
                                        % (rel, line, src[1], target, dest[1],
                                           " and ".join(sorted(only_by[dest[1]]))))
                    elif dest[1] not in allowed[src[1]]:
                        problems.append("%s:%d: layer %s includes %s of layer %s: an arrow up or across "
                                        "that the layer table forbids" % (rel, line, src[1], target, dest[1]))
                    if src[0] != dest[0]:
                        folder_edges.setdefault(src[0], {}).setdefault(dest[0], (rel, line, target))

    # Loops between folders.
    seen, stack, reported = set(), [], set()

    def visit(node):
        if node in stack:
            loop = stack[stack.index(node):] + [node]
            key = frozenset(loop)
            if key not in reported:
                reported.add(key)
                rel, line, target = folder_edges[loop[-2]][node]
                problems.append("%s:%d: includes %s, closing a loop between folders: %s"
                                % (rel, line, target, " -> ".join(loop)))
            return
        if node in seen:
            return
        seen.add(node)
        stack.append(node)
        for nxt in sorted(folder_edges.get(node, {})):
            visit(nxt)
        stack.pop()

    for node in sorted(folder_edges):
        visit(node)
    return problems


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    problems = check(root)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
