// Any stream of keys into a form of every field kind. After every key: each
// field's text within 80 characters and its capacity, its cursor within its
// range, and the string variables holding only what could have been stored.
#include <cstdint>
#include <cstdlib>

#include "textui/forms/field_display.h"
#include "textui/forms/form_editing.h"
#include "textui/forms/form_tables.h"
#include "textui/forms/typed_fields.h"
#include "textui/input/line_editor.h"
#include "textui/testing/scripted_console.h"

using namespace textui;

namespace {

BoundedString<10> Digits;
BoundedString<20> Letters;
BoundedString<8> Upper;
std::uint8_t Byte;
std::uint16_t Word;
std::int16_t Integer;
std::int32_t Long;
Real Fixed, Free;
DayNumber Date1, Date2;
constexpr std::uint8_t Fields = 11;

void Check_Field(std::uint8_t id) {
    const FieldRecord& f = Field(id);
    if (f.Text.Length > 80 || f.Text.Length > f.Capacity) std::abort();
    if (f.RightJustify) {
        if (f.CursorIndex > f.Text.Length) std::abort();
    } else if (f.CursorIndex < 1 || f.CursorIndex > f.Capacity || f.CursorIndex > f.Text.Length + 1) {
        std::abort();
    }
    if (f.CursorCol + 1 < f.X || f.CursorCol > f.X + f.Picture.Length - 1) std::abort();
}

template <std::size_t N>
void Check_Variable(const BoundedString<N>& v, std::uint8_t capacity) {
    if (v.Length > capacity) std::abort();
    for (char c : v.View()) {
        if (c < 32 || c > 126) std::abort();
    }
}

void Check_All(KeyCode&, std::uint8_t&, std::uint8_t&) {
    for (std::uint8_t id = 1; id <= Fields; ++id) Check_Field(id);
    Check_Variable(Digits, 5);
    Check_Variable(Letters, 12);
    Check_Variable(Upper, 3);
}

void Define_Form(const std::uint8_t* data, std::size_t size) {
    Start_Scripted_Console(/*mouse=*/true);
    Init_Line_Editor();
    Init_Form_Engine();
    Digits = Letters = Upper = "";
    Byte = 0;
    Word = 0;
    Integer = 0;
    Long = 0;
    Fixed = Free = 0;
    Date1 = Date2 = 0;
    Create_Fields(Fields);
    // The options come from the data too: each field may get any of them.
    for (std::uint8_t id = 1; id <= Fields; ++id) {
        const std::uint8_t next = id % Fields + 1;
        const std::uint8_t prev = id == 1 ? Fields : id - 1;
        Add_Field(id, prev, next, prev, next, 20, id);
    }
    auto flags = [&](std::size_t i) { Set_Field_Flags(static_cast<std::uint16_t>(i < size ? data[i] : 1)); };
    flags(0);
    Bind_String_Field(1, Digits, Text("##-###"));
    flags(1);
    Bind_String_Field(2, Letters, Text("@@@@@@@@@@@@"));
    flags(2);
    Bind_String_Field(3, Upper, Text("(!!!)"));
    flags(3);
    Bind_Byte_Field(4, Byte, Text("###"), 1, 200);
    Bind_Word_Field(5, Word, Text("#####"), 0, 60000);
    Bind_Integer_Field(6, Integer, Text("######"), -500, 500);
    Bind_Long_Field(7, Long, Text("###########"), -100000, 100000);
    Set_Field_Flags(FlagEmptyAccepted | FlagRightJustify);  // a fixed-decimal real works right-justified
    Bind_Real_Field(8, Fixed, Text("####.##"), 2, -99, 999);
    flags(4);
    Bind_Real_Field(9, Free, Text("**********"), 255, 0, 1e6);
    Bind_Date_Field(10, Date1, Text("##/##/##"), 1, 100, 60000);
    Bind_Date_Field(11, Date2, Text("##/##/####"), 6, 0, 65535);
    Active_Settings().KeyHook = Check_All;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Define_Form(data, size);
    for (std::size_t i = 5; i < size; ++i) Script_Key(data[i]);
    try {
        for (int run = 0; run < 50 && Script_Steps_Left() > 0; ++run) {
            Edit_Form(static_cast<std::uint8_t>(run % 12));
            std::uint8_t id = 0, action = 0;
            KeyCode key = 0;
            Check_All(key, id, action);
        }
    } catch (const ScriptExhausted&) {
        // The keys ran out while the form waited for more.
    } catch (const ScriptStopped&) {
        std::abort();  // the form engine stopped on its own: a fault
    }
    return 0;
}
