#!/usr/bin/env python3
"""Fails when an include in src/ runs against the layers:
platform <- catalogue <- subsystems <- shell <- app.
Within the platform, only platform/ui may include widget code of ours (platform/ui itself)."""
import os
import re
import sys

SUBSYSTEMS = {"crossref", "price", "search", "editors", "orders", "update", "import", "params", "excel"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer(path):
    top = path.split("/", 1)[0]
    if top == "platform":
        return 0
    if top == "catalogue":
        return 1
    if top in SUBSYSTEMS:
        return 2
    if top == "shell":
        return 3
    if top == "app":
        return 4
    return None


def main(src):
    faults = []
    for root, _, files in os.walk(src):
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            full = os.path.join(root, name)
            rel = os.path.relpath(full, src)
            own = layer(rel)
            with open(full, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    if "/" not in target:
                        target = os.path.join(os.path.dirname(rel), target)
                    their = layer(target)
                    if own is None or their is None:
                        continue
                    if their > own:
                        faults.append(f"{rel}:{number}: includes {m.group(1)} from a layer above")
                    if rel.startswith("platform/") and not rel.startswith("platform/ui/") \
                            and target.startswith("platform/ui/"):
                        faults.append(f"{rel}:{number}: includes widget code {m.group(1)}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
