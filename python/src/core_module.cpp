// matchkey._core: the record-keying layer for Python. The package around it
// (matchkey/__init__.py) gives these functions their public names and result
// types; this module only turns Python text into UTF-8, keys it and turns the
// results back into Python objects.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "column_keying.h"
#include "common/program_services.h"
#include "kept_records.h"
#include "key_stop.h"
#include "keying/column_names.h"
#include "keying/record_keys.h"
#include "keying/review_decisions.h"
#include "match_columns.h"
#include "result_rows.h"
#include "row_groups.h"
#include "scored_values.h"
#include "text_arguments.h"
#include "uint64_buffer.h"

using namespace matchkey;

namespace py = pybind11;

namespace {

// ---- Arguments ------------------------------------------------------------------

constexpr std::array<const char*, 5> AddressFieldNames = {"line1", "line2", "city", "state", "zip"};
// The columns a record is matched from (MatchFieldCount of them), by their own names.
constexpr std::array<const char*, MatchFieldCount> MatchFieldNames = {"line1", "line2", "city",   "state", "zip",
                                                                      "name",  "first", "middle", "last",  "suffix"};
constexpr std::size_t NameField = 5;  // where the name's columns begin among them

unsigned Jobs_Of(long jobs) {
    if (jobs > 0) return static_cast<unsigned>(jobs);
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

// The names of N columns in error messages: those given, else the fields'
// own names from MatchFieldNames[first] on.
template <std::size_t N>
std::array<std::string, N> Column_Names(const py::tuple& names, std::size_t first = 0) {
    static_assert(N <= MatchFieldCount);
    std::array<std::string, N> out;
    for (std::size_t i = 0; i < N; ++i) {
        out[i] = i < names.size() ? py::str(names[i]).cast<std::string>() : MatchFieldNames[first + i];
    }
    return out;
}

// ---- One record -------------------------------------------------------------------

py::tuple Address_Key(py::handle line1, py::handle line2, py::handle city, py::handle state, py::handle zip) {
    const std::array<py::handle, 5> values = {line1, line2, city, state, zip};
    std::array<std::string_view, 5> texts;
    TextStore store;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!Text_Of(values[i].ptr(), texts[i], store, AddressFieldNames[i], -1)) throw py::error_already_set();
    }
    AddressKeyResult result;
    KeyFailure failure;
    Catch_Failure(failure, [&] { Key_Address({texts[0], texts[1], texts[2], texts[3], texts[4]}, result); });
    if (failure) Raise_Failure(failure);
    AddressRow row;
    row.Set(result);
    return Row_Tuple(row);
}

py::tuple Name_Key(py::handle name) {
    std::string_view text;
    TextStore store;
    if (!Text_Of(name.ptr(), text, store, "name", -1)) throw py::error_already_set();
    NameKeyResult result;
    KeyFailure failure;
    Catch_Failure(failure, [&] { Key_Name(text, result); });
    if (failure) Raise_Failure(failure);
    NameRow row;
    row.Set(result);
    return Row_Tuple(row);
}

// ---- Whole columns -------------------------------------------------------------------

using AddressColumns = ResultColumns<AddressRow>;
using NameColumns = ResultColumns<NameRow>;

// The items of every column; the first column given (not None) sets the
// number of rows, column first when no column is given.
template <std::size_t N>
std::array<PyObject* const*, N> All_Column_Items(const std::array<py::handle, N>& columns,
                                                 const std::array<std::string, N>& names, TextStore& store,
                                                 std::size_t& rows, std::size_t first_column = 0) {
    for (std::size_t c = 0; c < N; ++c) {
        if (!columns[c].is_none()) {
            first_column = c;
            break;
        }
    }
    PyObject* first = columns[first_column].ptr();
    if (!PyList_Check(first) && !PyTuple_Check(first)) {
        PyErr_Format(PyExc_TypeError, "column %s: a list or tuple is needed, not %.200s", names[first_column].c_str(),
                     Py_TYPE(first)->tp_name);
        throw py::error_already_set();
    }
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(first);
    std::array<PyObject* const*, N> items{};
    for (std::size_t c = 0; c < N; ++c) {
        if (!Column_Items(columns[c].ptr(), count, names[c].c_str(), items[c], store)) throw py::error_already_set();
    }
    rows = static_cast<std::size_t>(count);
    return items;
}

