#!/usr/bin/python3
"""Writes a labeled mailing list for scoring duplicate finding: records that are
noisy copies of known people at known addresses, each with the labels of what
it really is.

    make_labeled_list.py [--rows N] [--seed S] [--shape SHAPE] > list.csv

Columns: record (its number), address_id (the same building unit), person_id
(the same person there; empty on a record for a couple or a family, which is
no one person), household_id (the same surname there), then the list's own
columns. The shapes are lists as they come from different places:

  mixed       every variation kind below, in a list with all the columns
              (line1, line2, city, state, zip, name)
  crm         a CRM or spreadsheet export: headers "Full Name", "Address 1",
              "Address 2", "City", "State", "Zip Code"; ZIP+4, zips that lost
              their leading zero, units on either line
  sites       a list of sites in one city (no city or state column), the
              zip missing in a third of the records, site names on the
              address line, ZIP+4, suites and floors
  guides      two guides of one city's restaurants merged: no zip at all,
              the city written differently by each (and as "la"), the
              second in lower case with abbreviations of its own (blv., s.)
  town        a town of look-alike streets: different addresses that
              differ in one component (10 Main St, 10 Main Ave, 10 Moon St;
              100 N State St 62702, 100 S State St 62703; 100 Highway 9,
              PO Box 100; 12, 12A, 12 1/2; Upper, Lower; 123 and 65659
              Main St; see town.py)
  exports     addresses as real exports write them: numbered streets
              without ordinals, N.Troy, house ranges, notes after the
              address, one-line PO boxes and addresses, cities written two
              ways where zips are missing, a unit on one record only, typing
              errors in street names, non-ASCII letters, spelled-out
              states, 1970-1234 and 1970.0 (see exports.py)
  people      households and their names as lists write them: Last, First,
              nicknames, initials left out, Jr and Sr, spouses, siblings,
              names that sound alike, couples and families on one record,
              typing errors (see people.py)
  contacts    the people of people in a CRM export's First Name and Last
              Name columns

town, exports, people and contacts also write, after the labels, how each record was
written: variations (the kinds drawn for it, separated by ";"), true_address
and true_person (the true components, name=value;...), from which score.py
--by-kind tells which kinds are missed and which differences are merged.

mixed, crm, sites and guides are kept as they were, so that their figures
compare from one version to the next; the kinds below are theirs. The
other shapes document their own.

Variation kinds (each drawn per record, at the rate given):
  zip_missing        the zip left empty                         (mixed 20%)
  zip_plus4          ZIP+4 instead of five digits               (10%)
  zip_lost_zero      a zip starting with 0 written without it   (most of those)
  type_spelling      the street type spelled otherwise (Street, St, St., Str)
  direction_spelling North, N, N.
  unit_format        Apt 4B, #4B, # 4B, Apt. 4B; Suite 200, Ste 200; 14th
                     Floor, Fl 14
  unit_line          the unit on line 1 or on line 2
  place_in_line      city, state and zip written into line 1, the zip field
                     empty                                      (5%)
  case_and_blanks    upper, lower or title case, doubled and trailing blanks
  line_break         a line break inside line 1 before the unit (2%)
  site_name          a site's name before the house number, or on line 1
                     with the street on line 2                  (sites)
  city_spelling      Saint/St., Mount/Mt., upper and lower case
  name_variation     titles, suffixes, case, punctuation; a middle initial
                     left out (which the name key does not fold) (3%)
Non-matches built in: different houses on one street, different units in
one building, one street and house number in two towns (two zips), and in
sites the same number on a street's two halves (100 N State, 100 S State),
which the key folds (it drops directions) and so the rules cannot tell apart.
"""
import argparse
import csv
import random
import sys
import zlib

