"""matchkey.pandas against the batch tool, and its errors."""
import warnings

import numpy as np
import pandas as pd
import pytest

import matchkey
import matchkey.pandas as mkpd
from conftest import ADDRESS_FIELDS, run_batch_tool

KEY_COLUMNS = ["key", "zip_part", "street_part", "house_number", "apt_sum"]


def _frame(records, columns=ADDRESS_FIELDS):
    return pd.DataFrame(records, columns=list(columns), dtype=object)


def _as_text(df):
    return [[str(v) for v in row] for row in df.itertuples(index=False)]


def test_address_columns_equal_the_batch_tools(address_list):
    records, path = address_list
    header, rows = run_batch_tool("address", path)
    keyed = mkpd.add_address_keys(_frame(records), jobs=4)
    assert list(keyed.columns) == header
    assert keyed["house_number"].dtype == np.int64 and keyed["apt_sum"].dtype == np.int64
    assert _as_text(keyed[KEY_COLUMNS]) == [row[5:] for row in rows]


@pytest.mark.parametrize("only_dupes", [False, True])
def test_dupes_equal_the_batch_tools(address_list, only_dupes):
    records, path = address_list
    _, rows = run_batch_tool("dupes", "address", *(["--only-dupes"] if only_dupes else []), path)
    found = mkpd.find_dupes(_frame(records), only_dupes=only_dupes)
    assert _as_text(found[KEY_COLUMNS + ["group", "group_size"]]) == [row[5:] for row in rows]
    assert max(int(row[-1]) for row in rows) > 2  # the list holds real groups


def test_name_dupes_equal_the_batch_tools(name_list):
    names, path = name_list
    _, rows = run_batch_tool("dupes", "name", path)
    found = mkpd.find_dupes(pd.DataFrame({"name": names}), "name")
    assert _as_text(found[["key", "group", "group_size"]]) == [row[1:] for row in rows]


def test_kind_is_the_old_name_of_rule(address_list):
    # kind="address" is the address rule now, as `matchkey dupes address` is
    records, _ = address_list
    df = _frame(records[:5000])
    with pytest.warns(DeprecationWarning, match="rule='street' groups by the address key alone"):
        old = mkpd.find_dupes(df, kind="address", only_dupes=True)
    pd.testing.assert_frame_equal(old, mkpd.find_dupes(df, "address", only_dupes=True))
    street = mkpd.find_dupes(df, "street", only_dupes=True)
    assert len(street) > len(old)  # the key alone groups whole streets
    people = pd.DataFrame({"name": ["Ann Lee", "ann lee"]})
    with pytest.warns(DeprecationWarning):
        pd.testing.assert_frame_equal(mkpd.find_dupes(people, kind="name"), mkpd.find_dupes(people, "name"))
    with pytest.raises(ValueError, match="kind is the old name of rule"):
        mkpd.find_dupes(people, "person", kind="name")


def test_columns_by_other_names_and_case():
    df = pd.DataFrame({"id": [7, 8], "Street": ["1 Elm", "1 ELM"], "POSTCODE": ["99999", "99999"]})
    found = mkpd.find_dupes(df, line1="street", zip="postcode")
    assert list(found.columns) == ["id", "Street", "POSTCODE"] + KEY_COLUMNS + ["group", "group_size"]
    assert found["group"].tolist() == [1, 1] and found["group_size"].tolist() == [2, 2]
    assert mkpd.add_name_keys(pd.DataFrame({"NAME": ["Ann"]}))["key"].str.len().tolist() == [22]


@pytest.mark.parametrize("header, given", [
    (["Full Name", "Address 1", "Address 2", "City", "State", "Zip Code"], {}),
    (["id", "Street Address", "Address Line 2", "Town", "ST", "POSTAL_CODE"], {}),
    (["LINE1", "line1", "zip"], {}),  # the exact name wins
    (["Zip", "line1", "ZIP"], {"zip": "ZIP"}),  # a name given exactly wins
])
def test_columns_found_as_the_batch_tool_finds_them(tmp_path, header, given):
    # Every column its own values, so that keying another column shows.
    records = [[f"{10 * c + r} {'Oak' if r % 2 else 'Elm'} St" if c % 2 else f"{c}{r}{r}{r}1" for c in range(len(header))]
               for r in range(4)]
    path = tmp_path / "export.csv"
    pd.DataFrame(records, columns=header).to_csv(path, index=False)
    _, rows = run_batch_tool("address", *[a for f, name in given.items() for a in (f"--{f}", name)], path)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the fields without a column
        keyed = mkpd.add_address_keys(pd.DataFrame(records, columns=header, dtype=object), **given)
    assert _as_text(keyed[KEY_COLUMNS]) == [row[len(header):] for row in rows]


