"""The labeled lists score.py scores: generated shapes, the FEBRL lists read
where they are kept, and a list of one's own; each made ready for the batch
tool (a name column where the list has first and last name columns only)."""
import csv
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The FEBRL lists are kept outside the repository, beside it.
FEBRL_DIR = os.path.normpath(os.path.join(HERE, "..", "..", "..", "shared", "data", "labeled", "febrl"))
FEBRL_LISTS = ["febrl1", "febrl2", "febrl3", "febrl4"]
LABELS = ["address_id", "household_id", "person_id"]


class LabeledList:
    """A list to score: its name, the file, and for each label of
    make_labeled_list.py (address_id, household_id, person_id) the column
    that holds it in this list."""

    def __init__(self, name, path, labels):
        self.name, self.path, self.labels = name, path, labels


def generated(work, shape, rows, seed):
    path = os.path.join(work, shape + ".csv")
    with open(path, "wb") as out:
        subprocess.run([sys.executable, os.path.join(HERE, "make_labeled_list.py"), "--rows", str(rows), "--seed",
                        str(seed), "--shape", shape], check=True, stdout=out)
    return LabeledList(shape, path, {label: label for label in LABELS})


def febrl(folder, names):
    """The FEBRL lists found in folder, and a note for those that are not.
    true_id is the person; in FEBRL no two people share an address and
    nobody has two, so it labels the address and the household too."""
    found, missing = [], []
    for name in names:
        path = os.path.join(folder, name + ".csv")
        if os.path.isfile(path):
            found.append(LabeledList(name, path, {label: "true_id" for label in LABELS}))
        else:
            missing.append(name)
    note = None
    if missing:
        note = "FEBRL %s not found in %s (--febrl-dir names the folder): left out" % (", ".join(missing), folder)
    return found, note


def own(path, label):
    """A list of one's own: labelled by the column label, or by columns named
    like make_labeled_list.py's."""
    return LabeledList(os.path.basename(path), path, {name: label or name for name in LABELS})


def _key(header):
    return re.sub(r"[^a-z]", "", header.lower())


FIRST = {"firstname", "first", "givenname", "given", "forename"}
LAST = {"lastname", "last", "surname", "familyname"}
FULL = {"name", "fullname", "contactname", "customername", "personname", "addressee"}


def name_columns(header):
    """(first, last) column names where the list has those and no full-name
    column; else None."""
    keys = {_key(h): h for h in header}
    if any(k in FULL for k in keys):
        return None
    first = next((keys[k] for k in keys if k in FIRST), None)
    last = next((keys[k] for k in keys if k in LAST), None)
    return (first, last) if first and last else None


def ready(lst, work, tool_takes_first_last):
    """(path, options) to give `matchkey dupes` for lst, and whether it has a
    name at all. A list with first and last name columns only gets them named
    with --first and --last where the tool takes those; else a copy in work
    with a column name, "first last", is what is keyed."""
    with open(lst.path, newline="", encoding="utf-8") as f:
        header = next(csv.reader(f))
    if name_columns(header) is None:
        has_name = any(_key(h) in FULL for h in header)
        return lst.path, [], has_name
    first, last = name_columns(header)
    if tool_takes_first_last:
        return lst.path, ["--first", first, "--last", last], True
    path = os.path.join(work, "named-" + os.path.basename(lst.path))
    with open(lst.path, newline="", encoding="utf-8") as f, open(path, "w", newline="", encoding="utf-8") as out:
        reader = csv.DictReader(f)
        writer = csv.writer(out, lineterminator="\n")
        writer.writerow(reader.fieldnames + ["name"])
        for row in reader:
            name = " ".join(w for w in (row[first].strip(), row[last].strip()) if w)
            writer.writerow([row[h] for h in reader.fieldnames] + [name])
    return path, [], True
