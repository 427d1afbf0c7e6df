"""The UTF-8 decoding of common/cp437 against Python's own decoder, over
every string of one and two bytes, the three- and four-byte strings made of
the bytes where the table of well-formed sequences changes, and random
strings of valid, broken and cut sequences among ASCII: the same code points,
one replacement for each maximal ill-formed subpart, the same verdict on
whether a string is UTF-8, and the same code page 437 text."""
import itertools
import os
import random
import subprocess
import unittest

PROBE = os.environ.get("UTF8_PROBE", "utf8_reference_probe")

# The bytes around every edge of the table: ASCII, the continuation ranges
# after E0, ED, F0 and F4, the lead bytes that begin nothing.
EDGES = [0x00, 0x41, 0x7C, 0x7F, 0x80, 0x81, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1,
         0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF8, 0xFF]


def encoded(cp):
    """cp in UTF-8's bit layout, whatever it is (surrogates and all)."""
    if cp < 0x80:
        return bytes([cp])
    if cp < 0x800:
        return bytes([0xC0 | cp >> 6, 0x80 | cp & 0x3F])
    if cp < 0x10000:
        return bytes([0xE0 | cp >> 12, 0x80 | cp >> 6 & 0x3F, 0x80 | cp & 0x3F])
    return bytes([0xF0 | cp >> 18 & 0x07, 0x80 | cp >> 12 & 0x3F, 0x80 | cp >> 6 & 0x3F, 0x80 | cp & 0x3F])


def overlong(cp, length):
    """cp in length bytes, more than it needs."""
    lead_bits = {2: 0xC0, 3: 0xE0, 4: 0xF0}[length]
    tail = []
    for _ in range(length - 1):
        tail.insert(0, 0x80 | cp & 0x3F)
        cp >>= 6
    return bytes([lead_bits | cp] + tail)


def random_piece(rng):
    kind = rng.randrange(8)
    if kind == 0:
        return bytes(rng.choice(b"abc 12|,") for _ in range(rng.randrange(1, 20)))
    if kind == 1:  # a valid character, near the edges of its length
        cp = rng.choice([rng.randrange(0x80, 0x800), rng.randrange(0x800, 0xD800), rng.randrange(0xE000, 0x10000),
                         rng.randrange(0x10000, 0x110000), rng.choice([0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFD,
                                                                        0xFFFF, 0x10000, 0x10FFFF])])
        return encoded(cp)
    if kind == 2:  # an encoded surrogate, or a code point above U+10FFFF
        return encoded(rng.choice([rng.randrange(0xD800, 0xE000), rng.randrange(0x110000, 0x200000)]))
    if kind == 3:  # an overlong form
        length = rng.choice([2, 3, 4])
        return overlong(rng.randrange(0, {2: 0x80, 3: 0x800, 4: 0x10000}[length]), length)
    if kind == 4:  # a valid character cut short
        whole = encoded(rng.randrange(0x80, 0x110000))
        return whole[:rng.randrange(1, len(whole))]
    if kind == 5:  # a valid character with one byte changed
        whole = bytearray(encoded(rng.randrange(0x80, 0x110000)))
        whole[rng.randrange(len(whole))] = rng.choice(EDGES)
        return bytes(whole)
    if kind == 6:
        return bytes([rng.choice(EDGES)])
    return bytes([rng.randrange(256)])


def cases():
    yield b""
    for n in range(256):
        yield bytes([n])
    for a, b in itertools.product(range(256), repeat=2):
        yield bytes([a, b])
    for lead in range(0x80, 0x100):
        for rest in itertools.product(EDGES, repeat=2):
            yield bytes([lead, *rest])
    for lead in range(0xF0, 0xF8):
        for rest in itertools.product(EDGES, repeat=3):
            yield bytes([lead, *rest])
    rng = random.Random(39)
    for _ in range(30000):
        yield b"".join(random_piece(rng) for _ in range(rng.randrange(1, 8)))


def expected(text):
    decoded = text.decode("utf-8", "replace")
    try:
        text.decode("utf-8")
        utf8 = 1
    except UnicodeDecodeError:
        utf8 = 0
    points = ".".join("%X" % ord(c) for c in decoded) or "-"
    cp437 = bytearray()
    for c in decoded:
        if ord(c) < 0x80:
            cp437.append(ord(c))
        else:
            try:
                cp437 += c.encode("cp437")
            except UnicodeEncodeError:
                cp437 += b"?"
    return "%d %s %s" % (utf8, points, cp437.hex() or "-")


class ReferenceTest(unittest.TestCase):
    def test_the_same_as_python(self):
        texts = list(cases())
        result = subprocess.run([PROBE], input="".join(t.hex() + "\n" for t in texts), capture_output=True,
                                text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        got = result.stdout.split("\n")[:-1]
        self.assertEqual(len(got), len(texts))
        wrong = [(t.hex(), g, expected(t)) for t, g in zip(texts, got) if g != expected(t)]
        self.assertEqual(wrong[:10], [], "%d of %d differ (bytes, ours, Python's)" % (len(wrong), len(texts)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
