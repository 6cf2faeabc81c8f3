#!/usr/bin/python3
"""Second reader of single-tag compact CDX files, written apart from the C++ store, straight from
the format notes: follows the root pointers, checks every level's sibling links and that each
interior entry quotes the last key of its child, and prints the leaf entries left to right as
"hex-key<TAB>record", one per line. Exit status 1 with a message on anything out of place.

usage: cdx_walk.py FILE.cdx PAD   (PAD: "20" for character keys, "00" otherwise)
"""
import struct
import sys


def fail(msg):
    print(msg, file=sys.stderr)
    sys.exit(1)


def main():
    path, pad = sys.argv[1], bytes.fromhex(sys.argv[2])
    data = open(path, "rb").read()

    def page(off):
        if off % 512 or off < 1024 or off + 512 > len(data):
            fail("page outside the file: %#x" % off)
        return data[off:off + 512]

    dir_root = struct.unpack_from("<I", data, 0)[0]
    d = page(dir_root)
    attr, n = struct.unpack_from("<HH", d, 0)
    if attr != 3 or n != 1:
        fail("directory is not one leaf with one key")
    dir_keylen = struct.unpack_from("<H", data, 12)[0]
    tag_header = leaf_entries(d, dir_keylen, b" ")[0][1]
    root = struct.unpack_from("<I", data, tag_header)[0]
    keylen = struct.unpack_from("<H", data, tag_header + 12)[0]

    out = []
    levels = {}

    def walk(off, depth):
        p = page(off)
        attr, n, left, right = struct.unpack_from("<HHII", p, 0)
        levels.setdefault(depth, []).append((off, left, right))
        if attr & 2:
            entries = leaf_entries(p, keylen, pad)
            out.extend(entries)
            return entries[-1] if entries else None
        last = None
        for i in range(n):
            base = 12 + i * (keylen + 8)
            key = p[base:base + keylen]
            rec, child = struct.unpack_from(">II", p, base + keylen)
            last = walk(child, depth + 1)
            if last != (key, rec):
                fail("interior entry %d of %#x does not quote its child's last key" % (i, off))
        return last

    walk(root, 0)
    for depth, nodes in levels.items():
        for i, (off, left, right) in enumerate(nodes):
            want_left = nodes[i - 1][0] if i else 0xFFFFFFFF
            want_right = nodes[i + 1][0] if i + 1 < len(nodes) else 0xFFFFFFFF
            if left != want_left or right != want_right:
                fail("sibling links of %#x at level %d" % (off, depth))
    for a, b in zip(out, out[1:]):
        if a >= b:
            fail("keys out of order")
    for key, rec in out:
        print("%s\t%d" % (key.hex(), rec))


def leaf_entries(p, keylen, pad):
    n = struct.unpack_from("<H", p, 2)[0]
    rb, db, tb, nbytes = p[20], p[21], p[22], p[23]
    if n and rb + db + tb != 8 * nbytes:
        fail("bit widths do not add up")
    entries, pos, prev = [], 512, b""
    for i in range(n):
        v = int.from_bytes(p[24 + i * nbytes:24 + (i + 1) * nbytes], "little")
        rec = v & ((1 << rb) - 1)
        dup = (v >> rb) & ((1 << db) - 1)
        trail = (v >> (rb + db)) & ((1 << tb) - 1)
        if i == 0:
            dup = 0
        new = keylen - dup - trail
        pos -= new
        key = prev[:dup] + p[pos:pos + new] + pad * trail
        entries.append((key, rec))
        prev = key
    free = struct.unpack_from("<H", p, 12)[0]
    if n and free != pos - 24 - n * nbytes:
        fail("free count does not match the page")
    return entries


if __name__ == "__main__":
    main()
