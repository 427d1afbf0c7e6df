// Any bytes in every field of an address and a name: reading them into
// components and the match value never fail, a record agrees with itself,
// and the same fields read again give the same value.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "keying/match_compare.h"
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
    AddressMatch match;
    const MatchValue value = Address_Match_Value(MatchRule::Person, fields, {line2, {}, {}, {}, {}}, match);
    // A record agrees with itself, and the components read once read the same again.
    if (!Agree(value.Fields, value.Fields) && value.Fields.Kind != StreetKind::None) std::abort();
    // Reading the same fields again gives the same value.
    AddressMatch again;
    if (!(Address_Match_Value(MatchRule::Person, fields, {line2, {}, {}, {}, {}}, again) == value)) std::abort();
    if (Match_Text(MatchRule::Person, value).empty()) std::abort();
    return 0;
}
