"""The exports shape of make_labeled_list.py: addresses as real exports and
guides write them, in towns whose names are written several ways. Each
variation is drawn per record:

  ordinal_missing   a numbered street without its ordinal (E 51 Street)  40%
  period_blank      a full stop for the blank after a direction (N.Troy)  20%
  house_range       a range for the house number (8938-40)                 6%
  type_missing      the street type left out (3630 S. Wells)              8%
  note              a note after the address (between 90th and 91st
                    Sts., near Hudson St., (rear), SITE)                   5%
  typo              a typing error in the street name (Mian St,
                    Washingtn Ave), never one that makes another street   5%
  fold_accents      non-ASCII letters written without their accents
                    (Saint-André, Española)                               25%
  city names        the town as each record writes it (New York, New
                    York City, NYC; Saint Louis, St. Louis; West
                    Hollywood, W. Hollywood), and zips missing            25%
  box_one_line      a PO box on one line with city, state and zip
                    (Post Office Box 12 Salem MA 01970)                   30% of boxes
  one_line          an address on one line with city and zip, and the
                    state, its name or no state (100 State St Erie 16501)  5%
  unit_city_line2   line 2 holding the unit, city, state and zip          10% of units
  unit_dropped      an office's only unit left out (125 S Wacker Drive)   15% of those
  state_spelled     the state column spelled out (Illinois)               5%
  city_missing      the city left empty, the zip kept                     5%
  zips              ZIP+4 (10%), and a leading zero lost (1970, 1970-1234,
                    1970.0) in half the zips that have one
and the spellings of types, directions, boxes and units, case and blanks.
Non-matches: neighbours on a street, apartments of one building, the same
street address in another town (told apart by the town where zips are
missing).
"""
import random

from street_address import Address, Place, Street, write_records

# Each town with the first digits of its zips and how many it has.
PLACES = [
    (Place(["New York", "New York City", "NYC"], "NY", "New York"), "100", 28),
    (Place(["Saint Louis", "St. Louis", "St Louis"], "MO", "Missouri"), "631", 10),
    (Place(["West Hollywood", "W. Hollywood", "W Hollywood"], "CA", "California"), "900", 1),
    (Place(["Salem"], "MA", "Massachusetts"), "019", 1),
    (Place(["Boston"], "MA", "Massachusetts"), "021", 20),
    (Place(["Erie"], "PA", "Pennsylvania"), "165", 10),
    (Place(["Springfield"], "IL", "Illinois"), "627", 4),
    (Place(["Chicago"], "IL", "Illinois"), "606", 40),
    (Place(["Española", "Espanola"], "NM", "New Mexico"), "875", 1),
    (Place(["Fort Wayne", "Ft. Wayne", "Ft Wayne"], "IN", "Indiana"), "468", 10),
    (Place(["Newark"], "NJ", "New Jersey"), "071", 10),
]
NAMES = ["Main", "Oak", "Maple", "Cedar", "Washington", "Lake", "Pine", "Lincoln", "Jackson", "Church", "Madison",
         "Franklin", "Jefferson", "Harrison", "Hudson", "Troy", "Wacker", "Cottage Grove", "Western", "Wells",
         "Park", "Court", "Saint Johns", "Peachtree", "Saint-André", "Peñasco", "Halsted", "Monroe", "Sheridan",
         "Summit", "Prospect", "Highland", "Sunset", "Canal"]
ALL_NAMES = frozenset(NAMES)
RATES = dict(spelling=0.5, case=0.3, zip_missing=0.25, plus4=0.1, lost_zero=0.5, float_zip=0.3, name=0.0,
             no_middle=0.03, ordinal_missing=0.4, period_blank=0.2, house_range=0.06, type_missing=0.08,
             note=0.05, typo=0.05, fold_accents=0.25, box_one_line=0.3, one_line=0.05, unit_city_line2=0.1,
             unit_dropped=0.15, state_spelled=0.05, city_missing=0.05)


def make_addresses(rnd, count):
    """Each town has its own streets (a type each, a direction for some);
    Broadway has no type. A building has apartments, an office's one unit
    (a suite, floor or room), or none; a house number stands once on a street."""
    streets, addresses, buildings = {}, [], set()

    def street_in(place, zips, key=None):
        if key is None and rnd.random() < 0.2:
            key = ("ordinal", rnd.randrange(1, 130))
        elif key is None:
            key = ("name", rnd.choice(NAMES + ["Broadway"]))
        if (place.city, key) not in streets:
            direction = rnd.choice(list("NSEW")) if rnd.random() < 0.35 else None
            zip5 = rnd.choice(zips)
            if key[0] == "ordinal":
                streets[place.city, key] = Street(None, rnd.choice(["ST", "AVE"]), direction, ordinal=key[1],
                                                  zip5=zip5)
            else:
                stype = None if key[1] == "Broadway" else rnd.choice(["ST", "AVE", "RD", "DR", "BLVD", "PL"])
                streets[place.city, key] = Street(key[1], stype, direction, zip5=zip5)
        return streets[place.city, key]

    zips_of = {p.city: [prefix + "%02d" % (i + 1) for i in range(n)] for p, prefix, n in PLACES}
    while len(addresses) < count:
        place = rnd.choice(PLACES)[0]
        zips = zips_of[place.city]
        if rnd.random() < 0.08:
            box = rnd.randrange(1, 5000)
            if ("box", place.city, box) not in buildings:
                buildings.add(("box", place.city, box))
                addresses.append(Address(place, rnd.choice(zips), box=box))
            continue
        street = street_in(place, zips)
        key = ("ordinal", street.ordinal) if street.ordinal else ("name", street.name)
        number = rnd.randrange(1, 9999)
        # No two buildings within two numbers of each other: a record may
        # write a range (8938-40) for its number.
        near = [(place.city, street.ident(), k) for k in range(number - 2, number + 3)]
        if any(b in buildings for b in near):
            continue
        buildings.add((place.city, street.ident(), number))
        roll = rnd.random()
        if roll < 0.1:
            for ident in rnd.sample(range(1, 40), rnd.randrange(2, 5)):
                addresses.append(Address(place, street.zip5, street, str(number), ("APT", str(ident))))
        elif roll < 0.2:
            unit = rnd.choice([("STE", str(rnd.randrange(100, 2000))), ("FL", str(rnd.randrange(2, 40))),
                               ("RM", str(rnd.randrange(1, 400)))])
            addresses.append(Address(place, street.zip5, street, str(number), unit, lone_unit=True))
        else:
            addresses.append(Address(place, street.zip5, street, str(number)))
        if roll > 0.9:
            # The same street address in another town, and a neighbour.
            other = rnd.choice(PLACES)[0]
            twin = street_in(other, zips_of[other.city], key) if other is not place else None
            if twin and not any((other.city, twin.ident(), k) in buildings for k in range(number - 2, number + 3)):
                buildings.add((other.city, twin.ident(), number))
                addresses.append(Address(other, twin.zip5, twin, str(number)))
            # Four houses on, not two: a range (8938-40) may take in the next house.
            if not any((place.city, street.ident(), k) in buildings for k in range(number + 2, number + 7)):
                buildings.add((place.city, street.ident(), number + 4))
                addresses.append(Address(place, street.zip5, street, str(number + 4)))
    return addresses[:count]


def write_exports(rows, seed, out):
    rnd = random.Random(seed)
    addresses = make_addresses(rnd, max(1, rows // 2))
    write_records(rnd, addresses, RATES, rows, out, lambda a: ALL_NAMES)