AddressColumns Address_Keys(py::handle line1, py::handle line2, py::handle city, py::handle state, py::handle zip,
                            const py::tuple& names, long jobs) {
    const auto column_names = Column_Names<5>(names);
    TextStore store;
    std::size_t rows = 0;
    const auto items = All_Column_Items<5>({line1, line2, city, state, zip}, column_names, store, rows);
    AddressColumns columns(rows);
    AddressRow* out = columns.Rows();
    Key_Columns(items, rows, column_names, Jobs_Of(jobs),
                [out](const std::array<std::string_view, 5>& t, std::size_t row) {
                    thread_local AddressKeyResult result;
                    Key_Address({t[0], t[1], t[2], t[3], t[4]}, result);
                    out[row].Set(result);
                });
    return columns;
}

// Name keys of a full-name column, or of the columns of a name's parts
// (first, middle, last, suffix; where first or last is given).
NameColumns Name_Keys(py::handle name, py::handle first, py::handle middle, py::handle last, py::handle suffix,
                      const py::tuple& names, long jobs) {
    const auto column_names = Column_Names<5>(names, NameField);
    const bool parts = !first.is_none() || !last.is_none();
    TextStore store;
    std::size_t rows = 0;
    const auto items = All_Column_Items<5>({name, first, middle, last, suffix}, column_names, store, rows);
    NameColumns columns(rows);
    NameRow* out = columns.Rows();
    Key_Columns(items, rows, column_names, Jobs_Of(jobs),
                [out, parts](const std::array<std::string_view, 5>& t, std::size_t row) {
                    std::string joined;  // not thread_local: see Match_Row
                    NameKeyResult result;
                    Key_Name(Name_Key_Text({t[0], t[1], t[2], t[3], t[4], parts}, joined), result);
                    out[row].Set(result);
                });
    return columns;
}

// ---- Columns by name ---------------------------------------------------------------

// The column of a part among names, found as the batch tool finds it:
// (how, column, other), how one of "none", "exact", "folded", "alias",
// "ambiguous"; column and other -1 where there is none.
py::tuple Find_Column_Named(const std::vector<std::string>& names, const std::string& part,
                            const std::optional<std::string>& given) {
    const std::optional<RecordPart> record_part = Part_Named(part);
    if (!record_part) throw py::value_error("no part named " + part);
    const ColumnFound found = Find_Column(names, *record_part, given);
    static constexpr const char* Hows[] = {"none", "exact", "folded", "alias", "ambiguous"};
    return py::make_tuple(Hows[static_cast<std::size_t>(found.Found)], found.Column, found.Other);
}

py::dict Field_Capacities() {
    py::dict capacities;
    capacities["line1"] = Line1Capacity;
    capacities["line2"] = Line2Capacity;
    capacities["city"] = CityCapacity;
    capacities["state"] = StateCapacity;
    capacities["zip"] = ZipCapacity;
    capacities["name"] = NameCapacity;
    return capacities;
}

py::dict Column_Aliases() {
    py::dict aliases;
    for (RecordPart part : RecordParts) {
        py::list names;
        for (std::string_view alias : Part_Aliases(part)) names.append(py::str(alias.data(), alias.size()));
        aliases[py::str(std::string(Part_Name(part)))] = py::tuple(names);
    }
    return aliases;
}

// The name is read from its parts' columns where first or last is given.
MatchColumns Match_Values(const std::string& rule_name, py::handle line1, py::handle line2, py::handle city,
                          py::handle state, py::handle zip, py::handle name, py::handle first, py::handle middle,
                          py::handle last, py::handle suffix, const py::tuple& names, long jobs, bool explain) {
    const std::optional<MatchRule> rule = Match_Rule_Named(rule_name);
    if (!rule) throw py::value_error("no match rule " + rule_name);
    const auto column_names = Column_Names<MatchFieldCount>(names);
    const bool parts = Rule_Needs_Name(*rule) && (!first.is_none() || !last.is_none());
    TextStore store;
    std::size_t rows = 0;
    const auto items =
        All_Column_Items<MatchFieldCount>({line1, line2, city, state, zip, name, first, middle, last, suffix},
                                          column_names, store, rows, Rule_Needs_Address(*rule) ? 0 : NameField);
    MatchColumns columns(*rule, rows, explain, parts);
    Key_Columns(items, rows, column_names, Jobs_Of(jobs),
                [&columns](const std::array<std::string_view, MatchFieldCount>& t, std::size_t row) {
                    Match_Row(t, row, columns);
                });
    return columns;
}

// The columns --explain adds under a rule, as the batch tool names them.
py::tuple Explain_Column_Names(const std::string& rule_name) {
    const std::optional<MatchRule> rule = Match_Rule_Named(rule_name);
    if (!rule) throw py::value_error("no match rule " + rule_name);
    const auto columns = Explain_Columns(*rule);
    py::tuple names(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) names[i] = py::str(columns[i].data(), columns[i].size());
    return names;
}

