#!/usr/bin/env python3
"""A second, independent DXT colour-block encoder written for the tests.

Reads lines of 17 hexadecimal words from standard input: a mode flag (1 = three-colour)
and 16 canonical pixels (red in bits 0-7, green 8-15, blue 16-23, alpha 24-31). Writes one
line per block: the 8 encoded bytes in hexadecimal.
"""
import sys

RED, GREEN, BLUE = 0, 1, 2


def expand(channel, value, is_a, three):
    if channel == GREEN and not (is_a and three):
        return value | (value >> 6)
    return value | (value >> 5)


def palette(channel, a, b, three):
    ea = expand(channel, a, True, three)
    eb = expand(channel, b, False, three)
    if three:
        return [ea, (ea + eb) // 2, eb, 0]
    return [((3 - k) * ea + k * eb + 1) // 3 for k in range(4)]


def nearest(value, pal, count):
    best, best_d = 0, None
    for k in range(count):
        d = (value - pal[k]) ** 2
        if best_d is None or d < best_d:
            best, best_d = k, d
    return best, best_d


def encode(three, pixels):
    ch = [[(p >> (8 * c)) & 255 for c in range(3)] for p in pixels]
    opaque = [(p >> 24) >= 128 for p in pixels]
    lo = [min(v[c] for v in ch) for c in range(3)]
    hi = [max(v[c] for v in ch) for c in range(3)]
    uniform = all(lo[c] == hi[c] for c in range(3)) and (all(opaque) or not any(opaque))
    grid = [0xF8, 0xF8 if three else 0xFC, 0xF8]
    low, high = [0] * 3, [0] * 3
    for c in range(3):
        if uniform:
            low[c] = high[c] = lo[c] & grid[c]
        else:
            low[c] = max(0, lo[c] - 32) & grid[c]
            high[c] = min(255, hi[c] + 32) & grid[c]
    var = []
    for c in range(3):
        s = sum(v[c] for v in ch) / 16.0
        s2 = sum(v[c] * v[c] for v in ch) / 16.0
        var.append(s2 - s * s)
    order = sorted(range(3), key=lambda c: -var[c])  # stable: ties keep R, G, B
    m = order[0]
    outer = 4 if (m == GREEN and not three) else 8
    inner = 4 if m == GREEN else 8
    entries = 3 if three else 4

    best, ba, bb = 2 ** 31 - 1, low[m], low[m]
    for a in range(low[m], high[m] + 1, outer):
        for b in range(low[m], high[m] + 1, inner):
            pal = palette(m, a, b, three)
            err = 0
            for p in range(16):
                if opaque[p]:
                    err += nearest(ch[p][m], pal, entries)[1]
                else:
                    err += (ch[p][m] - pal[3]) ** 2
            if err < best:
                best, ba, bb = err, a, b
    A, B = [0] * 3, [0] * 3
    A[m], B[m] = ba, bb
    pal = palette(m, ba, bb, three)
    idx = [nearest(ch[p][m], pal, entries)[0] if opaque[p] else 3 for p in range(16)]

    for c in order[1:]:
        best, ba, bb = 2 ** 31 - 1, low[c], low[c]
        for a in range(low[c], high[c] + 1, outer):
            for b in range(low[c], high[c] + 1, inner):
                pal = palette(c, a, b, three)
                err = sum((ch[p][c] - pal[idx[p]]) ** 2 for p in range(16))
                if err < best:
                    best, ba, bb = err, a, b
        A[c], B[c] = ba, bb

    def r5g6b5(v):
        return ((v[0] & 0xF8) << 8) | ((v[1] & 0xFC) << 3) | (v[2] >> 3)

    j, k = r5g6b5(A), r5g6b5(B)
    if not three and j < k:
        j, k = k, j
        idx = [3 - i for i in idx]
    elif three and k < j:
        j, k = k, j
        idx = [{0: 2, 2: 0}.get(i, i) for i in idx]
    renumber = [0, 2, 1, 3] if three else [0, 2, 3, 1]
    word = 0
    for p in range(16):
        word |= renumber[idx[p]] << (2 * p)
    out = [j & 255, j >> 8, k & 255, k >> 8] + [(word >> (8 * i)) & 255 for i in range(4)]
    return bytes(out)


def main():
    for line in sys.stdin:
        words = [int(w, 16) for w in line.split()]
        if len(words) != 17:
            continue
        print(encode(words[0] == 1, words[1:]).hex())


if __name__ == "__main__":
    main()
