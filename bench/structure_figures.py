#!/usr/bin/env python3
"""Figures of the code's shape, measured the same way each time:

    structure_figures.py SRC_DIR [BUILD_DIR]

files of src/ over 600 lines, functions over 80 lines (from the line of their opening brace to that of their
closing one; lambdas count with the function that holds them), and with BUILD_DIR the total size of the test
programs (tests/*/tst_*)."""
import os
import re
import sys

CONTROL = re.compile(r"^\s*(if|for|while|switch|catch|do|else|try)\b")
SCOPE = re.compile(r"\b(namespace|class|struct|enum|union|extern)\b[^;()]*$")


def strip(text):
    """The text without comments, strings and character literals (their lines kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def long_functions(path, limit):
    text = strip(open(path, encoding="utf-8").read())
    found = []
    stack = []  # per open brace: (kind, line)
    head = ""
    line = 1
    for c in text:
        if c == "\n":
            line += 1
        if c == "{":
            inside_function = any(k == "function" for k, _ in stack)
            h = head.strip()
            if inside_function:
                kind = "block"
            elif SCOPE.search(h) and ")" not in h.split("{")[-1]:
                kind = "scope"
            elif h.endswith(")") or re.search(r"\)\s*(const|override|noexcept|final|->[^{]*)?\s*$", h) or \
                    re.search(r"\)\s*:\s*.*$", h):
                kind = "function" if not CONTROL.match(h.split("\n")[-1]) else "block"
            else:
                kind = "scope"
            stack.append((kind, line))
            head = ""
        elif c == "}":
            if stack:
                kind, start = stack.pop()
                if kind == "function" and not any(k == "function" for k, _ in stack) and line - start + 1 > limit:
                    found.append((start, line - start + 1))
            head = ""
        elif c == ";":
            head = ""
        else:
            head += c
    return found


def main(argv):
    src = argv[1]
    big_files, big_functions = [], []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, src)
            lines = sum(1 for _ in open(path, encoding="utf-8"))
            if lines > 600:
                big_files.append((rel, lines))
            for start, length in long_functions(path, 80):
                big_functions.append((f"{rel}:{start}", length))
    print(f"files over 600 lines: {len(big_files)}")
    for rel, lines in sorted(big_files, key=lambda x: -x[1]):
        print(f"  {lines:5d}  {rel}")
    print(f"functions over 80 lines: {len(big_functions)}")
    for where, length in sorted(big_functions, key=lambda x: -x[1]):
        print(f"  {length:5d}  {where}")
    if len(argv) > 2:
        total, count = 0, 0
        for root, _, files in os.walk(os.path.join(argv[2], "tests")):
            for name in files:
                path = os.path.join(root, name)
                if name.startswith("tst_") and os.access(path, os.X_OK) and os.path.isfile(path) \
                        and "." not in name:
                    total += os.path.getsize(path)
                    count += 1
        print(f"test programs: {count}, {total / 1e6:.0f} MB")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
