#!/usr/bin/env python3
"""Fails when an include in src/ runs against the layers:

    platform <- catalogue <- rooms (crossref, update, orders, ...) <- shell <- app

Each of platform, catalogue and the rooms has a plain part (its folder) and a widget part (its ui/ subfolder).
A plain part includes no widget part and no Qt Gui or Widgets header; the rooms depend on each other without
a circle (a room depends on another when any of its files includes one of the other's).

    check_layers.py SRC_DIR [QT_INCLUDE_DIR...]     check a source tree
    check_layers.py --self-test [QT_INCLUDE_DIR...] check that planted faults are refused
"""
import os
import re
import sys
import tempfile

ROOMS = {"crossref", "price", "search", "editors", "orders", "update", "import", "params", "excel"}
LEVEL = {"platform": 0, "catalogue": 1, "shell": 3, "app": 4}
INCLUDE = re.compile(r'^\s*#\s*include\s+([<"])([^">]+)[">]')


def unit(path):
    """(top folder, is widget part) of a path relative to src; None outside the layers."""
    parts = path.split("/")
    top = parts[0]
    if top not in LEVEL and top not in ROOMS:
        return None
    widget = top in ("shell", "app") or (len(parts) > 2 and parts[1] == "ui")
    return top, widget


def level(top):
    return LEVEL.get(top, 2)


def qt_widget_headers(include_dirs):
    names = set()
    for base in include_dirs:
        for module in ("QtWidgets", "QtGui"):
            for folder in (os.path.join(base, module), base if os.path.basename(base) == module else None):
                if folder and os.path.isdir(folder):
                    names.update(os.listdir(folder))
                    names.update(module + "/" + n for n in os.listdir(folder))
    return names


def find_cycle(edges):
    """One circle of rooms as a list, or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def check(src, widget_headers):
    faults = []
    room_edges = {}
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            rel = os.path.relpath(os.path.join(root, name), src)
            own = unit(rel)
            if own is None:
                continue
            with open(os.path.join(root, name), encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    quote, target = m.groups()
                    where = f"{rel}:{number}: includes {target}"
                    if quote == "<":
                        if not own[1] and target in widget_headers:
                            faults.append(f"{where}: a widget header in a plain part")
                        continue
                    if "/" not in target:
                        target = os.path.normpath(os.path.join(os.path.dirname(rel), target))
                    their = unit(target)
                    if their is None:
                        continue
                    if level(their[0]) > level(own[0]):
                        faults.append(f"{where}: from a layer above")
                    if their[1] and not own[1]:
                        faults.append(f"{where}: a widget part from a plain part")
                    if own[0] in ROOMS and their[0] in ROOMS and own[0] != their[0]:
                        room_edges.setdefault(own[0], set()).add(their[0])
    cycle = find_cycle(room_edges)
    if cycle:
        faults.append("rooms include each other in a circle: " + " -> ".join(cycle))
    return faults


def self_test(widget_headers):
    """Plants each fault in a small tree and expects it refused; a clean tree passes."""
    root = tempfile.TemporaryDirectory(prefix="layers-")

    def tree(files):
        d = tempfile.mkdtemp(dir=root.name)
        for path, text in files.items():
            os.makedirs(os.path.join(d, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(d, path), "w", encoding="utf-8") as f:
                f.write(text)
        return d

    clean = {"orders/Basket.h": '#include "crossref/AnalogList.h"\n#include <QString>\n',
             "crossref/AnalogList.h": '#include "catalogue/Item.h"\n',
             "catalogue/Item.h": "", "orders/ui/BasketWindow.h": '#include "orders/Basket.h"\n#include <QWidget>\n'}
    cases = {
        "circle": dict(clean, **{"crossref/AnalogSets.cpp": '#include "orders/Basket.h"\n'}),
        "widget header": dict(clean, **{"orders/Basket.cpp": "#include <QWidget>\n"}),
        "widget part": dict(clean, **{"orders/Basket.cpp": '#include "orders/ui/BasketWindow.h"\n'}),
        "layer above": dict(clean, **{"catalogue/Item.cpp": '#include "orders/Basket.h"\n'}),
    }
    failed = False
    if check(tree(clean), widget_headers):
        print("self-test: the clean tree was refused")
        failed = True
    for name, files in cases.items():
        if not check(tree(files), widget_headers):
            print(f"self-test: a planted {name} fault passed")
            failed = True
    root.cleanup()
    return 1 if failed else 0


def main(argv):
    if len(argv) > 1 and argv[1] == "--self-test":
        headers = qt_widget_headers(argv[2:]) | {"QWidget"}
        return self_test(headers)
    faults = check(argv[1], qt_widget_headers(argv[2:]))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