STREETS = ["Main", "Oak", "Maple", "Cedar", "Elm", "Washington", "Lake", "Hill", "Pine", "Walnut", "Sunset",
           "Lincoln", "Jackson", "Church", "Willow", "Highland", "Madison", "Franklin", "Jefferson", "Chestnut",
           "Spring", "Ridge", "Meadow", "Forest", "River", "Mill Creek", "Broadway", "Center", "Prospect",
           "Lakeview", "Martin Luther King", "Peachtree", "Magnolia", "Dogwood", "Hickory", "Sycamore", "Cherry",
           "Summit", "Harrison", "Grant", "Monroe", "Adams", "Wabash", "Halsted", "Ashland", "Western", "Pulaski",
           "Cicero", "Kedzie", "Damen", "Racine", "Sheridan", "Clark", "Dearborn", "State", "Canal", "Archer"]
ORDINALS = [("1st", "First"), ("2nd", "Second"), ("3rd", "Third"), ("5th", "Fifth"), ("12th", "Twelfth"),
            ("42nd", "42nd"), ("103rd", "103rd")]
TYPES = {"ST": ["Street", "St", "St.", "ST", "Str"], "AVE": ["Avenue", "Ave", "Ave.", "Av"],
         "RD": ["Road", "Rd", "Rd."], "DR": ["Drive", "Dr", "Dr."], "BLVD": ["Boulevard", "Blvd", "Blvd.", "Blv."],
         "LN": ["Lane", "Ln"], "PL": ["Place", "Pl"], "CT": ["Court", "Ct"], "PKWY": ["Parkway", "Pkwy"],
         "TER": ["Terrace", "Ter"], "CIR": ["Circle", "Cir"], "WAY": ["Way"], "TRL": ["Trail", "Trl"]}
DIRECTIONS = {"N": ["North", "N", "N."], "S": ["South", "S", "S."], "E": ["East", "E", "E."],
              "W": ["West", "W", "W."]}
UNITS = {"APT": ["Apt {}", "Apt. {}", "#{}", "# {}", "Apt #{}"], "STE": ["Suite {}", "Ste {}", "Ste. {}"],
         "FL": ["{o} Floor", "Fl {n}", "{o} Fl"]}
PLACES = [("Springfield", "IL", "627"), ("Chicago", "IL", "606"), ("Oak Park", "IL", "603"),
          ("Evanston", "IL", "602"), ("Boston", "MA", "021"), ("Cambridge", "MA", "021"), ("Hartford", "CT", "061"),
          ("Newark", "NJ", "071"), ("Saint Louis", "MO", "631"), ("Mount Vernon", "NY", "105"),
          ("Fort Wayne", "IN", "468"), ("Madison", "WI", "537"), ("Salem", "OR", "973"), ("Austin", "TX", "787"),
          ("Portland", "ME", "041"), ("Providence", "RI", "029"), ("Burlington", "VT", "054"),
          ("Denver", "CO", "802"), ("Atlanta", "GA", "303"), ("Columbus", "OH", "432")]
GIVEN = ["John", "Mary", "James", "Patricia", "Robert", "Jennifer", "Michael", "Linda", "William", "Elizabeth",
         "David", "Barbara", "Richard", "Susan", "Joseph", "Jessica", "Thomas", "Sarah", "Charles", "Karen"]
SURNAMES = ["Smith", "Johnson", "Williams", "Brown", "Jones", "Garcia", "Miller", "Davis", "Rodriguez", "Martinez",
            "Wilson", "Anderson", "Taylor", "Moore", "Lee", "Thompson", "White", "Harris", "Clark", "Lewis",
            "O'Brien", "McDonald", "Nguyen", "Kowalski"]
TITLES = ["Mr.", "Mrs.", "Ms.", "Dr."]
SUFFIXES = ["Jr.", "Sr.", "III", "PhD"]
SITES = ["Head Start", "Community Center", "YMCA", "Learning Academy", "Day Care", "Family Services",
         "Little Angels", "Bright Horizons", "Sunshine Kids", "St. Mary Parish"]


class Address:
    """One building unit: a street address with its zip, and maybe a unit."""

    def __init__(self, number, direction, street, stype, unit, place, zip5):
        self.number, self.direction, self.street, self.stype = number, direction, street, stype
        self.unit, self.place, self.zip5 = unit, place, zip5


