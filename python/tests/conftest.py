"""Shared fixtures: generated mailing lists with hostile rows, and the batch
tool to compare with."""
import csv
import io
import os
import random
import subprocess

import pytest

BATCH_TOOL = os.environ.get("MATCHKEY_BATCH_TOOL", "matchkey")
ADDRESS_FIELDS = ("line1", "line2", "city", "state", "zip")

STREETS = ["Main St", "Main Street", "N 42nd Ave", "Broadway", "Elm St.", "Oak Lane", "Rue de l'Église",
           "Königstraße", "1st Avenue", "MLK Jr Blvd", "St. Mary's Rd", "Route 66", "Calle Ñandú"]
UNITS = ["", "", "", "Apt 4B", "# 12", "Suite 100", "Unit C", "Apt é", "c/o Smith", "Rear", "Apt. 12-A", "Fl 3"]
CITIES = ["Springfield", "New York", "Zürich", "São Paulo", "Montréal", "Portland", "Saint-Étienne", ""]
STATES = ["IL", "NY", "OR", "CA", "", "ny", "ÉÉ"]
FIRST = ["John", "Mary", "José", "Zoë", "Jean-Luc", "Ann", "O'Brien", "Björn", "Łukasz"]
LAST = ["Smith", "Public", "Müller", "García-Lorca", "Nguyễn", "O'Neil", "van der Berg", "Øster"]
TITLES = ["", "", "Mr.", "Mrs", "Dr", "Ms."]
SUFFIXES = ["", "", "Jr.", "Sr", "III", "PhD"]

# Values no ordinary list holds: characters outside code page 437, control
# characters, over-long and empty fields, CSV's own quote and separator.
HOSTILE = ["", " ", "\t", "東京都千代田区1-1", "🏠 12 Elm St", "12 Elm St €", "Ωmega ≈ 5", "\x00", "\x01\x02",
           "x" * 300, "123456789 " * 12, "a,b", 'say "hi"', "ÿÿÿ", "½ Main St", "\u200b12 Elm", "\ufeff1 Elm",
           "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ", "PO Box 123", "P.O. BOX 9", "RR 2 Box 7"]
HOSTILE_ZIPS = ["", "1", "123456789", "12 34", "ABCDE", "１２３４５", "00501", "-1234", "9"]


def _address(rnd, multiline):
    if rnd.random() < 0.08:
        pick = lambda: rnd.choice(HOSTILE + (["1 Elm\nrear", "line\r\nend", "cr\ronly"] if multiline else []))
        return [pick(), pick(), pick()[:40], pick()[:4], rnd.choice(HOSTILE_ZIPS)]
    number = str(rnd.choice([rnd.randint(1, 99), rnd.randint(100, 9999), rnd.randint(10000, 99999)]))
    line1 = f"{number} {rnd.choice(STREETS)}"
    if rnd.random() < 0.05:
        line1 = rnd.choice(["PO Box ", "P.O. Box ", "RR 1 Box "]) + number
    zip_code = f"{rnd.randint(0, 99999):05d}" if rnd.random() < 0.95 else rnd.choice(HOSTILE_ZIPS)
    return [line1, rnd.choice(UNITS), rnd.choice(CITIES), rnd.choice(STATES), zip_code]


def _variant(rnd, record):
    """An earlier record as it might come again: other case, punctuation."""
    out = list(record)
    out[0] = rnd.choice([str.upper, str.lower, lambda s: s.replace(".", ""), lambda s: s + "."])(out[0])
    return out


def address_records(count, seed=1, multiline=True):
    """count generated address records (lists of five str), about one in six
    a repeat of an earlier one, some hostile."""
    rnd = random.Random(seed)
    records = []
    for _ in range(count):
        if records and rnd.random() < 0.16:
            records.append(_variant(rnd, rnd.choice(records)))
        else:
            records.append(_address(rnd, multiline))
    return records


def names(count, seed=2):
    rnd = random.Random(seed)
    out = []
    for _ in range(count):
        if rnd.random() < 0.08:
            out.append(rnd.choice(HOSTILE))
        else:
            parts = [rnd.choice(TITLES), rnd.choice(FIRST), rnd.choice("ABCDEFGHJ") + "." if rnd.random() < 0.3 else "",
                     rnd.choice(LAST), rnd.choice(SUFFIXES)]
            out.append(" ".join(p for p in parts if p))
    return out


# Places for matching: cities with their zips, two zips of one city, and a
# street that runs through several of them.
PLACES = [("Springfield", "IL", "62701"), ("Springfield", "IL", "62704"), ("Chicago", "IL", "60601"),
          ("Oak Park", "IL", "60302"), ("Boston", "MA", "02112"), ("Saint Louis", "MO", "63101")]
