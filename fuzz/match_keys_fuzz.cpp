// Any bytes in every field of an address, and as a name: keys of 13 and 11
// characters, the same on a second run, and the word table given back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/program_services.h"
#include "matchkey/address_key.h"
#include "matchkey/name_key.h"

using namespace matchkey;

namespace {
template <std::size_t N>
void Take(BoundedString<N>& field, const std::uint8_t*& data, std::size_t& size) {
    const std::size_t n = size == 0 ? 0 : data[0] % (N + 20);
    if (size > 0) {
        ++data;
        --size;
    }
    const std::size_t k = n < size ? n : size;
    field.Assign(std::string_view(reinterpret_cast<const char*>(data), k));
    data += k;
    size -= k;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string whole(reinterpret_cast<const char*>(data), size);
    AddressRecord r;
    Take(r.Line1, data, size);
    Take(r.Line2, data, size);
    Take(r.City, data, size);
    Take(r.State, data, size);
    Take(r.Zip, data, size);
    const std::size_t free_before = Largest_Free_Block();
    const AddressKey a = Match_Address(r);
    if (a.Length != 13 || !(Match_Address(r) == a)) std::abort();
    const Text name(std::string_view(whole).substr(0, 255));
    const NameKey n = Match_Name(name);
    if (n.Length != 11 || n.Chars[10] != '\0' || !(Match_Name(name) == n)) std::abort();
    if (Largest_Free_Block() != free_before) std::abort();
    return 0;
}
