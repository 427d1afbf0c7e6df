// The SQL functions address_key, address_key_parts and name_key.
//
// Two worlds meet here: the server reports errors by longjmp, which must never
// pass through a C++ frame holding an object with a destructor, and the key
// code may throw or stop, which must never reach the server. So the entry
// points below hold only trivially destructible locals (results live in module
// state), call the key code only through the contained functions, which catch
// everything, and raise the server's errors only after those have returned.

// The C++ headers come before the server's: its port.h renames printf and
// friends, which the standard library's headers use.
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "postgres/contained_keys.h"

// Only the entry points leave the library, which is built with hidden
// visibility; the server's headers mark some of them with PGDLLEXPORT.
#define PGDLLEXPORT __attribute__((visibility("default")))

extern "C" {
#include "postgres.h"

#include "access/htup_details.h"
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
PG_FUNCTION_INFO_V1(matchkey_address_key);
PG_FUNCTION_INFO_V1(matchkey_address_key_parts);
PG_FUNCTION_INFO_V1(matchkey_name_key);
}

namespace {

// Setting matchkey.heap_capacity: the key code's heap in bytes.
int HeapCapacitySetting = 256 << 20;

// Results are reused from call to call; being module state, they are never
// skipped over by an error's longjmp.
AddressKeyResult AddressResult;
NameKeyResult NameResult;
KeyFailure Failure;

void Assign_Heap_Capacity(int bytes, void*) { Set_Key_Heap_Capacity(static_cast<std::size_t>(bytes)); }

// Text in the database encoding can only be keyed once it is known what
// characters its bytes are.
int Known_Database_Encoding() {
    const int encoding = GetDatabaseEncoding();
    if (encoding == PG_SQL_ASCII) {
        ereport(ERROR, (errcode(ERRCODE_FEATURE_NOT_SUPPORTED),
                        errmsg("matchkey cannot key text in a SQL_ASCII database"),
                        errdetail("SQL_ASCII does not say which characters the bytes are."),
                        errhint("Key the list in a database with a real encoding, UTF8 best.")));
    }
    return encoding;
}

// Argument n as UTF-8; NULL, or an argument not passed, reads as empty.
std::string_view Utf8_Argument(FunctionCallInfo fcinfo, int n, int encoding) {
    if (n >= PG_NARGS() || PG_ARGISNULL(n)) return {};
    const text* t = PG_GETARG_TEXT_PP(n);
    const char* bytes = VARDATA_ANY(t);
    int length = static_cast<int>(VARSIZE_ANY_EXHDR(t));
    if (encoding != PG_UTF8) {
        const char* utf8 = pg_server_to_any(bytes, length, PG_UTF8);
        if (utf8 != bytes) length = static_cast<int>(std::strlen(utf8));
        bytes = utf8;
    }
    return {bytes, static_cast<std::size_t>(length)};
}

// UTF-8 key text as a text datum in the database encoding.
Datum Text_Datum(const std::string& utf8) {
    const char* bytes = utf8.data();
    int length = static_cast<int>(utf8.size());
    if (GetDatabaseEncoding() != PG_UTF8) {
        const char* converted = pg_any_to_server(bytes, length, PG_UTF8);
        if (converted != bytes) length = static_cast<int>(std::strlen(converted));
        bytes = converted;
    }
    return PointerGetDatum(cstring_to_text_with_len(bytes, length));
}

template <std::size_t N>
Datum Bytea_Datum(const std::array<std::uint8_t, N>& key) {
    auto* b = static_cast<bytea*>(palloc(VARHDRSZ + N));
    SET_VARSIZE(b, VARHDRSZ + N);
    std::memcpy(VARDATA(b), key.data(), N);
    return PointerGetDatum(b);
}

void Report_Failure() {
    if (Failure.OutOfMemory) {
        ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory while computing a match key"),
                        errdetail("%s", Failure.Message),
                        errhint("matchkey.heap_capacity sets how much memory the keys may use.")));
    }
    ereport(ERROR, (errcode(ERRCODE_INTERNAL_ERROR), errmsg("a match key could not be computed"),
                    errdetail("%s", Failure.Message)));
}

// Keys the address in arguments 0-4 into AddressResult.
void Key_Address_Arguments(FunctionCallInfo fcinfo) {
    const int encoding = Known_Database_Encoding();
    AddressFields fields;
    fields.Line1 = Utf8_Argument(fcinfo, 0, encoding);
    fields.Line2 = Utf8_Argument(fcinfo, 1, encoding);
    fields.City = Utf8_Argument(fcinfo, 2, encoding);
    fields.State = Utf8_Argument(fcinfo, 3, encoding);
    fields.Zip = Utf8_Argument(fcinfo, 4, encoding);
    if (!Contained_Key_Address(fields, AddressResult, Failure)) Report_Failure();
}

// The row type of address_key_parts, looked up once per call site.
TupleDesc Parts_Row_Type(FunctionCallInfo fcinfo) {
    auto desc = static_cast<TupleDesc>(fcinfo->flinfo->fn_extra);
    if (desc != nullptr) return desc;
    TupleDesc found;
    if (get_call_result_type(fcinfo, nullptr, &found) != TYPEFUNC_COMPOSITE) {
        ereport(ERROR, (errcode(ERRCODE_FEATURE_NOT_SUPPORTED),
                        errmsg("address_key_parts called in a context that cannot take its row")));
    }
    const MemoryContext caller = MemoryContextSwitchTo(fcinfo->flinfo->fn_mcxt);
    desc = BlessTupleDesc(CreateTupleDescCopy(found));
    MemoryContextSwitchTo(caller);
    fcinfo->flinfo->fn_extra = desc;
    return desc;
}

}  // namespace

extern "C" {

void _PG_init(void) {
    Contain_Key_Stops();
    DefineCustomIntVariable("matchkey.heap_capacity", "Memory the match keys may hold at once in one session.",
                            "When it is used up, keying fails with an out-of-memory error.", &HeapCapacitySetting,
                            HeapCapacitySetting, 0, INT_MAX, PGC_USERSET, GUC_UNIT_BYTE, nullptr,
                            Assign_Heap_Capacity, nullptr);
    MarkGUCPrefixReserved("matchkey");
}

Datum matchkey_address_key(PG_FUNCTION_ARGS) {
    Key_Address_Arguments(fcinfo);
    PG_RETURN_DATUM(Bytea_Datum(AddressResult.Key));
}

Datum matchkey_address_key_parts(PG_FUNCTION_ARGS) {
    const TupleDesc desc = Parts_Row_Type(fcinfo);
    Key_Address_Arguments(fcinfo);
    Datum values[5] = {Bytea_Datum(AddressResult.Key), Text_Datum(AddressResult.ZipPart),
                       Text_Datum(AddressResult.StreetPart), Int32GetDatum(AddressResult.HouseNumber),
                       Int32GetDatum(AddressResult.AptSum)};
    bool nulls[5] = {false, false, false, false, false};
    PG_RETURN_DATUM(HeapTupleGetDatum(heap_form_tuple(desc, values, nulls)));
}

Datum matchkey_name_key(PG_FUNCTION_ARGS) {
    const std::string_view name = Utf8_Argument(fcinfo, 0, Known_Database_Encoding());
    if (!Contained_Key_Name(name, NameResult, Failure)) Report_Failure();
    PG_RETURN_DATUM(Bytea_Datum(NameResult.Key));
}

}  // extern "C"
