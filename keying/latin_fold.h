// Latin letters beyond ASCII written as the ASCII letters they are made
// from (É as E, Ñ as N, Æ as AE, ß as SS), so that a name written with and
// without its accents (MÜLLER, MULLER; JOSÉ, JOSE) can be compared.
#pragma once

#include <string>
#include <string_view>

namespace matchkey {

// Whether text holds a byte beyond ASCII.
bool Has_Non_Ascii(std::string_view text);

// UTF-8 text with the letters of U+00C0 to U+017F as upper-case ASCII
// letters; every other byte as it is.
std::string Fold_Latin(std::string_view text);

}  // namespace matchkey