// values: MatchValueWords uint64 a row (MatchValue's words); ids: one a row,
// or None for the row numbers; groups: two uint64 a row (RowGroup), filled
// in. With number (and no ids), groups are numbered from 1 by first row.
void Group_Values(py::handle values, py::handle ids, py::handle groups, bool number, long jobs) {
    Uint64Buffer value_words, id_words, group_words;
    if (!value_words.Open(values.ptr(), false, "values") || !group_words.Open(groups.ptr(), true, "groups") ||
        (!ids.is_none() && !id_words.Open(ids.ptr(), false, "ids"))) {
        throw py::error_already_set();
    }
    const std::size_t rows = value_words.Items().size() / MatchValueWords;
    if (value_words.Items().size() != MatchValueWords * rows || group_words.Items().size() != 2 * rows ||
        (!ids.is_none() && id_words.Items().size() != rows)) {
        throw py::value_error("values, ids and groups must hold " + std::to_string(MatchValueWords) +
                              ", 1 and 2 words a row");
    }
    if (number && !ids.is_none()) throw py::value_error("groups are numbered by row numbers, not by ids");
    const std::span<const MatchValue> value_rows(reinterpret_cast<const MatchValue*>(value_words.Items().data()), rows);
    const std::span<RowGroup> group_rows(reinterpret_cast<RowGroup*>(group_words.Items().data()), rows);
    static_assert(sizeof(RowGroup) == 2 * sizeof(std::uint64_t));
    std::uint64_t repeated = 0;
    bool repeats = false;
    {
        py::gil_scoped_release unlocked;
        repeats = Repeated_Id(id_words.Items(), repeated);
    }
    if (repeats) throw py::value_error("ids must all be different; " + std::to_string(repeated) + " is there twice");
    Find_Row_Groups(value_rows, id_words.Items(), group_rows, Jobs_Of(jobs));
    if (number) {
        py::gil_scoped_release unlocked;
        Number_Groups(group_rows);
    }
}

// For purge's prefer: of a column's values (str or None), how many are
// dates (Date_Value) and the first that is neither empty nor a date (None
// for none).
py::tuple Count_Dates(const py::list& values, bool day_first) {
    const DateOrder order = day_first ? DateOrder::DayFirst : DateOrder::MonthFirst;
    std::uint64_t dates = 0;
    py::object other = py::none();
    for (py::handle value : values) {
        if (value.is_none()) continue;
        const std::string text = py::cast<std::string>(value);
        if (text.empty()) continue;
        if (Date_Value(text, order)) {
            ++dates;
        } else if (other.is_none()) {
            other = py::reinterpret_borrow<py::object>(value);
        }
    }
    return py::make_tuple(dates, other);
}

// values: MatchValueWords uint64 a row; into: one uint64 a row, filled with
// the part (from 0 to parts-1) of each row's block, so that rows split by it
// keep every row of a block in one part, as find_groups needs.
void Block_Parts(py::handle values, std::uint64_t parts, py::handle into) {
    Uint64Buffer value_words, part_words;
    if (!value_words.Open(values.ptr(), false, "values") || !part_words.Open(into.ptr(), true, "into")) {
        throw py::error_already_set();
    }
    const std::size_t rows = value_words.Items().size() / MatchValueWords;
    if (value_words.Items().size() != MatchValueWords * rows || part_words.Items().size() != rows || parts == 0) {
        throw py::value_error("values and into must hold " + std::to_string(MatchValueWords) +
                              " and 1 words a row, parts above 0");
    }
    const auto* value_rows = reinterpret_cast<const MatchValue*>(value_words.Items().data());
    const std::span<std::uint64_t> part_of = part_words.Items();
    py::gil_scoped_release unlocked;
    for (std::size_t row = 0; row < rows; ++row) part_of[row] = Block_Hash(value_rows[row]) % parts;
}

