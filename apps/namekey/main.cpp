// namekey: type a personal name and see its match key; "Again? " lets you
// edit the same name again.
#include <string>

#include "apps/form_program_arguments.h"
#include "matchkey/name_key.h"
#include "textui/forms/field_display.h"
#include "textui/forms/form_editing.h"
#include "textui/forms/form_tables.h"
#include "textui/input/yes_no.h"
#include "textui/screen/console.h"
#include "textui/screen/screen_writing.h"
#include "textui/toolkit_start.h"

using namespace textui;

namespace {

Text PersonName;
Text NameKeyText;
bool Again = false;  // the first prompt offers no

}  // namespace

int main(int argc, char** argv) {
    Take_Form_Program_Arguments(argc, argv, "namekey",
                                "Shows a form for one personal name on the terminal and its match key.");
    Start_Toolkit("namekey");
    Clear_Screen();
    Create_Fields(1);
    Set_Field_Flags(FlagEmptyAccepted | FlagAutoAdvance);
    Add_Field(1, 1, 1, 1, 1, 20, 5);
    Bind_String_Field(1, PersonName, Text(std::string(39, '*')));
    Active_Settings().KeyHook = Click_Goes_To_Field;  // a click on the name: onto the letter clicked
    do {
        Clear_Screen();
        Write_At(13, 5, 15, 0, Text("Name:"));
        Display_All_Fields();
        Edit_Form(1);
        NameKeyText = Match_Name(PersonName);
        Go_To_XY(12, 13);
        Write_Line(NameKeyText.View());
        Ask_Yes_No(25, 22, Text("Again? "), 1, Again);
    } while (Again);
    Clear_Screen();
    return 0;
}
