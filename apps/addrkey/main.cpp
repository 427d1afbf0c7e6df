// addrkey: type an address into a five-field form and see the parts of its
// match key; "Again? " lets you edit the same address again.
#include <string>

#include "apps/form_program_arguments.h"
#include "keying/record_keys.h"
#include "matchkey/address_key.h"
#include "textui/forms/field_display.h"
#include "textui/forms/form_editing.h"
#include "textui/forms/form_tables.h"
#include "textui/input/key_reading.h"
#include "textui/input/yes_no.h"
#include "textui/screen/console.h"
#include "textui/screen/screen_writing.h"
#include "textui/toolkit_start.h"

using namespace matchkey;
using namespace textui;

namespace {

AddressRecord Address;
Text AddressKeyText;  // the key; the program shows only its parts
bool Again = false;   // the first prompt offers no

struct FormField {
    std::uint8_t id, x, y, up, down, prev, next;
    const char* picture;
};

// Pictures as wide as the fields the batch tool and the other front ends cut
// to, so that a key typed here equals theirs.
const std::string Line1Picture(Line1Capacity, '*');
const std::string Line2Picture(Line2Capacity, '*');
const std::string CityPicture(CityCapacity, '*');
const std::string StatePicture(StateCapacity, '*');
const std::string ZipPicture(ZipCapacity, '#');

void Define_Form() {
    Create_Fields(5);
    Set_Field_Flags(FlagEmptyAccepted | FlagAutoAdvance);
    const FormField fields[] = {
        {1, 20, 5, 5, 2, 5, 2, Line1Picture.c_str()}, {2, 20, 6, 1, 3, 1, 3, Line2Picture.c_str()},
        {3, 20, 7, 2, 4, 2, 4, CityPicture.c_str()},  {4, 41, 7, 3, 5, 3, 5, StatePicture.c_str()},
        {5, 50, 7, 4, 1, 4, 1, ZipPicture.c_str()},
    };
    for (const FormField& f : fields) Add_Field(f.id, f.up, f.down, f.prev, f.next, f.x, f.y);
    Bind_String_Field(1, Address.Line1, Text(fields[0].picture));
    Bind_String_Field(2, Address.Line2, Text(fields[1].picture));
    Bind_String_Field(3, Address.City, Text(fields[2].picture));
    Bind_String_Field(4, Address.State, Text(fields[3].picture));
    Bind_String_Field(5, Address.Zip, Text(fields[4].picture));
    Active_Settings().KeyHook = Click_Goes_To_Field;  // a click on a field: there
}

void Write_Labels() {
    Write_At(11, 5, 15, 0, Text("Address:"));
    Write_At(14, 7, 15, 0, Text("City:"));
    Write_At(37, 7, 15, 0, Text("St:"));
    Write_At(45, 7, 15, 0, Text("Zip:"));
}

void Write_Result(int row, const std::string& line) {
    Go_To_XY(12, row);
    Write_Line(line);
}

void Write_Key_Parts() {
    Write_Result(13, "zipcode - " + AddressKeyParts.ZipPart.Str());
    Write_Result(14, "Street  - " + AddressKeyParts.StreetPart.Str());
    Write_Result(15, "Street# - " + std::to_string(AddressKeyParts.HouseNumber));
    Write_Result(16, "Apt     - " + std::to_string(AddressKeyParts.AptSum));
}

}  // namespace

int main(int argc, char** argv) {
    Take_Form_Program_Arguments(argc, argv, "addrkey",
                                "Shows a form for one address on the terminal and the parts of its match key.");
    Start_Toolkit("addrkey");
    Address = AddressRecord{};
    Clear_Screen();
    Define_Form();
    do {
        Clear_Screen();
        Write_Labels();
        Display_All_Fields();
        Edit_Form(1);
        AddressKeyText = Match_Address(Address);
        Write_Key_Parts();
        Ask_Yes_No(25, 22, Text("Again? "), 1, Again);
    } while (Again);
    Clear_Screen();
    return 0;
}