def test_a_field_without_a_column_is_keyed_as_empty_with_a_warning():
    df = pd.DataFrame({"Address": ["1 Elm St"], "Town": ["Salem"]})
    with pytest.warns(UserWarning, match="no column for zip: it is keyed as empty"):
        keyed = mkpd.add_address_keys(df)
    assert keyed["key"].tolist() == [matchkey.address_key("1 Elm St", city="Salem").hex]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        mkpd.add_address_keys(df, line2=None, state=None, zip=None)  # none, as said: no warning


def test_a_column_that_looks_like_line2_is_said_as_the_batch_tool_says_it():
    df = pd.DataFrame({"Billing Address1": ["1 Elm St", "1 Elm St"], "Billing Addr 2": ["Apt 1", "Apt 2"],
                       "Billing Zip": ["01970", "01970"]})
    with pytest.warns(UserWarning, match="line2 is not keyed from 'Billing Addr 2', which looks like the second line "
                                         "of 'Billing Address1': give line2='Billing Addr 2'"):
        found = mkpd.find_dupes(df)
    assert found["group"].tolist() == [1, 1]  # as said: the two units are one address
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        assert mkpd.find_dupes(df, line2="Billing Addr 2")["group"].tolist() == [1, 2]
    assert not [w for w in said if "second line" in str(w.message)]


def test_the_index_and_the_input_are_kept():
    # Labels that repeat must not be matched up with each other.
    df = pd.DataFrame({"line1": ["1 Elm", "2 Oak", "1 Elm", "3 Ash"], "zip": ["1", "2", "1", "3"]},
                      index=["c", "a", "b", "c"])
    before = df.copy()
    found = mkpd.find_dupes(df, only_dupes=True)
    assert found.index.tolist() == ["c", "b"]
    assert found["line1"].tolist() == ["1 Elm", "1 Elm"]
    keyed = mkpd.add_address_keys(df)
    assert keyed["key"].tolist() == [mkpd.add_address_keys(df.iloc[[i]])["key"].iloc[0] for i in range(4)]
    pd.testing.assert_frame_equal(df, before)


def test_missing_values_and_text_columns():
    df = pd.DataFrame({"line1": pd.array(["1 Elm", None, "2 Oak", None], dtype="string"),
                       "city": pd.Series([pd.NA, None, np.nan, "Salem"], dtype=object),
                       "zip": [np.nan, "", pd.NA, None]})
    keyed = mkpd.add_address_keys(df)
    empty = mkpd.add_address_keys(pd.DataFrame({"line1": ["1 Elm", "", "2 Oak", ""], "city": ["", "", "", "Salem"],
                                                "zip": ["", "", "", ""]}))
    assert keyed["key"].tolist() == empty["key"].tolist()
    assert mkpd.add_name_keys(pd.DataFrame({"name": [pd.NA, "Ann"]}))["key"].tolist() == \
        mkpd.add_name_keys(pd.DataFrame({"name": ["", "Ann"]}))["key"].tolist()


def test_series_are_paired_by_position_only_with_one_index():
    line1 = pd.Series(["1 Elm", "2 Oak"], index=[10, 11])
    by_position = matchkey.address_keys(["1 Elm", "2 Oak"], zip=["11111", "22222"]).hex
    with pytest.raises(ValueError, match="columns line1 and zip have different indexes"):
        matchkey.address_keys(line1, zip=pd.Series(["22222", "11111"], index=[11, 10]))
    with pytest.raises(ValueError, match="columns line1 and city have different indexes"):
        matchkey.address_keys(line1, city=pd.Series(["x", "y"]))
    assert matchkey.address_keys(line1, zip=pd.Series(["22222", "11111"], index=[11, 10]).reindex(line1.index)).hex \
        == by_position
    assert matchkey.address_keys(line1, zip=["11111", "22222"]).hex == by_position


