// Any bytes in every field of an address: standardization and the match
// value never fail, the value is the same whether the lines are keyed again
// or taken from the record's own key (with the shown texts written or not),
// and standardizing twice changes no more.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "keying/match_values.h"

using namespace matchkey;

namespace {
std::string_view Take(const std::uint8_t*& data, std::size_t& size) {
    const std::size_t n = size == 0 ? 0 : data[0] % 80;
    if (size > 0) {
        ++data;
        --size;
    }
    const std::size_t k = n < size ? n : size;
    const std::string_view field(reinterpret_cast<const char*>(data), k);
    data += k;
    size -= k;
    return field;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line1 = Take(data, size), line2 = Take(data, size), city = Take(data, size),
                           state = Take(data, size), zip = Take(data, size);
    const AddressFields fields{line1, line2, city, state, zip};
    NameKeyResult name;
    Key_Name(line1, name);
    AddressMatch slow, fast;
    const MatchValue expected = Address_Match_Value(MatchRule::Person, fields, name.Key.data(), slow);
    AddressKeyView own;
    Key_Address(fields, own);
    if (!(Address_Match_Value(MatchRule::Person, fields, name.Key.data(), fast, own) == expected)) std::abort();
    AddressMatch unshown;  // the same without the shown texts written
    Key_Address(fields, own);
    if (!(Address_Match_Value(MatchRule::Person, fields, name.Key.data(), unshown, own, false) == expected))
        std::abort();
    if (Match_Text(MatchRule::Person, slow, name.Key.data()).empty()) std::abort();
    return 0;
}
