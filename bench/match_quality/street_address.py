"""A postal address by its components, and the ways records write it: the
model of the town and exports shapes of make_labeled_list.py."""
from noise import fold_accents, render_case, typo

TYPES = {"ST": ["Street", "St", "St.", "ST", "Str"], "AVE": ["Avenue", "Ave", "Ave.", "Av"],
         "RD": ["Road", "Rd", "Rd."], "DR": ["Drive", "Dr", "Dr."], "BLVD": ["Boulevard", "Blvd", "Blvd."],
         "LN": ["Lane", "Ln"], "PL": ["Place", "Pl"], "CT": ["Court", "Ct"], "SQ": ["Square", "Sq", "Sq."],
         "PKWY": ["Parkway", "Pkwy"], "TER": ["Terrace", "Ter"], "WAY": ["Way"]}
DIRECTIONS = {"N": ["North", "N", "N."], "S": ["South", "S", "S."], "E": ["East", "E", "E."],
              "W": ["West", "W", "W."]}
# Highways and routes: a street whose name is a number.
ROUTES = {"HWY": ["Highway {}", "Hwy {}", "Hwy. {}"], "RTE": ["Route {}", "Rte {}", "Rt. {}"],
          "SR": ["State Route {}", "State Rte {}", "SR {}"], "CR": ["County Road {}", "County Rd {}", "CR {}"]}
BOXES = ["PO Box {}", "P.O. Box {}", "Post Office Box {}", "POB {}", "P O Box {}", "Box {}"]
# Units: numbered ones ({} the identifier; {o} and {w} a floor as 3rd and Third).
UNITS = {"APT": ["Apt {}", "Apt. {}", "#{}", "# {}", "Apt #{}", "Unit {}"], "STE": ["Suite {}", "Ste {}", "Ste. {}"],
         "FL": ["{o} Floor", "Fl {}", "{o} Fl", "Floor {}", "{w} Floor"], "RM": ["Rm {}", "Rm. {}", "Room {}"]}
# Units without a number: the flats of one house.
WORD_UNITS = {"UPPR": ["Upper", "Uppr"], "LOWR": ["Lower", "Lowr"], "FRNT": ["Front", "Frnt"], "REAR": ["Rear"],
              "BSMT": ["Basement", "Bsmt"], "PH": ["Penthouse", "Ph"]}
ORDINAL_WORDS = ["", "First", "Second", "Third", "Fourth", "Fifth", "Sixth", "Seventh", "Eighth", "Ninth", "Tenth"]


def ordinal_text(n):
    return str(n) + ("th" if 10 <= n % 100 <= 20 else {1: "st", 2: "nd", 3: "rd"}.get(n % 10, "th"))


class Place:
    """A town: the ways its name is written (the first its own), its state's
    code and name."""

    def __init__(self, names, state, state_name):
        self.names, self.state, self.state_name = names, state, state_name

    @property
    def city(self):
        return self.names[0]


class Street:
    """A street of a town: a name (or an ordinal number, or a route), a type,
    maybe a direction before it; its zip."""

    def __init__(self, name, stype=None, direction=None, ordinal=None, route=None, zip5=None):
        self.name, self.stype, self.direction, self.ordinal, self.route = name, stype, direction, ordinal, route
        self.zip5 = zip5

    def ident(self):
        return (self.name, self.stype, self.direction, self.ordinal, self.route)


class Address:
    """One delivery point: a house number (12, 12A, 12 1/2, 12-14) on a
    street, maybe a unit (kind and identifier, or a word unit), or a PO box;
    a place and a zip."""

    def __init__(self, place, zip5, street=None, number=None, unit=None, box=None, lone_unit=False):
        self.place, self.zip5, self.street, self.number, self.unit, self.box = place, zip5, street, number, unit, box
        self.lone_unit = lone_unit  # the building's only unit: a record may leave it out

    def ident(self):
        return (self.place.city, self.zip5, self.street.ident() if self.street else None, self.number, self.unit,
                self.box)

    def parts(self):
        """The components, as the true_address column writes them."""
        fields = [("city", self.place.city), ("zip", self.zip5)]
        if self.box is not None:
            fields.append(("box", str(self.box)))
        else:
            s = self.street
            fields += [("number", self.number), ("direction", s.direction or ""),
                       ("street", s.name or (ordinal_text(s.ordinal) if s.ordinal else "")), ("type", s.stype or ""),
                       ("route", " ".join(s.route) if s.route else ""),
                       ("unit", " ".join(self.unit).strip() if self.unit else "")]
        return parts_text(fields)


