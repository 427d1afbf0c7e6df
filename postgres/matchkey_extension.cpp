// The SQL functions address_key, address_key_parts and name_key;
// address_match, person_match, household_match and address_match_parts;
// address_agree, person_agree and household_agree; and the match score's
// address_weight, person_weight, household_weight and their _score_match
// forms, each with a model's text after the two records or without one (the
// rule's typical model). Those that read a name
// take it whole or in its parts (first, middle, last, suffix): each has a
// second entry point, named with _parts, for its overload of the parts.
//
// Two worlds meet here: the server reports errors by longjmp, which must never
// pass through a C++ frame holding an object with a destructor, and the key
// code may throw or stop, which must never reach the server. So the entry
// points below hold only trivially destructible locals (results live in module
// state), call the key code only through the contained functions, which catch
// everything, and raise the server's errors only after those have returned.

// The C++ headers come before the server's: its port.h renames printf and
// friends, which the standard library's headers use.
#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "postgres/contained_keys.h"

// Only the entry points leave the library, which is built with hidden
// visibility; the server's headers mark some of them with PGDLLEXPORT.
#define PGDLLEXPORT __attribute__((visibility("default")))

extern "C" {
#include "postgres.h"

#include "access/htup_details.h"
#include "catalog/namespace.h"
#include "fmgr.h"
#include "funcapi.h"
#include "mb/pg_wchar.h"
#include "utils/builtins.h"
#include "utils/guc.h"

PG_MODULE_MAGIC;

PGDLLEXPORT void _PG_init(void);

PGDLLEXPORT Datum matchkey_address_key(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum matchkey_address_key_parts(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum matchkey_name_key(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum matchkey_address_match(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum matchkey_person_match(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum matchkey_household_match(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum matchkey_address_match_parts(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum matchkey_address_agree(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum matchkey_person_agree(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum matchkey_household_agree(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum matchkey_name_key_parts(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum matchkey_person_match_parts(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum matchkey_household_match_parts(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum matchkey_person_agree_parts(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum matchkey_household_agree_parts(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum matchkey_address_weight(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum matchkey_person_weight(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum matchkey_household_weight(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum matchkey_person_weight_parts(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum matchkey_household_weight_parts(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum matchkey_address_score_match(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum matchkey_person_score_match(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum matchkey_household_score_match(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum matchkey_person_score_match_parts(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum matchkey_household_score_match_parts(PG_FUNCTION_ARGS);
PG_FUNCTION_INFO_V1(matchkey_address_key);
PG_FUNCTION_INFO_V1(matchkey_address_key_parts);
PG_FUNCTION_INFO_V1(matchkey_name_key);
PG_FUNCTION_INFO_V1(matchkey_address_match);
PG_FUNCTION_INFO_V1(matchkey_person_match);
PG_FUNCTION_INFO_V1(matchkey_household_match);
PG_FUNCTION_INFO_V1(matchkey_address_match_parts);
PG_FUNCTION_INFO_V1(matchkey_address_agree);
PG_FUNCTION_INFO_V1(matchkey_person_agree);
PG_FUNCTION_INFO_V1(matchkey_household_agree);
PG_FUNCTION_INFO_V1(matchkey_name_key_parts);
PG_FUNCTION_INFO_V1(matchkey_person_match_parts);
PG_FUNCTION_INFO_V1(matchkey_household_match_parts);
PG_FUNCTION_INFO_V1(matchkey_person_agree_parts);
PG_FUNCTION_INFO_V1(matchkey_household_agree_parts);
PG_FUNCTION_INFO_V1(matchkey_address_weight);
PG_FUNCTION_INFO_V1(matchkey_person_weight);
PG_FUNCTION_INFO_V1(matchkey_household_weight);
PG_FUNCTION_INFO_V1(matchkey_person_weight_parts);
PG_FUNCTION_INFO_V1(matchkey_household_weight_parts);
PG_FUNCTION_INFO_V1(matchkey_address_score_match);
PG_FUNCTION_INFO_V1(matchkey_person_score_match);
PG_FUNCTION_INFO_V1(matchkey_household_score_match);
PG_FUNCTION_INFO_V1(matchkey_person_score_match_parts);
PG_FUNCTION_INFO_V1(matchkey_household_score_match_parts);
}

namespace {

// Setting matchkey.heap_capacity: the key code's heap in bytes.
int HeapCapacitySetting = 256 << 20;

// Results are reused from call to call; being module state, they are never
// skipped over by an error's longjmp.
matchkey::AddressKeyResult AddressResult;
matchkey::NameKeyResult NameResult;
RecordMatch MatchResult;
RecordMatch OtherMatch;  // the second record of a pair
std::vector<std::string_view> ExplainValues;
matchkey::KeyFailure Failure;

// The model of the last call that passed one, with its text, so that a
// query passing one model for every pair reads it once; and each rule's
// typical model, made on first use.
std::string ModelText;
matchkey::MatchModel GivenModel;
bool GivenModelRead = false;
std::string ModelError;
matchkey::MatchModel TypicalModels[3];  // address, person, household
bool TypicalModelMade[3] = {};

void Assign_Heap_Capacity(int bytes, void*) { Set_Key_Heap_Capacity(static_cast<std::size_t>(bytes)); }

// Text in the database encoding can only be keyed once it is known what
// characters its bytes are.
int Known_Database_Encoding() {
    const int encoding = GetDatabaseEncoding();
    if (encoding == PG_SQL_ASCII) {
        ereport(ERROR,
                (errcode(ERRCODE_FEATURE_NOT_SUPPORTED), errmsg("matchkey cannot key text in a SQL_ASCII database"),
                 errdetail("SQL_ASCII does not say which characters the bytes are."),
                 errhint("Key the list in a database with a real encoding, UTF8 best.")));
    }
    return encoding;
}

// The server's conversion between the database encoding and UTF-8, one for
// each way, looked up once a session: the encoding of a session's database
// never changes.
Oid Conversion(int from, int to) {
    struct Found {
        int From = -1, To = -1;
        Oid Proc = InvalidOid;
    };
    static Found found[2];  // into UTF-8, and out of it
    Found& f = found[to == PG_UTF8 ? 0 : 1];
    if (f.From != from || f.To != to) {
        const Oid proc = FindDefaultConversionProc(from, to);
        if (!OidIsValid(proc)) {
            // An encoding without a conversion to or from UTF-8 (MULE_INTERNAL):
            // the install script refuses it, but functions declared by hand get here.
            ereport(ERROR,
                    (errcode(ERRCODE_FEATURE_NOT_SUPPORTED),
                     errmsg("matchkey cannot key text in a %s database", pg_encoding_to_char(GetDatabaseEncoding())),
                     errdetail("The server has no conversion from %s to %s.", pg_encoding_to_char(from),
                               pg_encoding_to_char(to))));
        }
        f = {from, to, proc};
    }
    return f.Proc;
}

// The most bytes the server converts in one call: its lengths are ints, and
// a field may hold up to a gigabyte.
constexpr int ConversionPiece = 1 << 20;

// Text of encoding `from` in encoding `to`, one of them UTF-8. A character
// `to` lacks (WIN1252's 0x81 and EUC_JP's user-defined characters have no
// UTF-8 form) becomes "?", as the key code keys any character it cannot
// place, instead of failing the statement.
std::string_view Converted(const char* bytes, std::size_t length, int from, int to) {
    if (std::all_of(bytes, bytes + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return {bytes, length};  // ASCII is itself in every server encoding
    }
    const Oid conversion = Conversion(from, to);
    // The room always holds the rest at its largest ("?" is never longer
    // than the character it stands for), so the input is never cut short.
    const std::size_t room = length * MAX_CONVERSION_GROWTH + 1;
    auto* const out = static_cast<unsigned char*>(MemoryContextAllocHuge(CurrentMemoryContext, room));
    auto* const in = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes));
    std::size_t read = 0, written = 0;
    while (read < length) {
        // A piece of whole characters.
        int piece = static_cast<int>(std::min<std::size_t>(length - read, ConversionPiece));
        if (read + static_cast<std::size_t>(piece) < length) {
            piece = std::max(1, pg_encoding_mbcliplen(from, bytes + read, piece, piece));
        }
        for (int done = 0;;) {
            // Converts up to the first character without a form in `to`.
            const auto left = static_cast<int>(std::min<std::size_t>(room - written, INT_MAX));
            done += pg_do_encoding_conversion_buf(conversion, from, to, in + read + done, piece - done, out + written,
                                                  left, true);
            written += std::strlen(reinterpret_cast<char*>(out + written));
            if (done >= piece) break;
            out[written++] = '?';
            done += std::min(pg_encoding_mblen(from, bytes + read + done), piece - done);
        }
        read += static_cast<std::size_t>(piece);
    }
    return {reinterpret_cast<char*>(out), written};
}

// Reading a whole field, not the key's first characters of it.
constexpr std::size_t WholeField = std::numeric_limits<std::size_t>::max();

// Argument n as UTF-8 (see Converted); NULL, or an argument not passed,
// reads as empty. Where only the key reads the field, only its first
// `capacity` characters are converted: each becomes at least one UTF-8
// character, so the key code, which cuts the field to that many, reads the
// same characters it would from the whole text.
std::string_view Utf8_Argument(FunctionCallInfo fcinfo, int n, int encoding, std::size_t capacity) {
    if (n >= PG_NARGS() || PG_ARGISNULL(n)) return {};
    const text* t = PG_GETARG_TEXT_PP(n);
    const char* bytes = VARDATA_ANY(t);
    int length = static_cast<int>(VARSIZE_ANY_EXHDR(t));
    if (encoding == PG_UTF8) return {bytes, static_cast<std::size_t>(length)};
    if (capacity != WholeField) length = pg_mbcharcliplen(bytes, length, static_cast<int>(capacity));
    return Converted(bytes, static_cast<std::size_t>(length), encoding, PG_UTF8);
}

// UTF-8 text as a text datum in the database encoding.
Datum Text_Datum(std::string_view utf8) {
    const int encoding = GetDatabaseEncoding();
    const std::string_view text = encoding == PG_UTF8 ? utf8 : Converted(utf8.data(), utf8.size(), PG_UTF8, encoding);
    return PointerGetDatum(cstring_to_text_with_len(text.data(), static_cast<int>(text.size())));
}

template <std::size_t N>
Datum Bytea_Datum(const std::array<std::uint8_t, N>& key) {
    auto* b = static_cast<bytea*>(palloc(VARHDRSZ + N));
    SET_VARSIZE(b, VARHDRSZ + N);
    std::memcpy(VARDATA(b), key.data(), N);
    return PointerGetDatum(b);
}

// Raises the SQL error for Failure, which is cleared for the next key first
// (a failure keeps the first exception it records).
void Report_Failure() {
    static matchkey::KeyFailure reported;
    reported = Failure;
    Failure = matchkey::KeyFailure{};
    if (reported.What == matchkey::KeyFailure::Kind::NoMemory) {
        ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory while computing a match key"),
                        errdetail("%s", reported.Message),
                        errhint("matchkey.heap_capacity sets how much memory the keys may use.")));
    }
    ereport(ERROR, (errcode(ERRCODE_INTERNAL_ERROR), errmsg("a match key could not be computed"),
                    errdetail("%s", reported.Message)));
}

// The address in arguments first to first + 4, each field cut for the key,
// or whole for matching: the components are read from all of a field (a
// city, state and zip may end a long address line).
matchkey::AddressFields Address_Arguments(FunctionCallInfo fcinfo, int first, int encoding, bool whole) {
    auto field = [&](int n, std::size_t capacity) {
        return Utf8_Argument(fcinfo, first + n, encoding, whole ? WholeField : capacity);
    };
    return {field(0, matchkey::Line1Capacity), field(1, matchkey::Line2Capacity), field(2, matchkey::CityCapacity),
            field(3, matchkey::StateCapacity), field(4, matchkey::ZipCapacity)};
}

// Keys the address in arguments 0-4 into AddressResult.
void Key_Address_Arguments(FunctionCallInfo fcinfo) {
    const matchkey::AddressFields fields = Address_Arguments(fcinfo, 0, Known_Database_Encoding(), false);
    if (!Contained_Key_Address(fields, AddressResult, Failure)) Report_Failure();
}

// How a function takes a name: one full name, or its four parts.
enum class NameForm : std::uint8_t { Whole, Parts };

int Name_Argument_Count(NameForm form) { return form == NameForm::Parts ? 4 : 1; }

// The name in the arguments from first on: one argument, or four (first,
// middle, last, suffix), each cut to `capacity` characters (see
// Utf8_Argument).
RecordName Name_Arguments(FunctionCallInfo fcinfo, int first, int encoding, NameForm form, std::size_t capacity) {
    if (form == NameForm::Whole) return {Utf8_Argument(fcinfo, first, encoding, capacity), {}, {}, {}, {}, false};
    return {{},
            Utf8_Argument(fcinfo, first, encoding, capacity),
            Utf8_Argument(fcinfo, first + 1, encoding, capacity),
            Utf8_Argument(fcinfo, first + 2, encoding, capacity),
            Utf8_Argument(fcinfo, first + 3, encoding, capacity),
            true};
}

// The record in the arguments from first on, read whole for matching under
// an address rule: for person and household the name and then the address,
// else the address alone.
struct RecordArguments {
    RecordName Name;
    matchkey::AddressFields Fields;
};
RecordArguments Record_Arguments(FunctionCallInfo fcinfo, int first, int encoding, matchkey::MatchRule rule,
                                 NameForm form) {
    if (!matchkey::Rule_Needs_Name(rule)) return {{}, Address_Arguments(fcinfo, first, encoding, true)};
    return {Name_Arguments(fcinfo, first, encoding, form, WholeField),
            Address_Arguments(fcinfo, first + Name_Argument_Count(form), encoding, true)};
}

// Matches the record in the arguments into MatchResult under an address rule.
void Match_Arguments(FunctionCallInfo fcinfo, matchkey::MatchRule rule, NameForm form = NameForm::Whole) {
    const RecordArguments record = Record_Arguments(fcinfo, 0, Known_Database_Encoding(), rule, form);
    if (!Contained_Match(rule, record.Fields, record.Name, MatchResult, Failure)) {
        Release_Long_Match(MatchResult);
        Report_Failure();
    }
}

Datum Match_Datum(FunctionCallInfo fcinfo, matchkey::MatchRule rule, NameForm form = NameForm::Whole) {
    Match_Arguments(fcinfo, rule, form);
    const Datum match = Text_Datum(MatchResult.Text);
    Release_Long_Match(MatchResult);
    return match;
}

// Whether the two records in the arguments, one after the other, are one
// under an address rule.
Datum Agree_Datum(FunctionCallInfo fcinfo, matchkey::MatchRule rule, NameForm form = NameForm::Whole) {
    const int encoding = Known_Database_Encoding();
    const int fields = matchkey::Rule_Needs_Name(rule) ? 5 + Name_Argument_Count(form) : 5;
    const RecordArguments first = Record_Arguments(fcinfo, 0, encoding, rule, form);
    const RecordArguments second = Record_Arguments(fcinfo, fields, encoding, rule, form);
    bool agree = false;
    const bool ok = Contained_Agree(rule, first.Fields, first.Name, second.Fields, second.Name, MatchResult, OtherMatch,
                                    agree, Failure);
    Release_Long_Match(MatchResult);
    Release_Long_Match(OtherMatch);
    if (!ok) Report_Failure();
    return BoolGetDatum(agree);
}

int Model_Slot(matchkey::MatchRule rule) {
    return rule == matchkey::MatchRule::Address ? 0 : rule == matchkey::MatchRule::Person ? 1 : 2;
}

// The model in argument n for rule: the rule's typical model where the call
// passes none, nullptr for a NULL one. Bad text is an error.
const matchkey::MatchModel* Model_Argument(FunctionCallInfo fcinfo, int n, int encoding, matchkey::MatchRule rule) {
    if (n >= PG_NARGS()) {
        const int slot = Model_Slot(rule);
        if (!TypicalModelMade[slot]) {
            if (!Contained_Typical_Model(rule, TypicalModels[slot], Failure)) Report_Failure();
            TypicalModelMade[slot] = true;
        }
        return &TypicalModels[slot];
    }
    if (PG_ARGISNULL(n)) return nullptr;
    const std::string_view text = Utf8_Argument(fcinfo, n, encoding, WholeField);
    if (GivenModelRead && GivenModel.Rule == rule && text == ModelText) return &GivenModel;
    GivenModelRead = false;
    if (!Contained_Read_Model(rule, text, GivenModel, ModelError, Failure)) {
        if (ModelError.empty()) Report_Failure();
        ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE), errmsg("%s", ModelError.c_str()),
                        errhint("A model is the text `matchkey dupes --save-model FILE` writes; "
                                "pg_read_file or a table of models can give it.")));
    }
    // Kept only once it is whole: a failed copy leaves no model said to be read.
    const bool kept = Contained(Failure, [&] { ModelText.assign(text.data(), text.size()); });
    if (!kept) Report_Failure();
    GivenModelRead = true;
    return &GivenModel;
}

// The weight of the two records in the arguments under the model after
// them, or whether they match under it; NULL for a NULL model.
Datum Weigh_Datum(FunctionCallInfo fcinfo, matchkey::MatchRule rule, NameForm form, bool weight_wanted) {
    const int encoding = Known_Database_Encoding();
    const int fields = matchkey::Rule_Needs_Name(rule) ? 5 + Name_Argument_Count(form) : 5;
    const matchkey::MatchModel* const model = Model_Argument(fcinfo, 2 * fields, encoding, rule);
    if (model == nullptr) PG_RETURN_NULL();
    const RecordArguments first = Record_Arguments(fcinfo, 0, encoding, rule, form);
    const RecordArguments second = Record_Arguments(fcinfo, fields, encoding, rule, form);
    double weight = 0;
    bool matches = false;
    const bool ok = Contained_Weigh(*model, first.Fields, first.Name, second.Fields, second.Name, MatchResult,
                                    OtherMatch, weight, matches, Failure);
    Release_Long_Match(MatchResult);
    Release_Long_Match(OtherMatch);
    if (!ok) Report_Failure();
    return weight_wanted ? Float8GetDatum(weight) : BoolGetDatum(matches);
}

// The row type of a function returning one, looked up once per call site.
TupleDesc Row_Type(FunctionCallInfo fcinfo, const char* function) {
    auto desc = static_cast<TupleDesc>(fcinfo->flinfo->fn_extra);
    if (desc != nullptr) return desc;
    TupleDesc found;
    if (get_call_result_type(fcinfo, nullptr, &found) != TYPEFUNC_COMPOSITE) {
        ereport(ERROR, (errcode(ERRCODE_FEATURE_NOT_SUPPORTED),
                        errmsg("%s called in a context that cannot take its row", function)));
    }
    const MemoryContext caller = MemoryContextSwitchTo(fcinfo->flinfo->fn_mcxt);
    desc = BlessTupleDesc(CreateTupleDescCopy(found));
    MemoryContextSwitchTo(caller);
    fcinfo->flinfo->fn_extra = desc;
    return desc;
}

template <std::size_t N>
Datum Row_Datum(TupleDesc desc, Datum (&values)[N]) {
    bool nulls[N] = {};
    return HeapTupleGetDatum(heap_form_tuple(desc, values, nulls));
}

}  // namespace

extern "C" {

void _PG_init(void) {
    Contain_Key_Stops();
    DefineCustomIntVariable("matchkey.heap_capacity", "Memory the match keys may hold at once in one session.",
                            "When it is used up, keying fails with an out-of-memory error.", &HeapCapacitySetting,
                            HeapCapacitySetting, 0, INT_MAX, PGC_USERSET, GUC_UNIT_BYTE, nullptr, Assign_Heap_Capacity,
                            nullptr);
    MarkGUCPrefixReserved("matchkey");
}

Datum matchkey_address_key(PG_FUNCTION_ARGS) {
    Key_Address_Arguments(fcinfo);
    PG_RETURN_DATUM(Bytea_Datum(AddressResult.Key));
}

Datum matchkey_address_key_parts(PG_FUNCTION_ARGS) {
    const TupleDesc desc = Row_Type(fcinfo, "address_key_parts");
    Key_Address_Arguments(fcinfo);
    Datum values[] = {Bytea_Datum(AddressResult.Key), Text_Datum(AddressResult.ZipPart),
                      Text_Datum(AddressResult.StreetPart), Int32GetDatum(AddressResult.HouseNumber),
                      Int32GetDatum(AddressResult.AptSum)};
    PG_RETURN_DATUM(Row_Datum(desc, values));
}

Datum matchkey_name_key(PG_FUNCTION_ARGS) {
    const std::string_view name = Utf8_Argument(fcinfo, 0, Known_Database_Encoding(), matchkey::NameCapacity);
    if (!Contained_Key_Name(name, NameResult, Failure)) Report_Failure();
    PG_RETURN_DATUM(Bytea_Datum(NameResult.Key));
}

Datum matchkey_name_key_parts(PG_FUNCTION_ARGS) {
    // Each part cut to what the key reads of the whole: the parts joined
    // are cut there too.
    const RecordName name =
        Name_Arguments(fcinfo, 0, Known_Database_Encoding(), NameForm::Parts, matchkey::NameCapacity);
    if (!Contained_Key_Name(name, NameResult, Failure)) Report_Failure();
    PG_RETURN_DATUM(Bytea_Datum(NameResult.Key));
}

Datum matchkey_address_match(PG_FUNCTION_ARGS) { PG_RETURN_DATUM(Match_Datum(fcinfo, matchkey::MatchRule::Address)); }
Datum matchkey_person_match(PG_FUNCTION_ARGS) { PG_RETURN_DATUM(Match_Datum(fcinfo, matchkey::MatchRule::Person)); }
Datum matchkey_household_match(PG_FUNCTION_ARGS) {
    PG_RETURN_DATUM(Match_Datum(fcinfo, matchkey::MatchRule::Household));
}

Datum matchkey_address_match_parts(PG_FUNCTION_ARGS) {
    const TupleDesc desc = Row_Type(fcinfo, "address_match_parts");
    // the columns of --explain, which an installed script of another version may not declare
    const int columns = static_cast<int>(matchkey::Explain_Columns(matchkey::MatchRule::Address).size());
    if (desc->natts != columns) {
        ereport(ERROR, (errcode(ERRCODE_FEATURE_NOT_SUPPORTED),
                        errmsg("address_match_parts is declared with %d columns where the library has %d", desc->natts,
                               columns),
                        errhint("ALTER EXTENSION matchkey UPDATE declares the library's.")));
    }
    Match_Arguments(fcinfo, matchkey::MatchRule::Address);
    if (!Contained_Explain_Values(matchkey::MatchRule::Address, MatchResult, ExplainValues, Failure)) {
        Release_Long_Match(MatchResult);
        Report_Failure();
    }
    auto* const values = static_cast<Datum*>(palloc(sizeof(Datum) * static_cast<std::size_t>(columns)));
    auto* const nulls = static_cast<bool*>(palloc0(sizeof(bool) * static_cast<std::size_t>(columns)));
    for (int i = 0; i < columns; ++i) {
        const auto at = static_cast<std::size_t>(i);
        values[i] = Text_Datum(at < ExplainValues.size() ? ExplainValues[at] : std::string_view());
    }
    Release_Long_Match(MatchResult);
    PG_RETURN_DATUM(HeapTupleGetDatum(heap_form_tuple(desc, values, nulls)));
}

Datum matchkey_address_agree(PG_FUNCTION_ARGS) { PG_RETURN_DATUM(Agree_Datum(fcinfo, matchkey::MatchRule::Address)); }
Datum matchkey_person_agree(PG_FUNCTION_ARGS) { PG_RETURN_DATUM(Agree_Datum(fcinfo, matchkey::MatchRule::Person)); }
Datum matchkey_household_agree(PG_FUNCTION_ARGS) {
    PG_RETURN_DATUM(Agree_Datum(fcinfo, matchkey::MatchRule::Household));
}

Datum matchkey_person_match_parts(PG_FUNCTION_ARGS) {
    PG_RETURN_DATUM(Match_Datum(fcinfo, matchkey::MatchRule::Person, NameForm::Parts));
}
Datum matchkey_household_match_parts(PG_FUNCTION_ARGS) {
    PG_RETURN_DATUM(Match_Datum(fcinfo, matchkey::MatchRule::Household, NameForm::Parts));
}
Datum matchkey_person_agree_parts(PG_FUNCTION_ARGS) {
    PG_RETURN_DATUM(Agree_Datum(fcinfo, matchkey::MatchRule::Person, NameForm::Parts));
}
Datum matchkey_household_agree_parts(PG_FUNCTION_ARGS) {
    PG_RETURN_DATUM(Agree_Datum(fcinfo, matchkey::MatchRule::Household, NameForm::Parts));
}

Datum matchkey_address_weight(PG_FUNCTION_ARGS) {
    PG_RETURN_DATUM(Weigh_Datum(fcinfo, matchkey::MatchRule::Address, NameForm::Whole, true));
}
Datum matchkey_person_weight(PG_FUNCTION_ARGS) {
    PG_RETURN_DATUM(Weigh_Datum(fcinfo, matchkey::MatchRule::Person, NameForm::Whole, true));
}
Datum matchkey_household_weight(PG_FUNCTION_ARGS) {
    PG_RETURN_DATUM(Weigh_Datum(fcinfo, matchkey::MatchRule::Household, NameForm::Whole, true));
}
Datum matchkey_person_weight_parts(PG_FUNCTION_ARGS) {
    PG_RETURN_DATUM(Weigh_Datum(fcinfo, matchkey::MatchRule::Person, NameForm::Parts, true));
}
Datum matchkey_household_weight_parts(PG_FUNCTION_ARGS) {
    PG_RETURN_DATUM(Weigh_Datum(fcinfo, matchkey::MatchRule::Household, NameForm::Parts, true));
}
Datum matchkey_address_score_match(PG_FUNCTION_ARGS) {
    PG_RETURN_DATUM(Weigh_Datum(fcinfo, matchkey::MatchRule::Address, NameForm::Whole, false));
}
Datum matchkey_person_score_match(PG_FUNCTION_ARGS) {
    PG_RETURN_DATUM(Weigh_Datum(fcinfo, matchkey::MatchRule::Person, NameForm::Whole, false));
}
Datum matchkey_household_score_match(PG_FUNCTION_ARGS) {
    PG_RETURN_DATUM(Weigh_Datum(fcinfo, matchkey::MatchRule::Household, NameForm::Whole, false));
}
Datum matchkey_person_score_match_parts(PG_FUNCTION_ARGS) {
    PG_RETURN_DATUM(Weigh_Datum(fcinfo, matchkey::MatchRule::Person, NameForm::Parts, false));
}
Datum matchkey_household_score_match_parts(PG_FUNCTION_ARGS) {
    PG_RETURN_DATUM(Weigh_Datum(fcinfo, matchkey::MatchRule::Household, NameForm::Parts, false));
}

}  // extern "C"
