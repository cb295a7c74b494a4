#!/usr/bin/env python3
"""Fails when a source file includes a header of a higher layer than its own folder's."""
import pathlib
import re
import sys

# Lowest first: a folder may include its own headers and those of the folders before it.
LAYERS = ["base", "http", "bridge", "page", "platform", "update", "commands", "app"]

source = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
rank = {name: at for at, name in enumerate(LAYERS)}
faults = []
for path in sorted(source.rglob("*")):
    layer = path.relative_to(source).parts[0]
    if layer not in rank or path.suffix not in {".h", ".cpp", ".in"}:
        continue
    for number, line in enumerate(path.read_text().splitlines(), 1):
        included = re.match(r'\s*#\s*include\s+"([a-z_]+)/', line)
        if included and rank.get(included.group(1), len(LAYERS)) > rank[layer]:
            faults.append(f"{path.relative_to(source)}:{number}: {layer} includes {included.group(1)}")
print("\n".join(faults) or "layers hold: " + " < ".join(LAYERS))
sys.exit(1 if faults else 0)
