"""The town shape of make_labeled_list.py: one town whose streets look alike,
so that nearly every address has a neighbour that differs from it in one
component: the street's name by a word (10 Main St, 10 Moon St) or a letter
(Grand Ave, Grant Ave), its type (Main St, Main Ave; Washington St,
Washington Sq), its direction and zip (100 N State St 62702, 100 S State St
62703), a route's number (100 Highway 9, 100 Highway 66, 100 Route 7; and
PO Box 100, 100 Park Ave, 100 Court St at the same zip), the house number's
letter or fraction (12, 12A, 12B, 12 1/2), a range against the number its
digits make (12-14 Main St, 1214 Main St), a number beyond 65535 (123 and
65659 Main St), a flat (Upper, Lower, Front, Rear, Basement), a floor (Third
Floor, 4th Floor), a penthouse among apartments, an apartment of five
digits (Apt 57925, Apt 61858), or the town (the same street address in
Chatham). Every record of a building with units carries its unit.
Variations: spellings of types, directions, routes, boxes and units, units
on either line, case and blanks, zips missing (10%) or ZIP+4 (10%).
"""
from street_address import Address, Place, Street, write_records

SPRINGFIELD = Place(["Springfield"], "IL", "Illinois")
CHATHAM = Place(["Chatham"], "IL", "Illinois")


def S(name, stype=None, direction=None, ordinal=None, route=None):
    return Street(name, stype, direction, ordinal, route)


BOX = "box"
# Streets that look alike, with the zip they are in.
FAMILIES = [
    ("62701", [S("Main", "ST"), S("Main", "AVE"), S("Moon", "ST")]),
    ("62701", [S("Pine", "ST"), S("Penn", "ST")]),
    ("62701", [S("Washington", "ST"), S("Washington", "SQ"), S("Washington", "AVE")]),
    ("62702", [S("State", "ST", "N"), S("Jefferson", "ST", "W")]),
    ("62703", [S("State", "ST", "S"), S("Jefferson", "ST", "E")]),
    ("62704", [S(None, route=("HWY", "9")), S(None, route=("HWY", "66")), S(None, route=("RTE", "7")),
               S(None, route=("SR", "17")), S(None, route=("CR", "5")), S("Park", "AVE"), S("Park", "ST"),
               S("Court", "ST"), BOX]),
    ("62702", [S("Wells", "ST", "S"), S("Saint Johns", "AVE"), S("Grand", "AVE"), S("Grant", "AVE")]),
    ("62702", [S("Hill", "ST"), S("Hall", "ST")]),
    ("62703", [S("Oak", "ST"), S("Oak", "CT"), S("Elm", "ST"), S("Elm", "PL")]),
    ("62703", [S("Mill", "RD"), S("Mill Creek", "RD"), S("Lake", "DR"), S("Lakeview", "DR")]),
    ("62704", [S(None, "ST", ordinal=1), S(None, "AVE", ordinal=1), S(None, "ST", ordinal=2),
               S(None, "ST", ordinal=3), S(None, "ST", "E", ordinal=51), S(None, "ST", "E", ordinal=52)]),
]
# The neighbouring town has streets of the same names.
CHATHAM_STREETS = {("Main", "ST"), ("Pine", "ST"), ("Washington", "ST"), ("Park", "AVE"), ("Oak", "ST")}
# No titles or suffixes on names: a suffix tells two people apart (see people.py).
RATES = dict(spelling=0.5, case=0.3, zip_missing=0.1, plus4=0.1, lost_zero=0.0, name=0.0, no_middle=0.03)


def make_addresses(rnd, count):
    """Addresses drawn a few at a time: a house number on some streets of a
    family, with its units or its neighbours of a letter or a fraction. A
    draw that would use a building again is dropped: a building's records
    either all carry a unit or none does, and the numbers a range (12-14)
    covers are no other building."""
    addresses, taken = [], set()
    draw, claimed = [], set()

    def add(zip5, street, number, unit=None, place=SPRINGFIELD):
        if street is BOX:
            draw.append(Address(place, zip5, box=number))
            claimed.add((place.city, "box", number))
            return
        draw.append(Address(place, zip5, street, number, unit))
        numbers = [number]
        if "-" in number:
            low, high = map(int, number.split("-"))
            numbers += [str(k) for k in range(low, high + 1)]
        claimed.update((place.city, street.ident(), k) for k in numbers)

    while len(addresses) < count:
        zip5, family = rnd.choice(FAMILIES)
        n = rnd.randrange(1, 200) if rnd.random() < 0.3 else rnd.randrange(1, 9999)
        streets = rnd.sample(family, rnd.randrange(1, len(family) + 1))
        first = streets[0]
        roll = rnd.random() if first is not BOX else 1.0
        if roll < 0.06:
            for suffix in rnd.sample(["", "A", "B", " 1/2"], rnd.randrange(2, 5)):
                add(zip5, first, str(n) + suffix)
        elif roll < 0.09 and 10 <= n <= 97:
            add(zip5, first, "%d-%d" % (n, n + 2))
            add(zip5, first, "%d%d" % (n, n + 2))
        elif roll < 0.12 and n < 34464:
            add(zip5, first, str(n))
            add(zip5, first, str(n + 65536))
        elif roll < 0.18:
            for unit in rnd.choice([["UPPR", "LOWR"], ["FRNT", "REAR"], ["UPPR", "LOWR", "BSMT"]]):
                add(zip5, first, str(n), (unit, ""))
        elif roll < 0.24:
            idents = rnd.sample(range(1, 40), rnd.randrange(2, 5))
            for ident in idents:
                add(zip5, first, str(n), ("APT", str(ident) + rnd.choice(["", "A", "B"])))
            if rnd.random() < 0.2:
                add(zip5, first, str(n), ("PH", ""))
        elif roll < 0.25:
            for ident in ["57925", "61858"] + [str(rnd.randrange(10000, 99999)) for _ in range(2)]:
                add(zip5, first, str(n), ("APT", ident))
        elif roll < 0.29:
            for floor in rnd.sample(range(2, 8), rnd.randrange(2, 4)):
                add(zip5, first, str(n), ("FL", str(floor)))
        else:
            add(zip5, first, str(n))
        for street in streets[1:]:
            add(zip5, street, str(n))
        if first is not BOX and (first.name, first.stype) in CHATHAM_STREETS and rnd.random() < 0.2:
            add("62629", first, str(n), place=CHATHAM)
        if not claimed & taken:
            addresses += draw
            taken |= claimed
        draw.clear()
        claimed.clear()
    return addresses[:count]


def write_town(rows, seed, out):
    import random
    rnd = random.Random(seed)
    addresses = make_addresses(rnd, max(1, rows // 2))
    write_records(rnd, addresses, RATES, rows, out)
