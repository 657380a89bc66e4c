#!/usr/bin/env python3
"""Writes the script message catalogue data file from the design text that lists it.

The list is a run of bullet lines, one per block of ids:

    - 2048-2147: globalalarm (8), gqcoffertask (8), groundhit, ...

Each entry is a lower-case name with its data size in parentheses (no number: size 0). A few
entries carry no name, only "(id N, size S: ...)"; they get the name reserved_N. The ids of
a block run from its first id on, one per entry, and the blocks follow one another.

Run by hand when the list changes; the build reads only the data file it writes:

    tools/scriptmessages/make_script_messages.py DESIGN.md engine/zstdlib/zscriptc/ScriptMessages.txt
"""

import re
import sys

BLOCK = re.compile(r"^- (\d+)-(\d+): (.*)$")
NAMED = re.compile(r"^([a-z0-9_]+)(?: \((\d+)\))?$")
UNNAMED = re.compile(r"^\(id (\d+), size (\d+): [^)]*\)$")
FIRST_ID = 2048


def parse(lines):
    rows = []
    for line in lines:
        match = BLOCK.match(line.rstrip("\n"))
        if not match:
            continue
        first, last, body = int(match.group(1)), int(match.group(2)), match.group(3)
        if first != FIRST_ID + len(rows):
            if rows:
                sys.exit(f"block {first}-{last} does not follow id {FIRST_ID + len(rows) - 1}")
            continue  # a list of other numbers that happens to look alike
        # Commas inside parentheses belong to an unnamed entry's note.
        entries = [e.strip() for e in re.split(r", (?![^()]*\))", body.rstrip("."))]
        for entry in entries:
            named = NAMED.match(entry)
            unnamed = UNNAMED.match(entry)
            next_id = FIRST_ID + len(rows)
            if named:
                rows.append((next_id, named.group(1), int(named.group(2) or 0)))
            elif unnamed:
                if int(unnamed.group(1)) != next_id:
                    sys.exit(f"entry '{entry}' stands at id {next_id}")
                rows.append((next_id, f"reserved_{next_id}", int(unnamed.group(2))))
            else:
                sys.exit(f"cannot read entry '{entry}' of block {first}-{last}")
        if FIRST_ID + len(rows) - 1 != last:
            sys.exit(f"block {first}-{last} ends at id {FIRST_ID + len(rows) - 1}")
    return rows


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_script_messages.py LIST_TEXT OUTPUT")
    with open(sys.argv[1], encoding="utf-8") as source:
        rows = parse(source)
    if not rows:
        sys.exit("no catalogue blocks found")
    names = [name for _, name, _ in rows]
    if len(set(names)) != len(names):
        sys.exit("a name occurs twice")
    with open(sys.argv[2], "w", encoding="utf-8", newline="\n") as out:
        out.write("# Script message catalogue: id name size, one message a line, ids consecutive from 2048.\n")
        out.write("# Written by tools/scriptmessages/make_script_messages.py; the build makes the look-up table.\n")
        for message_id, name, size in rows:
            out.write(f"{message_id} {name} {size}\n")
    print(f"{len(rows)} messages, ids {rows[0][0]}-{rows[-1][0]}")


if __name__ == "__main__":
    main()