def parts_text(fields):
    """Components as one column: name=value;... (the empty ones left out)."""
    return ";".join("%s=%s" % (k, v) for k, v in fields if v)


def pick(rnd, forms, rate, standard=0):
    return rnd.choice(forms) if rnd.random() < rate else forms[standard]


def drawn(rnd, rates, kind, kinds):
    """Whether this record gets variation kind, at its rate; noted in kinds."""
    if rnd.random() < rates.get(kind, 0):
        kinds.append(kind)
        return True
    return False


def render_street(rnd, a, rates, kinds, others=frozenset()):
    """Line 1 without the unit; rates says how often each variation is drawn,
    and the kinds drawn are added to kinds."""
    s = a.street
    number = a.number
    if number.isdigit() and len(number) >= 3 and drawn(rnd, rates, "house_range", kinds):
        end = str(int(number) + 2)
        number = number + "-" + (end[-2:] if len(end) == len(number) else end)
    words = [number]
    if s.route:
        kind, ident = s.route
        form = pick(rnd, ROUTES[kind], rates["spelling"])
        if form != ROUTES[kind][0]:
            kinds.append("route_spelling")
        words.append(form.format(ident))
        return " ".join(words)
    direction = pick(rnd, DIRECTIONS[s.direction], rates["spelling"], 1) if s.direction else ""
    if s.ordinal:
        if drawn(rnd, rates, "ordinal_missing", kinds):
            name = str(s.ordinal)
        elif s.ordinal < len(ORDINAL_WORDS) and rnd.random() < rates["spelling"] / 2:
            name = ORDINAL_WORDS[s.ordinal]
            kinds.append("ordinal_word")
        else:
            name = ordinal_text(s.ordinal)
    else:
        name = s.name
        if drawn(rnd, rates, "typo", kinds):
            name = typo(rnd, name, others)
        if name != fold_accents(name) and drawn(rnd, rates, "fold_accents", kinds):
            name = fold_accents(name)
        if name.startswith("Saint ") and rnd.random() < rates["spelling"]:
            name = rnd.choice(["St ", "St. "]) + name[len("Saint "):]
            kinds.append("saint_spelling")
    if direction and drawn(rnd, rates, "period_blank", kinds):
        words.append(direction.rstrip(".")[:1] + "." + name)
    else:
        words += [w for w in (direction, name) if w]
    if s.stype and not drawn(rnd, rates, "type_missing", kinds):
        words.append(pick(rnd, TYPES[s.stype], rates["spelling"], min(1, len(TYPES[s.stype]) - 1)))
    return " ".join(words)


def render_unit(rnd, unit, rates, kinds):
    kind, ident = unit
    if kind in WORD_UNITS:
        form = pick(rnd, WORD_UNITS[kind], rates["spelling"])
        if form != WORD_UNITS[kind][0]:
            kinds.append("unit_abbreviated")
        return form
    form = pick(rnd, UNITS[kind], rates["spelling"])
    n = int(ident) if ident.isdigit() else 0
    if "{w}" in form and not 0 < n < len(ORDINAL_WORDS):
        form = UNITS[kind][0]
    if "{w}" in form:
        kinds.append("floor_word")
    return form.format(ident, o=ordinal_text(n), w=ORDINAL_WORDS[n] if 0 < n < len(ORDINAL_WORDS) else "")


def render_zip(rnd, zip5, rates, kinds):
    """The zip as a list writes it: missing, ZIP+4, its leading zero lost to a
    spreadsheet (1970, 1970-1234, 1970.0), nine digits run together."""
    if drawn(rnd, rates, "zip_missing", kinds):
        return ""
    text = zip5
    if drawn(rnd, rates, "plus4", kinds):
        text += "-%04d" % rnd.randrange(10000) if rnd.random() < 0.8 else "%04d" % rnd.randrange(10000)
    if zip5.startswith("0") and drawn(rnd, rates, "lost_zero", kinds):
        text = text.lstrip("0")
        if "-" not in text and len(text) == 4 and drawn(rnd, rates, "float_zip", kinds):
            text += ".0"
    return text


