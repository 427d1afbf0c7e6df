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
#include <algorithm>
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

// The server's conversion from the database encoding to UTF-8, looked up once
// a session: the encoding of a session's database never changes.
Oid To_Utf8_Conversion(int encoding) {
    static int found_for = -1;
    static Oid conversion = InvalidOid;
    if (found_for != encoding) {
        conversion = FindDefaultConversionProc(encoding, PG_UTF8);
        if (!OidIsValid(conversion)) {
            ereport(ERROR, (errcode(ERRCODE_UNDEFINED_FUNCTION),
                            errmsg("no conversion from %s to UTF8 for matchkey", GetDatabaseEncodingName())));
        }
        found_for = encoding;
    }
    return conversion;
}

// Text of the database encoding as UTF-8. A character the encoding holds but
// Unicode lacks (WIN1252's 0x81, EUC_JP's user-defined characters) becomes
// "?", as the key code keys any character it cannot place, instead of failing
// the statement. Only the first `capacity` characters are converted: each
// becomes at least one UTF-8 character, so the key code, which cuts the field
// to that many, reads the same characters it would from the whole text.
std::string_view Converted_To_Utf8(const char* bytes, int length, int encoding, std::size_t capacity) {
    length = pg_mbcharcliplen(bytes, length, static_cast<int>(capacity));
    if (std::all_of(bytes, bytes + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return {bytes, static_cast<std::size_t>(length)};  // ASCII is itself in every server encoding
    }
    const Oid conversion = To_Utf8_Conversion(encoding);
    const int room = length * MAX_CONVERSION_GROWTH + 1;
    auto* const out = static_cast<unsigned char*>(palloc(static_cast<std::size_t>(room)));
    auto* const in = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes));
    int read = 0, written = 0;
    for (;;) {
        // Converts up to the first character without a UTF-8 form. The room
        // left always holds the rest at its largest ("?" is never longer
        // than the character it stands for), so the input is never cut short.
        read += pg_do_encoding_conversion_buf(conversion, encoding, PG_UTF8, in + read, length - read, out + written,
                                              room - written, true);
        written += static_cast<int>(std::strlen(reinterpret_cast<char*>(out + written)));
        if (read >= length) break;
        out[written++] = '?';
        read += std::min(pg_encoding_mblen(encoding, bytes + read), length - read);
    }
    return {reinterpret_cast<char*>(out), static_cast<std::size_t>(written)};
}

// Argument n as UTF-8 (see Converted_To_Utf8); NULL, or an argument not
// passed, reads as empty.
std::string_view Utf8_Argument(FunctionCallInfo fcinfo, int n, int encoding, std::size_t capacity) {
    if (n >= PG_NARGS() || PG_ARGISNULL(n)) return {};
    const text* t = PG_GETARG_TEXT_PP(n);
    const char* bytes = VARDATA_ANY(t);
    const int length = static_cast<int>(VARSIZE_ANY_EXHDR(t));
    if (encoding == PG_UTF8) return {bytes, static_cast<std::size_t>(length)};
    return Converted_To_Utf8(bytes, length, encoding, capacity);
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
    fields.Line1 = Utf8_Argument(fcinfo, 0, encoding, Line1Capacity);
    fields.Line2 = Utf8_Argument(fcinfo, 1, encoding, Line2Capacity);
    fields.City = Utf8_Argument(fcinfo, 2, encoding, CityCapacity);
    fields.State = Utf8_Argument(fcinfo, 3, encoding, StateCapacity);
    fields.Zip = Utf8_Argument(fcinfo, 4, encoding, ZipCapacity);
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
    const std::string_view name = Utf8_Argument(fcinfo, 0, Known_Database_Encoding(), NameCapacity);
    if (!Contained_Key_Name(name, NameResult, Failure)) Report_Failure();
    PG_RETURN_DATUM(Bytea_Datum(NameResult.Key));
}

}  // extern "C"
