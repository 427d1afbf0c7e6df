/*
 * Moves values between form fields and the numeric or date variables behind them. Binding stores
 * the limits and the variable's address, formatting turns the variable into field text, storing
 * parses the text back, and validation decides whether the text is acceptable. The field's Kind
 * selects the branch in each direction and has to agree with the type behind the untyped address.
 * A check returns 0 for accepted text, 1 for refused text and 2 when Esc refilled the field. The
 * integer and date checks find their field through the shared CurrentField setting, which
 * Validate_Typed_Field sets around them.
 */
#include "textui/forms/typed_fields.h"

#include <string>

#include "textui/forms/field_display.h"
#include "textui/input/prompt_key.h"
#include "textui/screen/screen_rects.h"

namespace textui {

namespace {

// The cast is unchecked, so T must be the type the field was bound with. The field refers to the
// variable by address, so the variable has to outlive the field's use.
template <typename T>
T& Value_Of(const FieldRecord& f) {
    return *static_cast<T*>(f.Variable.Address);
}

// The field's number as a 32-bit value, read with its kind's width and sign.
std::int32_t Integer_Value(const FieldRecord& f) {
    // Bytes and words are read unsigned: a word of 40000 stays 40000 and does not turn into
    // -25536. The default branch reads four bytes, so only integer kinds may come here.
    switch (f.Kind) {
        case KindByte: return Value_Of<std::uint8_t>(f);
        case KindWord: return Value_Of<std::uint16_t>(f);
        case KindInteger: return Value_Of<std::int16_t>(f);
        default: return Value_Of<std::int32_t>(f);
    }
}

// The limits are stored before the binding, which formats the variable.
FieldLimits& Limits_Of(std::uint8_t id) {
    // The ID is checked before Field(id) is used, because the binders write through the returned
    // reference.
    Check_Field_ID(id);
    return Field(id).Limits;
}

void Bind_Typed(std::uint8_t id, FieldKind kind, void* variable, const Text& picture) {
    Bind_Field_Variable(id, kind, {variable, nullptr, nullptr}, picture);
}

// The four integer kinds differ only in their variable's type and the limit
// fields they use.
template <typename T>
void Bind_Integer(std::uint8_t id, FieldKind kind, T& variable, const Text& picture, T FieldLimits::*lower_limit,
                  T FieldLimits::*upper_limit, T lower, T upper) {
    FieldLimits& l = Limits_Of(id);
    l.*upper_limit = upper;
    l.*lower_limit = lower;
    Bind_Typed(id, kind, &variable, picture);
}

// Stripped display text: what a real field's number reads as.
Text Display_Number(const FieldRecord& f) {
    // Merging with the picture first puts the literal point back, then the fill characters are
    // stripped. With picture #####.## and right justification, 1250 reads as 12.50. Left
    // justified, a fill character stays between 1250 and the point, and the result is no valid
    // number.
    return Strip_Char('B', Active_Settings().FillChar, Merge_Picture(Text(f.Text), Text(f.Picture), f.RightJustify));
}

// The prompt pattern: Esc refills the field from its variable (result 2).
int Refused(std::uint8_t id, KeyCode key) {
    // Any other key leaves the typed text in place to be corrected. The cursor moves after the
    // refill because the new text can have another length.
    if (key != keys::Esc) return 1;
    Field(id).Text = Format_Field_Value(id);
    Cursor_To_End(id);
    return 2;
}

// Returns the key that answered the prompt. The checks hand it to Refused, where it decides
// between keeping and refilling the text.
KeyCode Prompt(const std::string& text) {
    Form_Beep();
    const FormSettings& s = Active_Settings();
    KeyCode key = 0;
    Prompt_Key(1, s.MessageRow, s.MessageFore, s.MessageBack, Center_Text(Text(text), 80, ' '), key);
    return key;
}

}  // namespace

void Bind_Byte_Field(std::uint8_t id, std::uint8_t& variable, const Text& picture, std::uint8_t lower,
                     std::uint8_t upper) {
    Bind_Integer(id, KindByte, variable, picture, &FieldLimits::ByteLower, &FieldLimits::ByteUpper, lower, upper);
}

void Bind_Word_Field(std::uint8_t id, std::uint16_t& variable, const Text& picture, std::uint16_t lower,
                     std::uint16_t upper) {
    Bind_Integer(id, KindWord, variable, picture, &FieldLimits::WordLower, &FieldLimits::WordUpper, lower, upper);
}

void Bind_Integer_Field(std::uint8_t id, std::int16_t& variable, const Text& picture, std::int16_t lower,
                        std::int16_t upper) {
    Bind_Integer(id, KindInteger, variable, picture, &FieldLimits::IntegerLower, &FieldLimits::IntegerUpper, lower,
                 upper);
}

void Bind_Long_Field(std::uint8_t id, std::int32_t& variable, const Text& picture, std::int32_t lower,
                     std::int32_t upper) {
    Bind_Integer(id, KindLong, variable, picture, &FieldLimits::LongLower, &FieldLimits::LongUpper, lower, upper);
}

void Bind_Real_Field(std::uint8_t id, Real& variable, const Text& picture, std::uint8_t decimals, Real lower,
                     Real upper) {
    FieldLimits& l = Limits_Of(id);
    l.RealUpper = upper;
    l.RealLower = lower;
    // Decimals must be set before the binding formats the variable: with 2 decimals 12.5 becomes
    // 1250, with another count the digits would differ.
    Field(id).Decimals = decimals;
    Bind_Typed(id, KindReal, &variable, picture);
}

void Bind_Date_Field(std::uint8_t id, DayNumber& variable, const Text& picture, DateFormat format, DayNumber earliest,
                     DayNumber latest) {
    FieldLimits& l = Limits_Of(id);
    // The first formatting already needs the date format. The limits are day numbers, so they
    // compare the same way in any format.
    l.Format = format;
    l.Latest = latest;
    l.Earliest = earliest;
    Bind_Typed(id, KindDate, &variable, picture);
}

Text Format_Typed_Value(const FieldRecord& f) {
    switch (f.Kind) {
        case KindByte:
        case KindWord:
        case KindInteger:
        case KindLong: {
            const std::int32_t value = Integer_Value(f);
            if (f.BlankWhenZero && value == 0) return Text();
            return Long_To_Text(value);
        }
        case KindReal: {
            const Real value = Value_Of<Real>(f);
            if (f.BlankWhenZero && value == 0) return Text();
            Text text = Real_To_Text(value, f.Decimals);
            // With fixed decimals the picture supplies the point, so it is taken out of the text:
            // 12.50 becomes 1250. Last_Char_Pos counts from 1 and gives 0 when there is no point,
            // hence the test and the subtraction.
            if (f.Decimals != AllDecimals) {
                if (const std::uint8_t point = Last_Char_Pos('.', text)) {
                    std::string s(text.View());
                    s.erase(point - 1u, 1);
                    text = s;
                }
            }
            return text;
        }
        case KindDate: {
            const DayNumber value = Value_Of<DayNumber>(f);
            if (f.BlankWhenZero && value == 0) return Text();
            return Keep_Digits(Days_To_Date(value, f.Limits.Format));
        }
        default: return Text();
    }
}

// No limits are checked here, so the text should have passed Validate_Typed_Field first. A byte
// keeps just the low eight bits of the parsed number: 300 would be stored as 44.
void Store_Typed_Value(FieldRecord& f) {
    const Text text(f.Text);
    switch (f.Kind) {
        case KindByte: Value_Of<std::uint8_t>(f) = static_cast<std::uint8_t>(Text_To_Int(text) & 0xFF); break;
        case KindWord: Value_Of<std::uint16_t>(f) = static_cast<std::uint16_t>(Text_To_Int(text)); break;
        case KindInteger: Value_Of<std::int16_t>(f) = Text_To_Int(text); break;
        case KindLong: Value_Of<std::int32_t>(f) = Text_To_Long(text); break;
        case KindReal: Value_Of<Real>(f) = Text_To_Real(Display_Number(f)); break;
        case KindDate:
            // Empty text stands for day 0 and is never passed to the date conversion.
            Value_Of<DayNumber>(f) = f.Text.Empty() ? DayNumber{0} : Date_To_Days(text, f.Limits.Format);
            break;
        default: break;
    }
}

// Works on CurrentField, with both limits inclusive. The text is parsed as 32 bits even for
// narrower kinds, so 70000 in a word field is compared with the limits and not wrapped to 4464.
int Check_Integer_Text(std::int32_t lower, std::int32_t upper) {
    const std::uint8_t id = Active_Settings().CurrentField;
    std::int32_t value = 0;
    if (!Try_Text_To_Long(Text(Field(id).Text), value)) return Refused(id, Show_Invalid_Number());
    if (value < lower || value > upper) return Refused(id, Show_Range_Error(Long_To_Text(lower), Long_To_Text(upper)));
    return 0;
}

int Check_Date_Text() {
    const std::uint8_t id = Active_Settings().CurrentField;
    const FieldRecord& f = Field(id);
    const Text text(f.Text);
    const DateFormat format = f.Limits.Format;
    // This test comes first so that only a real date is converted and compared. February 30 is
    // refused here, and so is empty text.
    if (!Valid_Date(text, format)) return Refused(id, Show_Date_Format_Error(format));
    const DayNumber days = Date_To_Days(text, format);
    if (days < f.Limits.Earliest || days > f.Limits.Latest) {
        return Refused(
            id, Show_Range_Error(Days_To_Date(f.Limits.Earliest, format), Days_To_Date(f.Limits.Latest, format)));
    }
    return 0;
}

int Validate_Typed_Field(std::uint8_t id) {
    // The checks work on the current field, the one being left or finished.
    FormSettings& s = Active_Settings();
    const std::uint8_t current = s.CurrentField;
    s.CurrentField = id;
    const FieldRecord& f = Field(id);
    const FieldLimits& l = f.Limits;
    int result = 0;
    switch (f.Kind) {
        case KindByte: result = Check_Integer_Text(l.ByteLower, l.ByteUpper); break;
        case KindWord: result = Check_Integer_Text(l.WordLower, l.WordUpper); break;
        case KindInteger: result = Check_Integer_Text(l.IntegerLower, l.IntegerUpper); break;
        case KindLong: result = Check_Integer_Text(l.LongLower, l.LongUpper); break;
        case KindReal: {
            Real value = 0;
            // Reads the same text that Store_Typed_Value parses, so the number checked is the
            // number stored: 12503 under a right-justified #####.## counts as 125.03.
            if (!Try_Text_To_Real(Display_Number(f), value)) {
                result = Refused(id, Show_Invalid_Number());
            } else if (value < l.RealLower || value > l.RealUpper) {
                result = Refused(
                    id, Show_Range_Error(Real_To_Text(l.RealLower, f.Decimals), Real_To_Text(l.RealUpper, f.Decimals)));
            }
            break;
        }
        case KindDate: result = Check_Date_Text(); break;
        default: break;
    }
    // Each case breaks out of the switch and none returns, so the previous current field comes
    // back after a refusal too.
    s.CurrentField = current;
    return result;
}

KeyCode Show_Invalid_Number() { return Prompt("Invalid number - press any key ... and make correction!"); }

KeyCode Show_Range_Error(const Text& lower, const Text& upper) {
    // The prompt has one row of 80 columns. The fixed words take 63, leaving 17 for both limits;
    // the full 32-bit range needs 21, so the last four characters of the key hint are cut.
    const std::string text = "Error value must be in the range " + BoundedString<80>(lower).Str() + " to " +
                             BoundedString<80>(upper).Str() + " - press any key & correct";
    return Prompt(text.substr(0, 80));
}

KeyCode Show_Date_Format_Error(DateFormat format) {
    return Prompt(std::string("Error format is ") + Date_Format_Name(format) +
                  "  - press any key ... and make correction!");
}

}  // namespace textui