// groups: each row's group, one uint64 a row, the rows in input order;
// chosen: one a row (non-zero: ranked first) or None; columns: the rows'
// fields, for the rule (prefer: the index of the one ranked by, or -1) and
// the fill. ranked: filled with the rows by group and rank, on jobs
// threads. With fill, returns (kept row, field, source row) of every field
// filled.
std::vector<std::array<std::uint64_t, 3>> Keep_Records(py::handle groups, py::handle chosen, const py::list& columns,
                                                       const py::list& names, const std::string& keep, long prefer,
                                                       bool descending, bool fill, py::handle ranked, long jobs,
                                                       bool prefer_dates, bool day_first) {
    const std::optional<KeepRule> rule = Keep_Rule_Named(keep);
    if (!rule) throw py::value_error("keep must be first, last or complete, not " + keep);
    if (prefer >= static_cast<long>(columns.size()) || names.size() != columns.size()) {
        throw py::value_error("prefer must be the index of a column, and every column named");
    }
    Uint64Buffer group_words, chosen_words, ranked_words;
    if (!group_words.Open(groups.ptr(), false, "groups") || !ranked_words.Open(ranked.ptr(), true, "ranked") ||
        (!chosen.is_none() && !chosen_words.Open(chosen.ptr(), false, "chosen"))) {
        throw py::error_already_set();
    }
    const std::size_t rows = group_words.Items().size();
    if (ranked_words.Items().size() != rows || (!chosen.is_none() && chosen_words.Items().size() != rows)) {
        throw py::value_error("groups, chosen and ranked must hold one word a row");
    }
    const KeepOrder order{*rule, static_cast<int>(prefer < 0 ? -1 : prefer), descending, prefer_dates,
                          day_first ? DateOrder::DayFirst : DateOrder::MonthFirst};
    const RowTexts fields(columns, names, rows);
    Rank_Rows(group_words.Items(), chosen_words.Items(), fields, order, ranked_words.Items(), Jobs_Of(jobs));
    if (!fill) return {};
    return Fill_Sources(group_words.Items(), ranked_words.Items(), fields);
}

// A review's decisions (the text of their file, named path) applied to the
// rows of groups of two or more, in input order: groups, one uint64 a row;
// columns, their fields, which the decisions' prints are of. Only the
// decisions about groups whose number leaves remainder `part` divided by
// `parts` apply (a Dask partition's share). verdicts: filled with 0 for a
// row ranked by the rule, 1 for one chosen, 2 for one taken out. Returns
// how many decisions were applied.
std::uint64_t Decide_Records(const py::bytes& text, const std::string& path, const std::string& rule_name,
                             py::handle groups, const py::list& columns, const py::list& names, std::uint64_t parts,
                             std::uint64_t part, py::handle verdicts) {
    const std::optional<MatchRule> rule = Match_Rule_Named(rule_name);
    if (!rule) throw py::value_error("no match rule " + rule_name);
    Uint64Buffer group_words, verdict_words;
    if (!group_words.Open(groups.ptr(), false, "groups") || !verdict_words.Open(verdicts.ptr(), true, "verdicts")) {
        throw py::error_already_set();
    }
    const std::size_t rows = group_words.Items().size();
    if (verdict_words.Items().size() != rows || names.size() != columns.size() || parts == 0) {
        throw py::value_error("groups and verdicts must hold one word a row, every column named, parts above 0");
    }
    const RowTexts fields(columns, names, rows);
    try {
        ReviewDecisions decisions = Parse_Decisions(std::string_view(text), path);
        std::erase_if(decisions.Groups, [&](const auto& group) { return group.first % parts != part; });
        DecidedGroups decided(std::move(decisions), path, *rule);
        for (std::size_t row = 0; row < rows; ++row) {
            const auto verdict = decided.Take(group_words.Items()[row], row, [&] {
                const auto texts = fields.Row(row);
                return std::vector<std::string_view>(texts.begin(), texts.end());
            });
            verdict_words.Items()[row] = verdict == DecidedGroups::Verdict::Chosen     ? 1
                                         : verdict == DecidedGroups::Verdict::TakenOut ? 2
                                                                                       : 0;
        }
        decided.Finish([](std::uint64_t) {});
        return decided.Applied();
    } catch (const DecisionsError& e) {
        throw py::value_error(e.what());
    }
}

template <class Columns>
void Bind_Columns(py::module_& m, const char* name) {
    py::class_<Columns>(m, name)
        .def("__len__", &Columns::Size)
        .def("row", &Columns::Row_At, py::arg("row"))
        .def("column", &Columns::Column, py::arg("field"));
}

