// Address standardization before matching: one address as lists write it in
// many ways, written one way, so that the key code gives its parts alike.
//
// The key itself is never made from this text (the key of a record is the
// key of its own text); matching compares the key parts of the standardized
// text. What it does, in this order:
//   - line breaks, tabs and commas are blanks; text is upper case, without
//     the key's punctuation (full stops, apostrophes, quotes);
//   - a zip written as ZIP+4 is cut to five digits, and one of three or four
//     digits (a spreadsheet dropped its leading zeros) gets them back;
//   - a city, state and zip written at the end of an address line are taken
//     off it, and fill the zip, city and state fields where those are empty;
//   - a first line without a number before a line that starts with one (a
//     name or a site), a second line without a number or unit after a street
//     line, a care-of second line, and words before the house number go;
//   - POST OFFICE BOX, POB, P O BOX become PO BOX; RURAL ROUTE becomes RR;
//     ATTENTION and CARE OF become ATTN and C/O;
//   - unit designators become one the key reads (STE 200 -> SUITE 200, #4B ->
//     APT 4B, 14TH FLOOR -> FLOOR 14); of several units only the first of the
//     most specific kind is kept (an apartment before a building before a
//     floor);
//   - the street type (the last one, after the street's name) becomes its
//     standard abbreviation (STREET -> ST, BOULEVARD -> BLVD), directions
//     before or after the name theirs (NORTH -> N), and FIRST to TWENTIETH
//     become 1ST to 20TH. A type or direction that is the street's name stays
//     (COURT in COURT ST, ST in ST JOHNS AVE), and a direction that is the
//     whole name is spelled out (W ST -> WEST ST).
#pragma once

#include <string>

#include "keying/record_keys.h"

namespace matchkey {

struct StandardAddress {
    std::string Line1, Line2, City, State, Zip;  // UTF-8, upper case where ASCII
    std::string Unit;  // the unit's identifier as written on the lines (4B for APT 04-B; BOX 45 on
                       // a rural route); empty for none
    // False when the lines hold the words they came with, as the key reads
    // them (case, blanks and the key's punctuation aside): then the key
    // parts of the lines are those of the record's own lines.
    bool LinesChanged = false;

    AddressFields Fields() const { return {Line1, Line2, City, State, Zip}; }
};

// Reuses out's storage. Any number of threads may standardize at once.
void Standardize_Address(const AddressFields& in, StandardAddress& out);
// The same for matching, where the key of in is at hand (own, a view of
// Key_Address of in): also the key parts of the standardized lines into
// lines (StreetPart, HouseNumber and AptSum as Key_Address of out.Fields()
// gives them; no key or zip part), taken from own where the lines are as the
// key read them, else worked out from the standardized words. Line1 and
// Line2 are written when write_lines; otherwise they are left empty, except
// where the lines had to be keyed as text (too long for the key, or with
// bytes beyond ASCII).
void Standardize_Address(const AddressFields& in, StandardAddress& out, const AddressKeyView& own, bool write_lines,
                         AddressKeyView& lines);

// Gives back the room the thread keeps for the lines of the next address
// where it has grown past kept bytes: a long line makes it as large as the
// line, and a process that keys for long (a database server's) should not
// hold that for the rest of its life. The next address takes room again.
void Release_Line_Room(std::size_t kept) noexcept;

// A city as matching compares it: upper case, without punctuation, one blank
// between words; SAINT, MOUNT and FORT as ST, MT and FT.
void Standardize_City(std::string_view city, std::string& out);

}  // namespace matchkey
