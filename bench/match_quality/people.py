"""The people and contacts shapes of make_labeled_list.py: households as
mailing lists hold them, and their names as lists write them. people has one
full-name column, contacts (a CRM export) First Name and Last Name columns.

Households (one an address): a business (Smith & Sons Plumbing Inc., its
name written with "and" or another legal form: one entity); one person; a
couple (spouses sharing a
surname, or not); a family of parents and children (siblings; a son named
after his father, always written with his Jr or II, the father sometimes
with Sr; a daughter named after her mother, told apart by her middle
initial, which is then always written); roommates; two adult siblings.
Siblings and spouses are often given names that sound alike (Maria and
Mario, Jon and Joan, Francis and Frances). Non-matches are these people of
one address; they share the household label where they share a surname.

Variations of a person's records, drawn per record:
  last_first      Smith, John Q.                                    30%
  swapped         the given name and surname swapped (Smith John)    4%
  no_middle       the middle initial left out                       30%
  nickname        a nickname for the given name (Bob, Peggy, Bill)  25%
  typo            a typing error in the given name or surname,
                  never one that makes another known given name      5%
  title           Mr., Mrs., Ms., Dr.                               15%
  case and blanks                                                   30%
A couple also gets records of its own (Mr. and Mrs. John Smith, John and
Mary Smith, John & Mary Smith) and a family (The Smith Family, Smith
Household): these have no person label (they are no one person) and are
left out of the person figures; they belong to the household.
"""
import csv
import random

from noise import render_case, typo
from street_address import parts_text

# Given names with their nicknames, as the public nickname lists for record
# linkage give them; names without nicknames have none here.
NICKNAMES = {"Robert": ["Bob", "Rob", "Bobby", "Robbie"], "William": ["Bill", "Will", "Billy"],
             "Margaret": ["Peggy", "Maggie", "Meg"], "Elizabeth": ["Liz", "Beth", "Betty"], "James": ["Jim", "Jimmy"],
             "Richard": ["Rick", "Dick"], "Daniel": ["Dan", "Danny"], "Michael": ["Mike"], "Thomas": ["Tom"],
             "Joseph": ["Joe"], "Katherine": ["Kate", "Kathy"], "Patricia": ["Patty", "Pat"],
             "Charles": ["Charlie", "Chuck"], "Edward": ["Ed", "Ted"], "Susan": ["Sue"], "Jennifer": ["Jenny"],
             "Anthony": ["Tony"], "Christopher": ["Chris"], "Deborah": ["Debbie"], "Frank": [], "Mary": [],
             "Linda": [], "Barbara": [], "Sarah": [], "Karen": [], "Lee": [], "Jacob": [], "Maria": [], "Mario": [],
             "Jon": [], "Joan": [], "Francis": [], "Frances": [], "Carl": [], "Carol": [], "Gene": [], "Jean": [],
             "Danielle": []}
FEMALE = {"Margaret", "Elizabeth", "Katherine", "Patricia", "Susan", "Jennifer", "Deborah", "Mary", "Linda",
          "Barbara", "Sarah", "Karen", "Maria", "Joan", "Frances", "Carol", "Jean", "Danielle"}
SOUND_ALIKE = [("Maria", "Mario"), ("Jon", "Joan"), ("Francis", "Frances"), ("Carl", "Carol"), ("Gene", "Jean"),
               ("Daniel", "Danielle")]
KNOWN = frozenset(list(NICKNAMES) + [n for ns in NICKNAMES.values() for n in ns])
SURNAMES = ["Smith", "Johnson", "Williams", "Brown", "Jones", "Garcia", "Miller", "Davis", "Rodriguez", "Martinez",
            "Wilson", "Anderson", "Taylor", "Moore", "Lee", "Thompson", "White", "Harris", "Clark", "Lewis",
            "O'Brien", "McDonald", "Nguyen", "Kowalski", "Hill", "Lopez", "Park", "Tran", "Garcia Lopez",
            "Smith-Jones"]
ALL_SURNAMES = frozenset(SURNAMES)
RATES = dict(last_first=0.3, swapped=0.04, no_middle=0.3, nickname=0.25, typo=0.05, title=0.15, case=0.3)


TRADES = ["Plumbing", "Dental Group", "Insurance", "Hardware", "Realty", "Bakery", "Law Offices"]
LEGAL = [["Inc.", "Inc", "Incorporated", ""], ["LLC", "L.L.C.", ""], ["Co.", "Company", "Co"]]


