#!/usr/bin/env python3
"""Checks a dump's JSON (standard input) against an expected subset (the file named first).

Objects match when every key of the expected object matches in the dump (the dump may hold
more keys); lists match element by element and in length; numbers match as binary32 floats
where either side is a float (so -0 equals 0 and any decimal of the same float matches);
strings and integers exactly. A list of objects under the expected key "by_handle" (or
"by_id") matches the dump's objects with the same "handle" (or "id") in any order. Prints
"ok" or the first difference with its path, and exits 0 or 1.
"""
import json
import struct
import sys


def f32(x):
    return struct.unpack('<f', struct.pack('<f', float(x)))[0]


def match(want, got, path):
    if isinstance(want, dict):
        if not isinstance(got, dict):
            return f"{path}: expected an object, got {got!r}"
        for key, value in want.items():
            if key in ('by_handle', 'by_id'):
                continue
            if key not in got:
                return f"{path}: no key {key!r}"
            diff = match(value, got[key], f"{path}.{key}")
            if diff:
                return diff
        return None
    if isinstance(want, list):
        if not isinstance(got, list) or len(got) != len(want):
            return f"{path}: expected {len(want)} elements, got {got!r}"
        for i, (w, g) in enumerate(zip(want, got)):
            diff = match(w, g, f"{path}[{i}]")
            if diff:
                return diff
        return None
    if isinstance(want, bool) or isinstance(want, str) or want is None:
        return None if want == got else f"{path}: expected {want!r}, got {got!r}"
    if isinstance(want, float) or isinstance(got, float):
        if isinstance(got, str) or f32(want) != f32(got):
            return f"{path}: expected {want!r}, got {got!r}"
        return None
    return None if want == got else f"{path}: expected {want!r}, got {got!r}"


def select(expected, dump):
    """Expected lists keyed by handle or id pick the dump's entries with those keys."""
    for key, value in expected.items():
        if isinstance(value, dict) and ('by_handle' in value or 'by_id' in value):
            field = 'handle' if 'by_handle' in value else 'id'
            entries = value['by_handle' if field == 'handle' else 'by_id']
            found = {e.get(field): e for e in dump.get(key, [])}
            for entry in entries:
                got = found.get(entry[field])
                if got is None:
                    return f"{key}: no entry with {field} {entry[field]}"
                diff = match(entry, got, f"{key}[{field}={entry[field]}]")
                if diff:
                    return diff
    return None


def main():
    expected = json.load(open(sys.argv[1]))
    dump = json.load(sys.stdin)
    plain = {k: v for k, v in expected.items() if not (isinstance(v, dict) and ('by_handle' in v or 'by_id' in v))}
    diff = match(plain, dump, '$') or select(expected, dump)
    print(diff or 'ok')
    return 1 if diff else 0


if __name__ == '__main__':
    sys.exit(main())