def render_address(rnd, a, rates, kinds, others=frozenset()):
    """The record's address columns: line1, line2, city, state, zip; the
    variation kinds drawn are added to kinds."""
    if a.box is not None:
        line1 = pick(rnd, BOXES, rates["spelling"]).format(a.box)
        unit = ""
    else:
        line1 = render_street(rnd, a, rates, kinds, others)
        unit = render_unit(rnd, a.unit, rates, kinds) if a.unit else ""
        if unit and a.lone_unit and drawn(rnd, rates, "unit_dropped", kinds):
            unit = ""
    city = rnd.choice(a.place.names)
    if city != a.place.city:
        kinds.append("city_name")
    if drawn(rnd, rates, "city_missing", kinds):
        city = ""
    if city != fold_accents(city) and drawn(rnd, rates, "fold_accents", kinds):
        city = fold_accents(city)
    state = a.place.state_name if drawn(rnd, rates, "state_spelled", kinds) else a.place.state
    zip_code = render_zip(rnd, a.zip5, rates, kinds)
    line2 = ""
    roll = rnd.random()
    one_line = rates.get("box_one_line" if a.box is not None else "one_line", 0)
    if roll < one_line:
        kinds.append("box_one_line" if a.box is not None else "one_line")
        # Everything on line 1: with the state, its name, or no state at all.
        how = rnd.random()
        written_state = a.place.state if how < 0.4 else a.place.state_name if how < 0.7 else ""
        parts = [line1 + (" " + unit if unit else ""), city, written_state, zip_code or a.zip5]
        sep = ", " if rnd.random() < 0.4 else " "
        line1 = sep.join(p for p in parts[:2] if p) + " " + " ".join(p for p in parts[2:] if p)
        return render_case(rnd, line1, rates["case"]), "", "", "", ""
    if unit:
        if roll < one_line + rates.get("unit_city_line2", 0):
            kinds.append("unit_city_line2")
            line2 = "%s %s %s %s" % (unit, city, a.place.state, zip_code or a.zip5)
            city, state, zip_code = "", "", ""
        elif rnd.random() < 0.5:
            line2 = unit
        else:
            line1 += rnd.choice([" ", ", "]) + unit
    if drawn(rnd, rates, "note", kinds):
        line1 += rnd.choice(NOTES)(rnd)
    return (render_case(rnd, line1, rates["case"]), render_case(rnd, line2, rates["case"]),
            render_case(rnd, city, rates["case"]), state, zip_code)


def between(rnd):
    n = rnd.randrange(1, 120)
    return " between %s and %s Sts." % (ordinal_text(n), ordinal_text(n + 1))


# Notes a list writes after the address.
NOTES = [between, lambda rnd: " near %s St." % rnd.choice(["Hudson", "Canal", "Broad", "Water"]),
         lambda rnd: " (rear)", lambda rnd: " SITE"]


def distinct(rnd, residents, given_names):
    """Residents of one address with two of one name given another given
    name: nothing in a record would tell them apart."""
    out, names = [], set()
    for given, middle, surname in residents:
        while (given, surname) in names:
            given = rnd.choice(given_names)
        names.add((given, surname))
        out.append((given, middle, surname))
    return out


def write_records(rnd, addresses, rates, rows, out, others=lambda a: frozenset()):
    """The list: residents of each address (as make_labeled_list.people_at
    makes them), each written copies() times, with the labels, the variation
    kinds drawn for each record (variations) and the true components of its
    address and person (true_address, true_person)."""
    import csv
    import make_labeled_list as base
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow(["record", "address_id", "person_id", "household_id", "variations", "true_address", "true_person",
                     "name", "line1", "line2", "city", "state", "zip"])
    record = 0
    for address_id, a in enumerate(addresses):
        residents = distinct(rnd, base.people_at(rnd, rnd.choice([1, 1, 1, 2, 3])), base.GIVEN)
        for person_index, person in enumerate(residents):
            for _ in range(base.copies(rnd)):
                if record == rows:
                    return
                kinds = []
                line1, line2, city, state, zip_code = render_address(rnd, a, rates, kinds, others(a))
                name = base.render_name(rnd, person, rates)
                person_parts = parts_text(zip(("given", "middle", "surname"), person))
                writer.writerow([record, address_id, "%d:%d" % (address_id, person_index),
                                 "%d:%s" % (address_id, person[2]), ";".join(kinds), a.parts(), person_parts, name,
                                 line1, line2, city, state, zip_code])
                record += 1