class Organisation:
    """A business at the address: one entity, written as one name (Smith &
    Sons Plumbing Inc.), never parsed into people."""

    def __init__(self, rnd, surname):
        other = rnd.choice([s for s in SURNAMES if s != surname])
        self.base = rnd.choice(["%s & Sons", "%s Brothers", "%s & " + other, "%s"]) % surname
        self.trade, self.legal = rnd.choice(TRADES), rnd.choice(LEGAL)
        self.surname = surname

    def parts(self):
        return parts_text([("organisation", " ".join((self.base, self.trade, self.legal[0])))])

    def written(self, rnd, kinds):
        base = self.base
        if "&" in base and rnd.random() < 0.3:
            base = base.replace("&", "and")
            kinds.append("ampersand")
        legal = rnd.choice(self.legal)
        if legal != self.legal[0]:
            kinds.append("legal_form")
        return render_case(rnd, " ".join(w for w in (base, self.trade, legal) if w), RATES["case"])


class Person:
    def __init__(self, given, surname, middle="", suffix="", keep_middle=False, sr=False):
        self.given, self.surname, self.middle, self.suffix = given, surname, middle, suffix
        self.keep_middle = keep_middle  # the middle initial is what tells this one apart
        self.sr = sr  # the father of a Jr: sometimes written Sr


def initial(rnd):
    return rnd.choice("ABCDEFGHJKLMPRSTW")


def given_name(rnd, female=None, taken=()):
    names = [n for n in NICKNAMES if (female is None or (n in FEMALE) == female) and n not in taken]
    return rnd.choice(names)


def household(rnd):
    """The people of one address and the records made for the couple or the
    family as a whole ('couple', 'family' or None)."""
    surname = rnd.choice(SURNAMES)
    roll = rnd.random()
    mid = lambda: initial(rnd) if rnd.random() < 0.6 else ""
    if roll < 0.03:
        return [Organisation(rnd, surname)], None
    if roll < 0.35:
        return [Person(given_name(rnd), surname, mid())], None
    if roll < 0.65:
        if rnd.random() < 0.25:
            a, b = rnd.choice(SOUND_ALIKE)
        else:
            a, b = given_name(rnd, False), given_name(rnd, True)
        other = surname if rnd.random() < 0.85 else rnd.choice([s for s in SURNAMES if s != surname])
        people = [Person(a, surname, mid()), Person(b, other, mid())]
        return people, "couple" if other == surname and rnd.random() < 0.4 else None
    if roll < 0.85:
        father, mother = given_name(rnd, False), given_name(rnd, True)
        people = [Person(father, surname, mid()), Person(mother, surname, mid())]
        kind = rnd.random()
        if kind < 0.3:
            people[0].sr = True
            people.append(Person(father, surname, people[0].middle, rnd.choice(["Jr", "II"])))
        elif kind < 0.45:
            people[1].middle, people[1].keep_middle = initial(rnd), True
            daughter = Person(mother, surname, initial(rnd), keep_middle=True)
            while daughter.middle == people[1].middle:
                daughter.middle = initial(rnd)
            people.append(daughter)
        elif kind < 0.65:
            pairs = [pair for pair in SOUND_ALIKE if father not in pair and mother not in pair]
            people += [Person(n, surname, mid()) for n in rnd.choice(pairs)]
        else:
            taken = {father, mother}
            for _ in range(rnd.randrange(1, 4)):
                child = given_name(rnd, taken=taken)
                taken.add(child)
                people.append(Person(child, surname, mid()))
        return people, "family" if rnd.random() < 0.3 else None
    if roll < 0.95:
        other = rnd.choice([s for s in SURNAMES if s != surname])
        return [Person(given_name(rnd), surname, mid()), Person(given_name(rnd), other, mid())], None
    pair = rnd.choice(SOUND_ALIKE) if rnd.random() < 0.5 else (given_name(rnd, False), given_name(rnd, True))
    return [Person(n, surname, mid()) for n in pair], None


def written_parts(rnd, p, rates, kinds):
    """Title, given name (with its middle initial), surname and suffix as one
    record writes them; the variation kinds drawn are added to kinds."""
    given = p.given
    if NICKNAMES.get(given) and rnd.random() < rates["nickname"]:
        given = rnd.choice(NICKNAMES[given])
        kinds.append("nickname")
    surname = p.surname
    if rnd.random() < rates["typo"]:
        if rnd.random() < 0.5:
            given = typo(rnd, given, KNOWN)
            kinds.append("typo_given")
        else:
            surname = typo(rnd, surname, ALL_SURNAMES)
            kinds.append("typo_surname")
    if p.middle and (p.keep_middle or rnd.random() >= rates["no_middle"]):
        given += " " + p.middle + rnd.choice([".", ""])
    elif p.middle:
        kinds.append("no_middle")
    suffix = p.suffix or ("Sr" if p.sr and rnd.random() < 0.5 else "")
    if suffix in ("Jr", "Sr") and rnd.random() < 0.5:
        suffix += "."
    title = ""
    if rnd.random() < rates["title"] and not suffix:
        title = rnd.choice(["Mrs.", "Ms."] if p.given in FEMALE else ["Mr.", "Dr."])
        kinds.append("title")
    return title, given, surname, suffix