def make_addresses(rnd, count, places, halves):
    """Building units in the places, each street address once: in a town a
    street has one type and maybe a direction, and a house number stands on
    it once. Non-matches among them: units of one building, neighbours, the
    same street address in another town, and (halves) the same number on the
    two halves of a street (100 N State, 100 S State), which the key folds."""
    addresses, used, streets = [], set(), {}

    def street_of(place, name):
        if (place, name) not in streets:
            streets[place, name] = (rnd.choice(list(TYPES)), rnd.choice(list(DIRECTIONS)) if rnd.random() < 0.25 else None)
        return streets[place, name]

    def add(number, name, unit, place, direction=None):
        stype, own_direction = street_of(place[0], name)
        direction = direction or own_direction
        if (place[0], direction, name, number, unit) in used:
            return False
        used.add((place[0], direction, name, number, unit))
        zip5 = place[2] + "%02d" % (zlib.crc32(("%s|%s|%d" % (place[0], name, number // 1000)).encode()) % 100)
        addresses.append(Address(number, direction, name, stype, unit, place, zip5))
        return True

    while len(addresses) < count:
        place = rnd.choice(places)
        name = rnd.choice(STREETS) if rnd.random() < 0.85 else rnd.choice(ORDINALS)
        number = rnd.randrange(1, 9999)
        roll = rnd.random()
        if roll < 0.15:
            kind = rnd.choice(["APT", "APT", "STE", "FL"])
            for unit in rnd.sample(range(1, 40), rnd.randrange(2, 5)):
                ident = str(unit) if kind != "APT" else str(unit) + rnd.choice(["", "A", "B"])
                add(number, name, (kind, ident), place)
        elif not add(number, name, None, place):
            continue
        if roll > 0.9:
            add(number + rnd.choice([2, 4, 10]), name, None, place)
            other = [p for p in places if p[0] != place[0]]
            if other:
                add(number, name, None, rnd.choice(other))
        if halves and roll < 0.02 and street_of(place[0], name)[1]:
            opposite = {"N": "S", "S": "N", "E": "W", "W": "E"}[street_of(place[0], name)[1]]
            add(number, name, None, place, opposite)
    return addresses[:count]


def ordinal_text(n):
    return str(n) + ("th" if 10 <= n % 100 <= 20 else {1: "st", 2: "nd", 3: "rd"}.get(n % 10, "th"))


def render_street(rnd, a, rates):
    words = [str(a.number)]
    if a.direction:
        words.append(rnd.choice(DIRECTIONS[a.direction]) if rnd.random() < rates["spelling"] else a.direction)
    if isinstance(a.street, tuple):
        words.append(rnd.choice(a.street) if rnd.random() < rates["spelling"] else a.street[0])
    else:
        words.append(a.street)
    words.append(rnd.choice(TYPES[a.stype]) if rnd.random() < rates["spelling"] else TYPES[a.stype][min(1, len(TYPES[a.stype]) - 1)])
    return " ".join(words)


def render_unit(rnd, unit, rates):
    kind, ident = unit
    forms = UNITS[kind]
    form = rnd.choice(forms) if rnd.random() < rates["spelling"] else forms[0]
    if kind == "FL":
        return form.format(o=ordinal_text(int(ident)), n=ident)
    return form.format(ident)


def render_case(rnd, text, rate):
    if rnd.random() >= rate:
        return text
    roll = rnd.random()
    if roll < 0.4:
        text = text.upper()
    elif roll < 0.7:
        text = text.lower()
    else:
        text = text.replace(" ", "  ", 1) + " "
    return text


def render_city(rnd, city, rates):
    if rnd.random() < rates["spelling"]:
        city = city.replace("Saint ", "St. ").replace("Mount ", "Mt. ").replace("Fort ", "Ft. ")
    return render_case(rnd, city, rates["case"])


def render_zip(rnd, zip5, rates):
    if rnd.random() < rates["zip_missing"]:
        return ""
    if zip5.startswith("0") and rnd.random() < rates["lost_zero"]:
        return zip5.lstrip("0")
    if rnd.random() < rates["plus4"]:
        return zip5 + "-%04d" % rnd.randrange(10000)
    return zip5


def render_name(rnd, person, rates):
    given, middle, surname = person
    words = []
    if rnd.random() < rates["name"]:
        words.append(rnd.choice(TITLES))
    words.append(given)
    if middle and rnd.random() >= rates["no_middle"]:
        words.append(middle + rnd.choice([".", ""]))
    words.append(surname)
    if rnd.random() < rates["name"] / 2:
        words.append(rnd.choice(SUFFIXES))
    return render_case(rnd, " ".join(words), rates["case"])


def render_record(rnd, a, person, rates, shape):
    street = render_street(rnd, a, rates)
    unit = render_unit(rnd, a.unit, rates) if a.unit else ""
    line1, line2 = street, ""
    if unit:
        if rnd.random() < 0.5:
            line2 = unit
        elif rnd.random() < rates["line_break"] * 10:
            line1 = street + "\n" + unit
        else:
            line1 = street + rnd.choice([" ", ", "]) + unit
    city, state, zip_code = render_city(rnd, a.place[0], rates), a.place[1], render_zip(rnd, a.zip5, rates)
    if rnd.random() < rates["place_in_line"] and not line2:
        line1 = "%s %s %s %s" % (line1, a.place[0], a.place[1], a.zip5)
        zip_code, city, state = "", "", ""
    if shape == "sites" and rnd.random() < rates["site"]:
        site = rnd.choice(SITES)
        if rnd.random() < 0.5:
            line1 = site + " " + line1
        else:
            line1, line2 = site, line1 if not line2 else line1 + " " + line2
    line1 = render_case(rnd, line1, rates["case"])
    line2 = render_case(rnd, line2, rates["case"])
    return {"name": render_name(rnd, person, rates), "line1": line1, "line2": line2, "city": city,
            "state": state, "zip": zip_code}


RATES = {
    "mixed": dict(spelling=0.5, case=0.3, zip_missing=0.2, lost_zero=0.7, plus4=0.1, place_in_line=0.05,
                  line_break=0.02, site=0.0, name=0.3, no_middle=0.03),
    "crm": dict(spelling=0.4, case=0.2, zip_missing=0.05, lost_zero=0.8, plus4=0.3, place_in_line=0.02,
                line_break=0.03, site=0.0, name=0.2, no_middle=0.03),
    "sites": dict(spelling=0.5, case=0.4, zip_missing=0.33, lost_zero=0.0, plus4=0.1, place_in_line=0.0,
                  line_break=0.02, site=0.25, name=0.0, no_middle=0.0),
}


def people_at(rnd, count):
    """Residents of one address: a family sharing a surname, sometimes a lodger."""
    surname = rnd.choice(SURNAMES)
    people = []
    for i in range(count):
        other = i > 0 and rnd.random() < 0.2
        people.append((rnd.choice(GIVEN), rnd.choice("ABCDEFGHJKLMPRSTW") if rnd.random() < 0.5 else "",
                       rnd.choice(SURNAMES) if other else surname))
    return people


def copies(rnd):
    roll = rnd.random()
    return 1 if roll < 0.55 else 2 if roll < 0.8 else 3 if roll < 0.92 else rnd.randrange(4, 7)


def write_list(rows, seed, shape, out):
    rnd = random.Random(seed)
    places = PLACES if shape != "sites" else [("Chicago", "IL", "606")]
    addresses = make_addresses(rnd, max(1, rows // 2), places, halves=shape == "sites")
    header = {"crm": ["Full Name", "Address 1", "Address 2", "City", "State", "Zip Code"],
              "sites": ["name", "line1", "line2", "zip"]}.get(shape, ["name", "line1", "line2", "city", "state", "zip"])
    fields = {"Full Name": "name", "Address 1": "line1", "Address 2": "line2", "City": "city", "State": "state",
              "Zip Code": "zip"}
    writer = csv.writer(out, lineterminator="\r\n" if shape == "crm" else "\n")
    writer.writerow(["record", "address_id", "person_id", "household_id"] + header)
    rates = RATES[shape]
    record = 0
    for address_id, a in enumerate(addresses):
        residents = people_at(rnd, rnd.choice([1, 1, 1, 2, 3]))
        for person_index, person in enumerate(residents):
            for _ in range(copies(rnd)):
                if record == rows:
                    return
                r = render_record(rnd, a, person, rates, shape)
                household = "%d:%s" % (address_id, person[2])
                writer.writerow([record, address_id, "%d:%d" % (address_id, person_index), household] +
                                [r[fields.get(h, h)] for h in header])
                record += 1


GUIDE_RESTAURANTS = ["Arnie Morton's", "Campanile", "Chinois on Main", "Citrus", "Fenix", "Granita", "L'Orangerie",
                     "Matsuhisa", "Patina", "Spago", "Valentino", "Yujean Kang's", "The Palm", "Pinot Bistro",
                     "Water Grill", "Border Grill", "Cafe Bizou", "Ca'Brea", "Jozu", "La Cachette"]
GUIDE_STREETS = [("S", "La Cienega", "BLVD"), ("", "Main", "ST"), ("W", "Third", "ST"), ("", "Melrose", "AVE"),
                 ("N", "Canon", "DR"), ("", "Sunset", "BLVD"), ("", "Wilshire", "BLVD"), ("", "Ocean", "AVE"),
                 ("S", "Grand", "AVE"), ("", "Beverly", "BLVD"), ("W", "Pico", "BLVD"), ("", "Lincoln", "BLVD")]
GUIDE_CITIES = ["Los Angeles", "Santa Monica", "Beverly Hills", "West Hollywood", "Venice", "Studio City"]


def write_guides(rows, seed, out):
    """Two guides: the first writes addresses in full, the second its own way."""
    rnd = random.Random(seed)
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow(["record", "address_id", "person_id", "household_id", "name", "line1", "city", "phone"])
    record = 0
    address_id = 0
    used = set()
    while record < rows:
        direction, street, stype = rnd.choice(GUIDE_STREETS)
        number = rnd.randrange(100, 20000)
        city = rnd.choice(GUIDE_CITIES)
        if (street, number) in used:
            continue
        used.add((street, number))
        name = rnd.choice(GUIDE_RESTAURANTS) + ("" if rnd.random() < 0.5 else " " + str(address_id))
        phone = "310-%03d-%04d" % (rnd.randrange(1000), rnd.randrange(10000))
        in_both = rnd.random() < 0.3
        for guide in ([0, 1] if in_both else [rnd.randrange(2)]):
            if record == rows:
                return
            d = {"N": ["North", "N."], "S": ["South", "S."], "W": ["West", "W."], "": ["", ""]}[direction][guide]
            t = TYPES[stype][1 + (guide if stype != "BLVD" else 2 * guide)]
            line = " ".join(w for w in [str(number), d, street, t] if w)
            c = city if guide == 0 else (city.lower() if rnd.random() < 0.7 else "la")
            writer.writerow([record, address_id, address_id, address_id, name, line if guide == 0 else line.lower(),
                             c, phone])
            record += 1
        address_id += 1


SHAPES = ["mixed", "crm", "sites", "guides", "town", "exports", "people", "contacts"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rows", type=int, default=100000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--shape", choices=SHAPES, default="mixed")
    args = parser.parse_args()
    out = open(sys.stdout.fileno(), "w", newline="", encoding="utf-8", closefd=False)
    if args.shape == "guides":
        write_guides(args.rows, args.seed, out)
    elif args.shape == "town":
        import town
        town.write_town(args.rows, args.seed, out)
    elif args.shape == "exports":
        import exports
        exports.write_exports(args.rows, args.seed, out)
    elif args.shape in ("people", "contacts"):
        import people
        people.write_people(args.rows, args.seed, out, "full" if args.shape == "people" else "first_last")
    else:
        write_list(args.rows, args.seed, args.shape, out)
    out.flush()


if __name__ == "__main__":
    main()
