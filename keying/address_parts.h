// An address read into its components, as a delivery address is decided on
// them: house number, directions, street name and type, unit, box or route,
// city, state and zip. The words come from the vocabulary files in
// keying/words/.
#pragma once

#include <cstdint>
#include <string>

#include "keying/record_keys.h"

namespace matchkey {

struct AddressParts {
    // The house number as written, standardized (8938-40, 12 1/2, 12B), and
    // its parts: the number (the first of a range), a letter after it, and
    // a fraction.
    std::string HouseText;
    std::uint32_t House = 0;  // 0 for none
    char HouseLetter = 0;
    std::string HouseFraction;  // 1/2; empty for none
    std::string PreDirection;   // N, SW; empty for none
    std::string Street;         // the name's words, standardized: MAIN, 51ST, HWY 9, ST JOHNS
    std::string Type;           // ST, AVE; empty for none
    std::string PostDirection;
    std::string UnitDesignator;    // APT, STE, FL, BLDG, or the word of a unit without one (UPPER, REAR)
    std::string Unit;              // the unit's identifier (4B), or that word again
    std::string Box;               // a post office box's number; empty for none
    std::string Route;             // a rural or highway contract route's number (RR 2); empty for none
    std::string City, State, Zip;  // Zip: five digits, or empty
    std::string Zip4;              // the ZIP+4's last four digits, kept aside; empty for none

    // As --explain shows them: the address on one line as the components
    // give it (123 N MAIN ST APT 4B), the unit (APT 4B) and the box or
    // route (PO BOX 12, RR 2 BOX 45).
    std::string Address, UnitLabel, BoxLabel;
    std::string Line() const;
    void Write_Line(std::string& line) const;  // the same into line, replacing what it held
};

// Any number of threads may parse at once.
AddressParts Parse_Address(const AddressFields& fields);

// What a reading writes: every part, or only those that are compared,
// Address, UnitLabel and BoxLabel left empty, for a caller that shows none.
enum class PartTexts : std::uint8_t { Shown, Compared };
// Parse_Address into parts, whose every part is replaced: reading address
// after address into the same parts reuses their storage.
void Parse_Address(const AddressFields& fields, AddressParts& parts, PartTexts texts = PartTexts::Shown);

}  // namespace matchkey
