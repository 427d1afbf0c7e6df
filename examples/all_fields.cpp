// A form with a field of every kind: the form engine by example.
//
// Build with the project (target all_fields) and run build/examples/all_fields.
// Tab/Enter/arrows move between fields, F10 finishes, Esc leaves, F1 helps.
#include <string>

#include "textui/forms/field_display.h"
#include "textui/forms/form_editing.h"
#include "textui/forms/form_tables.h"
#include "textui/forms/typed_fields.h"
#include "textui/input/prompt_key.h"
#include "textui/input/yes_no.h"
#include "textui/screen/console.h"
#include "textui/screen/screen_rects.h"
#include "textui/screen/screen_writing.h"
#include "textui/toolkit_start.h"

using namespace textui;

namespace {

// The program's variables: the form reads them when it is displayed and
// writes a field's value back when the cursor leaves it.
BoundedString<10> Code;             // #: digits and - . E e
BoundedString<20> Surname;          // @: letters, space and , . : ;
BoundedString<30> Remark;           // *: any printable character
BoundedString<3> Country;           // !: any printable character, made upper case
std::uint8_t Percent = 50;          // byte 0..100
std::uint16_t Stock = 40000;        // word 0..65535
std::int16_t Offset = -5;           // integer -100..100
std::int32_t Population = 1234567;  // long 0..10 million
Real Price = 12.5;                  // real with two fixed decimals, right-justified
Real Ratio = 0.25;                  // real with as many decimals as it needs
DayNumber Birthday = 36524;         // MM/DD/YYYY, 1900..2000
DayNumber Expiry = 0;               // DD/MM/YY, no date yet

struct Row {
    const char* label;
    const char* picture;
};

const Row Rows[] = {
    {"Code (#)", "##########"},
    {"Surname (@)", "@@@@@@@@@@@@@@@@@@@@"},
    {"Remark (*)", "******************************"},
    {"Country (!)", "!!!"},
    {"Percent 0-100", "###"},
    {"Stock 0-65535", "#####"},
    {"Offset -100..100", "####"},
    {"Population", "########"},
    {"Price", "#####.##"},
    {"Ratio", "##########"},
    {"Birthday", "##/##/####"},
    {"Expiry", "##/##/##"},
};
constexpr std::uint8_t FieldCount = 12;

// F1 shows a line of help on the message row until a key is pressed; the
// hook swallows the key so the field does not beep.
void Help_Key(KeyCode& key, std::uint8_t&, std::uint8_t&) {
    if (key != keys::F1) return;
    KeyCode answer;
    Prompt_Key(1, 24, 0, 3, Center_Text(Text("Tab/Enter next field, Shift-Tab back, F10 done, Esc leave"), 80, ' '),
               answer);
    key = 0;
}

void Define_Form() {
    Create_Fields(FieldCount);
    for (std::uint8_t id = 1; id <= FieldCount; ++id) {
        const auto next = static_cast<std::uint8_t>(id % FieldCount + 1);
        const auto prev = static_cast<std::uint8_t>(id == 1 ? FieldCount : id - 1);
        Add_Field(id, prev, next, prev, next, 22, static_cast<std::uint8_t>(id + 3));
    }
    // Options are copied by each field when it is first bound.
    Set_Field_Flags(FlagEmptyAccepted | FlagBlankWhenZero);
    Bind_String_Field(1, Code, Text(Rows[0].picture));
    Bind_String_Field(2, Surname, Text(Rows[1].picture));
    Bind_String_Field(3, Remark, Text(Rows[2].picture));
    Bind_String_Field(4, Country, Text(Rows[3].picture));
    Bind_Byte_Field(5, Percent, Text(Rows[4].picture), 0, 100);
    Bind_Word_Field(6, Stock, Text(Rows[5].picture), 0, 65535);
    Bind_Integer_Field(7, Offset, Text(Rows[6].picture), -100, 100);
    Bind_Long_Field(8, Population, Text(Rows[7].picture), 0, 10000000);
    Set_Field_Flags(FlagEmptyAccepted | FlagBlankWhenZero |
                    FlagRightJustify);  // a fixed-decimal real must be right-justified
    Bind_Real_Field(9, Price, Text(Rows[8].picture), 2, 0, 99999.99);
    Set_Field_Flags(FlagEmptyAccepted | FlagBlankWhenZero);
    Bind_Real_Field(10, Ratio, Text(Rows[9].picture), 255, 0, 1);
    Bind_Date_Field(11, Birthday, Text(Rows[10].picture), 2, 0, 36889);  // up to 12/31/2000
    Bind_Date_Field(12, Expiry, Text(Rows[11].picture), 5, 0, 65535);
    Add_Message(3, 0, 20, Text("Anything you like, up to 30 characters"));
    Active_Settings().KeyHook = Help_Key;
}

// Esc and F10 end the form with the message of the field they were pressed
// in still shown; the results go without it.
void Hide_Message_Left_Shown() {
    const std::uint8_t last = Active_Settings().CurrentField;
    if (last >= 1 && last <= FieldCount && Field(last).MessageX <= 80) Hide_Field_Message(last);
}

void Show_Values() {
    const std::string line = "Stored: " + Code.Str() + " | " + Surname.Str() + " | " + Country.Str() + " | " +
                             std::to_string(Percent) + "% | " + std::to_string(Stock) + " | " + std::to_string(Offset) +
                             " | " + Real_To_Text(Price, 2).Str() + " | " + Real_To_Text(Ratio, 255).Str() + " | " +
                             Days_To_Date(Birthday, 2).Str();
    Write_At(1, 18, 10, 0, Text(line));
}

}  // namespace

int main() {
    Start_Toolkit("all_fields");
    Define_Form();
    bool again = true;
    while (again) {
        Clear_Screen();
        Write_At(2, 2, 15, 1, Text(" Every kind of field - F1 help "));
        for (std::uint8_t i = 0; i < FieldCount; ++i) {
            Write_At(3, static_cast<std::uint8_t>(i + 4), 15, 0, Text(Rows[i].label));
        }
        Display_All_Fields();
        Edit_Form(1);
        Hide_Message_Left_Shown();
        Show_Values();
        Ask_Yes_No(25, 22, Text("Again? "), 1, again);
    }
    Clear_Screen();
    return 0;
}