// Sets the heap's capacity in bytes and returns the one before; for tests of
// running out of memory. The calling thread, which keys too, gives back the
// blocks it keeps for reuse, so that the new capacity holds for it as well.
std::size_t Set_Heap_Capacity(std::size_t bytes) {
    const std::size_t before = HeapCapacity;
    HeapCapacity = bytes;
    RecentBlocks.Release();
    return before;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    Throw_Key_Stops();
    m.doc() = "Match keys from the record-keying layer; use the matchkey package, not this module.";
    m.attr("VERSION") = MATCHKEY_VERSION;
    Bind_Columns<AddressColumns>(m, "AddressColumns");
    Bind_Columns<NameColumns>(m, "NameColumns");
    py::class_<MatchColumns>(m, "MatchColumns", py::buffer_protocol())
        .def("__len__", &MatchColumns::Size)
        .def_buffer([](MatchColumns& c) {
            return py::buffer_info(c.Values(), sizeof(std::uint64_t), py::format_descriptor<std::uint64_t>::format(), 2,
                                   {c.Size(), MatchValueWords}, {sizeof(MatchValue), sizeof(std::uint64_t)}, true);
        })
        .def_property_readonly(
            "addresses", [](MatchColumns& c) { return c.Addresses() ? &*c.Addresses() : nullptr; },
            py::return_value_policy::reference_internal)
        .def_property_readonly(
            "names", [](MatchColumns& c) { return c.Names() ? &*c.Names() : nullptr; },
            py::return_value_policy::reference_internal)
        .def_property_readonly("explained", [](MatchColumns& c) { return c.Explained() != nullptr; })
        .def("explained_column", &MatchColumns::Explained_Column, py::arg("field"));
    m.def("address_key", &Address_Key, py::arg("line1"), py::arg("line2"), py::arg("city"), py::arg("state"),
          py::arg("zip"));
    m.def("name_key", &Name_Key, py::arg("name"));
    m.def("address_keys", &Address_Keys, py::arg("line1"), py::arg("line2"), py::arg("city"), py::arg("state"),
          py::arg("zip"), py::arg("names"), py::arg("jobs"));
    m.def("name_keys", &Name_Keys, py::arg("name"), py::arg("first"), py::arg("middle"), py::arg("last"),
          py::arg("suffix"), py::arg("names"), py::arg("jobs"));
    m.def("match_values", &Match_Values, py::arg("rule"), py::arg("line1"), py::arg("line2"), py::arg("city"),
          py::arg("state"), py::arg("zip"), py::arg("name"), py::arg("first"), py::arg("middle"), py::arg("last"),
          py::arg("suffix"), py::arg("names"), py::arg("jobs"), py::arg("explain"));
    m.def("group_values", &Group_Values, py::arg("values"), py::arg("ids"), py::arg("groups"), py::arg("number"),
          py::arg("jobs"));
    m.def("score_values", &Score_Values, py::arg("rule"), py::arg("values"), py::arg("groups"), py::arg("model"),
          py::arg("model_name"), py::arg("threshold"), py::arg("review_band"), py::arg("number"), py::arg("weights"),
          py::arg("jobs"));
    m.def("check_model", &Check_Model, py::arg("rule"), py::arg("model"), py::arg("model_name"));
    m.def("pair_weights", &Pair_Weights, py::arg("rule"), py::arg("a"), py::arg("b"), py::arg("model"),
          py::arg("model_name"), py::arg("weights"), py::arg("matches"));
    m.def("block_parts", &Block_Parts, py::arg("values"), py::arg("parts"), py::arg("into"));
    m.def("keep_records", &Keep_Records, py::arg("groups"), py::arg("chosen"), py::arg("columns"), py::arg("names"),
          py::arg("keep"), py::arg("prefer"), py::arg("descending"), py::arg("fill"), py::arg("ranked"),
          py::arg("jobs"), py::arg("prefer_dates") = false, py::arg("day_first") = false);
    m.def("count_dates", &Count_Dates, py::arg("values"), py::arg("day_first"));
    m.def("decide_records", &Decide_Records, py::arg("text"), py::arg("path"), py::arg("rule"), py::arg("groups"),
          py::arg("columns"), py::arg("names"), py::arg("parts"), py::arg("part"), py::arg("verdicts"));
    m.def("_set_heap_capacity", &Set_Heap_Capacity, py::arg("bytes"));
    m.attr("ADDRESS_KEY_BYTES") = AddressKeyBytes;
    m.attr("NAME_KEY_BYTES") = NameKeyBytes;
    m.attr("MATCH_VALUE_WORDS") = MatchValueWords;
    m.def("explain_columns", &Explain_Column_Names, py::arg("rule"));
    m.def("find_column", &Find_Column_Named, py::arg("names"), py::arg("part"), py::arg("given"));
    m.def(
        "likely_second_line",
        [](const std::vector<std::string>& names, int line1, const std::vector<int>& used) {
            return Likely_Second_Line(names, line1, used);
        },
        py::arg("names"), py::arg("line1"), py::arg("used"));
    m.attr("FIELD_CAPACITIES") = Field_Capacities();
    m.attr("COLUMN_ALIASES") = Column_Aliases();
}