MATCH_STREETS = [("Main", ["Street", "St", "ST.", "Str"]), ("Oak", ["Avenue", "Ave", "Av"]),
                 ("North Elm", ["Drive", "Dr", "Dr."]), ("Lake Shore", ["Boulevard", "Blvd"])]
MATCH_UNITS = ["", "", "", "Apt 4B", "#4B", "Suite 200", "Ste 200", "Apt 12", "Apt 21"]


def match_records(count, seed=7):
    """count generated records (line1, line2, city, state, zip, name) for
    matching: few streets and houses in few places, so that one street
    address lies in several zips, and repeats of earlier records written
    otherwise, without their zip, their city or both, so that records without
    a zip join a zip group, or cannot. Some rows are hostile."""
    rnd = random.Random(seed)
    people = names(200, seed=seed)
    records = []
    for _ in range(count):
        if records and rnd.random() < 0.35:
            out = list(rnd.choice(records))
            change = rnd.random()
            if change < 0.3:
                out[4] = ""
            elif change < 0.45:
                out[2] = out[4] = ""
            elif change < 0.55:
                out[2] = ""
            elif change < 0.65:
                out[4] = out[4] + "-1234" if out[4] else ""
            elif change < 0.72:
                out[4] = out[4].lstrip("0")
            out[0] = rnd.choice([str.upper, str.lower, lambda t: t.replace(".", ""), lambda t: t])(out[0])
            if rnd.random() < 0.2:
                out[5] = rnd.choice(people)
            records.append(out)
        elif rnd.random() < 0.05:
            pick = lambda: rnd.choice(HOSTILE)
            records.append([pick(), pick(), pick()[:40], pick()[:4], rnd.choice(HOSTILE_ZIPS), pick()])
        else:
            street, types = rnd.choice(MATCH_STREETS)
            city, state, zip_code = rnd.choice(PLACES)
            line1 = f"{rnd.randint(1, 40)} {street} {rnd.choice(types)}"
            records.append([line1, rnd.choice(MATCH_UNITS), city, state, zip_code, rnd.choice(people)])
    return records


def csv_text(header, rows):
    # Lines end in CRLF so that the writer quotes a field holding a lone CR,
    # which would otherwise end its record.
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\r\n")
    writer.writerow(header)
    writer.writerows(rows)
    return out.getvalue()


def write_csv(path, header, rows):
    """Writes UTF-8; text from undecodable bytes (surrogateescape) as those bytes."""
    with open(path, "w", encoding="utf-8", errors="surrogateescape", newline="") as f:
        f.write(csv_text(header, rows))


def run_batch_tool(*args):
    """The batch tool's output rows (after the header) and its header."""
    result = subprocess.run([BATCH_TOOL, *map(str, args)], capture_output=True, timeout=300)
    assert result.returncode == 0, result.stderr.decode("utf-8", "replace")
    rows = list(csv.reader(io.StringIO(result.stdout.decode("utf-8", "surrogateescape"), newline="")))
    return rows[0], rows[1:]


@pytest.fixture(scope="session")
def address_list(tmp_path_factory):
    """20,000 generated records and more, their CSV file and the batch tool's
    address keys of it."""
    records = address_records(20000) + [[h, "", "", "", ""] for h in HOSTILE] + [
        ["1 Elm\udcff St", "Apt \udce9", "", "", "1"],  # bytes that are not UTF-8
        ["12 🏠\udcff St", "Apt é\udce9", "東京\udc81", "", "1"],  # the same beside characters of 2 and 4 bytes
        ["12 Oak", "", "", "", ""], ["", "", "", "", ""]]
    path = tmp_path_factory.mktemp("lists") / "addresses.csv"
    write_csv(path, ADDRESS_FIELDS, records)
    return records, path


@pytest.fixture(scope="session")
def match_list(tmp_path_factory):
    """Records for matching (see match_records) and their CSV file."""
    records = match_records(6000)
    path = tmp_path_factory.mktemp("lists") / "matching.csv"
    write_csv(path, MATCH_FIELDS, records)
    return records, path


MATCH_FIELDS = ADDRESS_FIELDS + ("name",)


@pytest.fixture(scope="session")
def name_list(tmp_path_factory):
    records = names(20000) + HOSTILE + ["Mr. John Q. Public Jr.", "x" * 400, "\udcff\udcfe"]
    path = tmp_path_factory.mktemp("lists") / "names.csv"
    write_csv(path, ["name"], [[n] for n in records])
    return records, path