def full_name(rnd, p, rates, kinds):
    title, given, surname, suffix = written_parts(rnd, p, rates, kinds)
    roll = rnd.random()
    if roll < rates["last_first"]:
        kinds.append("last_first")
        text = "%s, %s" % (surname, " ".join(w for w in (title, given, suffix) if w))
    elif roll < rates["last_first"] + rates["swapped"]:
        kinds.append("swapped")
        text = " ".join(w for w in (surname, given, suffix) if w)
    else:
        text = " ".join(w for w in (title, given, surname, suffix) if w)
    return render_case(rnd, text, rates["case"])


def group_name(rnd, people, kind, rates):
    """A record for a couple or a whole family: (first, last) columns."""
    surname = people[0].surname
    if kind == "couple":
        a, b = people[0].given, people[1].given
        forms = [a + " and " + b, a + " & " + b]
        if a not in FEMALE and b in FEMALE:
            forms.append("Mr. and Mrs. " + a)
        first = rnd.choice(forms)
    else:
        first, surname = "", rnd.choice(["The %s Family", "%s Family", "%s Household"]) % surname
    return render_case(rnd, first, rates["case"]), render_case(rnd, surname, rates["case"])


def address_parts(a):
    """The components of make_labeled_list.py's Address, as street_address.py
    writes its own."""
    street = a.street[0] if isinstance(a.street, tuple) else a.street
    unit = " ".join(a.unit) if a.unit else ""
    return parts_text([("city", a.place[0]), ("zip", a.zip5), ("number", str(a.number)),
                       ("direction", a.direction or ""), ("street", street), ("type", a.stype), ("unit", unit)])


def write_people(rows, seed, out, columns):
    """columns: "full" (a name column) or "first_last" (First Name, Last Name)."""
    import make_labeled_list as base
    rnd = random.Random(seed)
    addresses = base.make_addresses(rnd, max(1, rows // 2), base.PLACES, halves=False)
    address_rates = dict(base.RATES["crm"], name=0.0, no_middle=0.0)
    writer = csv.writer(out, lineterminator="\n")
    names = ["name"] if columns == "full" else ["First Name", "Last Name"]
    writer.writerow(["record", "address_id", "person_id", "household_id", "variations", "true_address",
                     "true_person"] + names + ["line1", "line2", "city", "state", "zip"])
    record = 0
    for address_id, a in enumerate(addresses):
        people, kind = household(rnd)
        entries = [(str(i), p) for i, p in enumerate(people)]
        if kind:
            entries.append(("", None))
        for person_id, p in entries:
            for _ in range(base.copies(rnd)):
                if record == rows:
                    return
                r = base.render_record(rnd, a, ("", "", ""), address_rates, "crm")
                kinds = []
                if isinstance(p, Organisation):
                    name = p.written(rnd, kinds)
                    written = [name] if columns == "full" else ["", name]
                    surname, person_parts = p.base, p.parts()
                elif p is None:
                    first, last = group_name(rnd, people, kind, RATES)
                    written = [(first + " " + last).strip()] if columns == "full" else [first, last]
                    surname = people[0].surname
                    kinds.append(kind + "_record")
                    person_parts = ""
                else:
                    person_parts = parts_text([("given", p.given), ("middle", p.middle), ("surname", p.surname),
                                               ("suffix", p.suffix or ("Sr" if p.sr else ""))])
                    surname = p.surname
                    if columns == "full":
                        written = [full_name(rnd, p, RATES, kinds)]
                    else:
                        title, given, surname_written, suffix = written_parts(rnd, p, RATES, kinds)
                        given = (title + " " + given).strip()
                        last = surname_written + (" " + suffix if suffix else "")
                        written = [given, last]
                        if rnd.random() < RATES["swapped"]:
                            written = [last, given]
                            kinds.append("swapped")
                        written = [render_case(rnd, w, RATES["case"]) for w in written]
                writer.writerow([record, address_id, "%d:%s" % (address_id, person_id) if person_id else "",
                                 "%d:%s" % (address_id, surname), ";".join(kinds), address_parts(a), person_parts] +
                                written + [r["line1"], r["line2"], r["city"], r["state"], r["zip"]])
                record += 1
