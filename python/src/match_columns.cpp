#include "match_columns.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

using namespace matchkey;

namespace {

// Standardized text keeps bytes that are not UTF-8 as the input had them:
// they come back as the lone surrogates they came in as.
PyObject* New_Text(const std::string& utf8) {
    return PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "surrogateescape");
}

}  // namespace

PyObject* Field_Object(const ExplainedRow& row, std::size_t field) {
    if (field >= row.Values.size()) {
        PyErr_SetString(PyExc_IndexError, "no such field of what the rule matched on");
        return nullptr;
    }
    return New_Text(row.Values[field]);
}

void ExplainedRow::Set(MatchRule rule, const AddressMatch& match) {
    thread_local std::vector<std::string_view> values;
    Explain_Values(rule, match, values);
    Values.assign(values.begin(), values.end());
}

MatchColumns::MatchColumns(MatchRule rule, std::size_t rows, bool explain, bool name_parts)
    : rule_(rule), name_parts_(name_parts), size_(rows), values_(new MatchValue[rows]) {
    if (Rule_Needs_Address(rule)) addresses_.emplace(rows);
    if (Rule_Needs_Name(rule)) names_.emplace(rows);
    if (explain && Rule_Needs_Address(rule) && rule != MatchRule::Street) explained_.reset(new ExplainedRow[rows]);
}

pybind11::list MatchColumns::Explained_Column(std::size_t field) const {
    if (!explained_) throw pybind11::value_error("the values were made without explain");
    return Field_List(explained_.get(), size_, field);
}

void Match_Row(const std::array<std::string_view, MatchFieldCount>& t, std::size_t row, MatchColumns& columns) {
    const MatchRule rule = columns.Rule();
    NameFields name_fields;
    if (Rule_Needs_Name(rule)) {
        const NameTexts texts{t[5], t[6], t[7], t[8], t[9], columns.Name_Parts()};
        // Not thread_local: in a module the loader opened, a thread's first
        // touch of its thread_local may lose the vector registers the
        // compiler keeps values in meanwhile (glibc 2.36's TLS descriptors).
        std::string joined;
        NameKeyResult name;
        Key_Name(Name_Key_Text(texts, joined), name);
        columns.Names()->Rows()[row].Set(name);
        name_fields = Name_Fields(texts);
    }
    thread_local AddressMatch match;  // its storage reused row after row
    if (rule == MatchRule::Name) {
        columns.Values()[row] = Name_Match_Value(name_fields, match.Name);
        return;
    }
    const AddressFields fields{t[0], t[1], t[2], t[3], t[4]};
    AddressKeyView own;
    Key_Address(fields, own);
    columns.Addresses()->Rows()[row].Set(own);
    if (rule == MatchRule::Street) {
        columns.Values()[row] = Key_Match_Value(MatchRule::Street, own.Key, AddressKeyBytes);
        return;
    }
    columns.Values()[row] = Address_Match_Value(rule, fields, name_fields, match);
    if (ExplainedRow* explained = columns.Explained()) explained[row].Set(rule, match);
}