@pytest.mark.parametrize("rule, columns, added", [
    ("address", ["line1", "zip"], KEY_COLUMNS),
    ("household", ["line1", "zip", "name"], KEY_COLUMNS + ["name_key"]),
    ("name", ["name"], ["key"])])
def test_a_frame_without_rows_gets_the_columns(rule, columns, added):
    found = mkpd.find_dupes(pd.DataFrame({c: pd.Series(dtype=object) for c in columns}), rule)
    assert len(found) == 0
    assert list(found.columns) == columns + added + ["group", "group_size"]
    assert found["group"].dtype == np.int64


ERRORS = [
    ("missing line1", lambda: mkpd.add_address_keys(pd.DataFrame({"road": ["1"], "zip": ["1"]})),
     KeyError, "no column 'line1'.*road, zip.*line1="),
    ("a given name missing", lambda: mkpd.add_address_keys(pd.DataFrame({"line1": ["1"]}), zip="Zip Code"), KeyError,
     "no column 'Zip Code'"),
    ("two columns for one field", lambda: mkpd.add_address_keys(pd.DataFrame({"Line1": ["1"], "LINE_1": ["2"]})),
     KeyError, "two columns that could be line1: 'Line1' and 'LINE_1'"),
    ("missing name", lambda: mkpd.add_name_keys(pd.DataFrame({"nom": ["x"]}), name="Name"), KeyError, "'Name'"),
    ("zip read as a number", lambda: mkpd.add_address_keys(pd.DataFrame({"line1": ["1 Elm"] * 3,
                                                                        "zip": ["1", "2", 3]})),
     TypeError, "column zip, row 2.*int"),
    ("numbers column", lambda: mkpd.add_address_keys(pd.DataFrame({"line1": ["1", "2"], "zip": [501, 12345]})),
     TypeError, "column zip, row 0"),
    ("key column taken", lambda: mkpd.add_name_keys(pd.DataFrame({"name": ["x"], "key": [1]})), ValueError,
     "already has the column key"),
    ("unknown rule", lambda: mkpd.find_dupes(pd.DataFrame({"name": ["x"]}), "phone"), ValueError,
     "rule must be one of address, person, household, street, name"),
    # taken names, case aside, refused before any row is keyed (the numbers would be refused there)
    ("key column in other case", lambda: mkpd.add_address_keys(pd.DataFrame({"line1": [1], "zip": [1], "KEY": [1]})),
     ValueError, "already has the column KEY"),
    ("group column", lambda: mkpd.find_dupes(pd.DataFrame({"line1": [1], "zip": [1], "group": [1]})), ValueError,
     "already has the column group, .*: rename or drop it"),
    ("group columns in other case",
     lambda: mkpd.find_dupes(pd.DataFrame({"name": [1], "Group_Size": [2], "Group": [1]}), "name"),
     ValueError, "already has the columns Group_Size, Group, .*: rename or drop them"),
    ("a Series for the frame", lambda: mkpd.find_dupes(pd.Series(["1 Elm"])), TypeError,
     "df must be a pandas DataFrame, not Series"),
    ("a dict for the frame", lambda: mkpd.add_address_keys({"line1": ["1 Elm"]}), TypeError,
     "df must be a pandas DataFrame, not dict"),
]


@pytest.mark.parametrize("call, error, words", [e[1:] for e in ERRORS], ids=[e[0] for e in ERRORS])
def test_errors(call, error, words):
    with pytest.raises(error, match=words):
        call()


@pytest.mark.parametrize("call", [mkpd.find_dupes, mkpd.add_address_keys, lambda df: mkpd.add_name_keys(df, "line1")],
                         ids=["find_dupes", "add_address_keys", "add_name_keys"])
def test_a_refused_value_names_its_index_label_too(call):
    df = pd.DataFrame({"line1": ["1 Elm", "2 Oak", 3, "4 Ash"], "zip": ["1", "2", "3", "4"]})
    filtered = df[df.index != 0]  # row 1 of it is the row labelled 2
    with pytest.raises(TypeError, match="column line1, row 1: ") as refused:
        call(filtered)
    assert refused.value.__notes__ == ["row 1 is the frame's row with the index label 2"]
    with pytest.raises(TypeError, match="column line1, row 2: ") as refused:
        call(df)
    assert not hasattr(refused.value, "__notes__")  # the positions are the labels
