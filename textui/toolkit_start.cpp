#include "textui/toolkit_start.h"

#include "textui/forms/form_tables.h"
#include "textui/input/key_reading.h"
#include "textui/input/line_editor.h"
#include "textui/screen/console.h"
#include "textui/screen/screen_rects.h"
#include "textui/screen/screen_writing.h"
#include "textui/terminal/terminal.h"

namespace textui {

void Start_Toolkit(const char* program_name) {
    Start_Terminal(program_name);
    Console_Start();
    Init_Screen_Writing();
    Init_Key_Reading();
    Init_Screen_Rects();
    // The string, number and date conversions have nothing to start.
    Init_Line_Editor();
    Init_Form_Engine();
}

}  // namespace textui
