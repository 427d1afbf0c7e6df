/*
 * Lays a field's text into its picture, draws the result and keeps the field's cursor index and
 * screen column in step with the text. Binding records the variable and picture, takes over the
 * pending options once and formats the value. From then on the field's Text is a working copy:
 * Display_All_Fields reads it afresh from the variables and Store_Field_Value writes it back.
 * Character and picture positions count from 1, so a cell's screen column is X + position - 1.
 */
#include "textui/forms/field_display.h"

#include "textui/forms/typed_fields.h"
#include "textui/screen/screen_writing.h"

namespace textui {

bool Is_Input_Position(char c) { return c == '#' || c == '@' || c == '*' || c == '!'; }

void Bind_Field_Variable(std::uint8_t id, FieldKind kind, const FieldVariable& variable, const Text& picture) {
    Check_Field_ID(id);
    FieldRecord& f = Field(id);
    f.Kind = kind;
    f.Variable = variable;
    f.Picture = picture;
    f.Capacity = Count_Input_Positions(f.Picture);
    // A field bound a second time keeps the options of its first binding, even if the pending ones
    // have changed since.
    if (!f.OptionsApplied) Apply_Field_Options(id);
    // Formatted once the field has its options: BlankWhenZero shapes the
    // text of a number or a date (a string's text is its variable's either way).
    f.Text = Format_Field_Value(id);
    // Format_Field_Value placed the cursor by the old Text, so it must be placed again now that
    // Text is assigned.
    Cursor_To_End(id);
}

std::uint8_t Count_Input_Positions(const Text& picture) {
    std::uint8_t count = 0;
    for (char c : picture.View()) count = static_cast<std::uint8_t>(count + (Is_Input_Position(c) ? 1 : 0));
    return count;
}

// Finds the cell where the next typed character would show, counted from 1: with 12 in ##/## two
// positions are passed, the slash is skipped and the result is 4. A full text gives the picture's
// length plus 1, which Cursor_To_End takes as the sign that no cell is free.
std::uint8_t Next_Input_Position(const Text& text, const Text& picture) {
    std::size_t passed = 0;
    for (std::size_t i = 0; i < picture.Length; ++i) {
        if (!Is_Input_Position(picture.Chars[i])) continue;
        if (passed == text.Length) return static_cast<std::uint8_t>(i + 1);
        ++passed;
    }
    return static_cast<std::uint8_t>(picture.Length + 1);
}

std::uint8_t Last_Input_Position(const Text& picture) {
    for (std::size_t i = picture.Length; i > 0; --i) {
        if (Is_Input_Position(picture.Chars[i - 1])) return static_cast<std::uint8_t>(i);
    }
    return 0;
}

Text Merge_Picture(const Text& text, const Text& picture, bool right_justify) {
    const char fill = TablesCreated ? Active_Settings().FillChar : '\xFA';
    Text result = picture;
    if (!right_justify) {
        std::size_t literals = 0;
        for (std::size_t i = 1; i <= picture.Length; ++i) {
            if (!Is_Input_Position(picture.Chars[i - 1])) {
                ++literals;
                continue;
            }
            // k is the character that belongs in this cell: with 12 in ##/##, cell 4 has one
            // literal before it, so k is 3, past the text, and the cell gets the fill character.
            const std::size_t k = i - literals;
            result.Chars[i - 1] = k <= text.Length ? text.Chars[k - 1] : fill;
        }
    } else {
        // Working from the right drops the start of a text that is too long: ABCDEFG in five
        // positions shows CDEFG, where the left-justified branch shows ABCDE.
        std::size_t k = text.Length;
        for (std::size_t i = picture.Length; i >= 1; --i) {
            if (!Is_Input_Position(picture.Chars[i - 1])) continue;
            result.Chars[i - 1] = k > 0 ? text.Chars[k - 1] : fill;
            if (k > 0) --k;
        }
    }
    return result;
}

void Cursor_To_End(std::uint8_t id) {
    FieldRecord& f = Field(id);
    // Here the index is the text's length, so it is 0 for an empty text and may exceed Capacity,
    // while the column stays on the last input position.
    if (f.RightJustify) {
        f.CursorIndex = f.Text.Length;
        f.CursorCol = static_cast<std::uint8_t>(Last_Input_Position(f.Picture) + f.X - 1);
        return;
    }
    std::size_t index = f.Text.Empty() ? 1 : f.Text.Length + 1;
    if (index > f.Capacity) index = f.Capacity;
    f.CursorIndex = static_cast<std::uint8_t>(index);
    // A full text leaves the cursor on its last character, which is where the
    // next overwrite goes: the last input position, even when literals follow
    // it. A picture without input positions keeps it on its last cell.
    std::size_t p = Next_Input_Position(f.Text, f.Picture);
    if (p > f.Picture.Length) {
        const std::size_t last = Last_Input_Position(f.Picture);
        p = last > 0 ? last : f.Picture.Length;
    }
    f.CursorCol = static_cast<std::uint8_t>(p + f.X - 1);
}

void Cursor_To_Column(std::uint8_t id, int column) {
    FieldRecord& f = Field(id);
    if (f.RightJustify) return Cursor_To_End(id);
    std::size_t index = 0;
    for (std::size_t p = 0; p < f.Picture.Length; ++p) {
        if (!Is_Input_Position(f.Picture.Chars[p])) continue;
        ++index;
        if (static_cast<int>(f.X + p) < column) continue;
        // The cell just after the text is still accepted, as typing continues there: with abcd
        // starting at column 10, column 14 gives index 5.
        if (index > f.Text.Length + 1u) break;  // past the text
        f.CursorIndex = static_cast<std::uint8_t>(index);
        f.CursorCol = static_cast<std::uint8_t>(f.X + p);
        return;
    }
    Cursor_To_End(id);
}

void Apply_Field_Options(std::uint8_t id) {
    Check_Field_ID(id);
    FieldRecord& f = Field(id);
    f.EmptyAccepted = FieldOptions.EmptyAccepted;
    f.BlankWhenZero = FieldOptions.BlankWhenZero;
    f.RightJustify = FieldOptions.RightJustify;
    f.ClearOnFirstKey = FieldOptions.ClearOnFirstKey;
    f.Allowed = AllowedChars;
    f.Excluded = ExcludedChars;
    f.AutoAdvance = FieldOptions.AutoAdvance;
    Cursor_To_End(id);
    f.OptionsApplied = true;
}

Text Format_Field_Value(std::uint8_t id) {
    FieldRecord& f = Field(id);
    Text result;
    switch (f.Kind) {
        case KindString: result = f.Variable.ReadText(f.Variable.Address); break;
        case KindNone:  // an unbound field shows nothing but its picture
            break;
        default: result = Format_Typed_Value(f); break;
    }
    Cursor_To_End(id);
    return result;
}

void Store_Field_Value(std::uint8_t id) {
    FieldRecord& f = Field(id);
    switch (f.Kind) {
        case KindString: f.Variable.WriteText(f.Variable.Address, f.Text.View()); break;
        case KindNone: break;
        default: Store_Typed_Value(f); break;
    }
}

void Display_All_Fields() {
    if (!TablesCreated) Form_Error(0, ErrorNotCreated);
    FormSettings& s = Active_Settings();
    for (std::uint8_t id = 1; id <= s.FieldCount; ++id) {
        // Typed text that has not been stored is lost here, as Text is read again from the
        // variable.
        Field(id).Text = Format_Field_Value(id);
        Cursor_To_End(id);
        Draw_Inactive_Field(id);
    }
    s.Displayed = true;
}

namespace {
void Draw_Field(std::uint8_t id, std::uint8_t fore, std::uint8_t back) {
    const FieldRecord& f = Field(id);
    Write_At(f.X, f.Y, fore, back, Merge_Picture(Text(f.Text), Text(f.Picture), f.RightJustify));
}
}  // namespace

void Draw_Active_Field(std::uint8_t id) {
    const FormSettings& s = Active_Settings();
    Draw_Field(id, s.ActiveFore, s.ActiveBack);
}

void Draw_Inactive_Field(std::uint8_t id) {
    const FormSettings& s = Active_Settings();
    Draw_Field(id, s.InactiveFore, s.InactiveBack);
}

}  // namespace textui
