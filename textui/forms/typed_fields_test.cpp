/*
 * Runs typed fields through whole editing sessions: keys are scripted, Edit_Form consumes them,
 * and the tests compare the variable, the field text, the screen and the prompt. Make builds the
 * two-field form around a binding passed in as a lambda. The idle hook copies the message row into
 * a static string while a key is awaited, since the row is blank again once the prompt is
 * answered. A test with several cases calls SetUp again to get a fresh form and an empty prompt.
 */
#include "textui/forms/typed_fields.h"

#include <gtest/gtest.h>

#include <string>

#include "textui/forms/field_display.h"
#include "textui/forms/form_editing.h"
#include "textui/forms/form_test_support.h"

using namespace textui;

namespace {

// A string because the character takes more than one byte in UTF-8.
const std::string Fill = "·";

// One typed field at 10,3 with a string field after it at 10,5, in a ring;
// the screen's message row is watched while a prompt waits.
class TypedFieldTest : public FormTest {
  protected:
    BoundedString<40> after;
    // Static so that the captureless idle hook can write it; SetUp clears it because it outlives
    // each test.
    static std::string prompt;

    void SetUp() override {
        FormTest::SetUp();
        prompt.clear();
        Idle_Hook = [] {
            // Blank rows are skipped, so the last prompt is still there to compare after the row
            // has been cleared.
            const std::string row = Screen_Text(24);
            if (row.find_first_not_of(' ') != std::string::npos) prompt = Trim(row);
        };
    }
    static std::string Trim(const std::string& s) {
        const auto a = s.find_first_not_of(' ');
        const auto b = s.find_last_not_of(' ');
        return a == std::string::npos ? "" : s.substr(a, b - a + 1);
    }
    // Both fields exist before bind runs, and both have variables before anything is displayed. In
    // these tests flag 1 accepts empty text, 2 blanks a zero and 4 justifies to the right.
    template <typename Bind>
    void Make(std::uint16_t flags, Bind bind) {
        Create_Fields(2);
        Set_Field_Flags(flags);
        Add_Field(1, 2, 2, 2, 2, 10, 3);
        Add_Field(2, 1, 1, 1, 1, 10, 5);
        bind();
        Bind_String_Field(2, after, Text("*****"));
        Display_All_Fields();
    }
    static int Beeps() {
        int beeps = 0;
        // Counting one frequency leaves out other tone events, such as the stop at 0 Hz.
        for (const ToneEvent& t : Tones()) beeps += t.Hz == 750 ? 1 : 0;
        return beeps;
    }
    static std::string Range(const std::string& lower, const std::string& upper) {
        return "Error value must be in the range " + lower + " to " + upper + " - press any key & correct";
    }
};
std::string TypedFieldTest::prompt;

const std::string InvalidNumber = "Invalid number - press any key ... and make correction!";

TEST_F(TypedFieldTest, IntegerLimits) {
    const struct {
        const char* typed;
        const char* prompt_text;
    } cases[] = {
        {"0", "Error value must be in the range 1 to 100 - press any key & correct"},
        {"101", "Error value must be in the range 1 to 100 - press any key & correct"},
        {"1-2", "Invalid number - press any key ... and make correction!"},
        {"100", ""},
    };
    for (const auto& c : cases) {
        SetUp();
        std::int16_t value = 7;
        Make(1, [&] { Bind_Integer_Field(1, value, Text("#####"), 1, 100); });
        // AltD empties the field of its 7. The keys after the number serve both outcomes: on a
        // refusal x answers the prompt, otherwise Tab has moved on and x lands in the second
        // field. Esc then ends the editing.
        Script_Keys({keys::AltD});
        Script_Text(c.typed);
        Script_Keys({keys::Tab, 'x', keys::Esc});
        Edit_Form(1);
        EXPECT_EQ(prompt, c.prompt_text) << c.typed;
        if (*c.prompt_text) {
            EXPECT_EQ(Active_Settings().CurrentField, 1) << "the cursor stays in the field";
            EXPECT_EQ(Field(1).Text.Str(), c.typed);           // x answered the prompt; the typed text stays
            EXPECT_EQ(Screen_Text(24), std::string(80, ' '));  // the prompt went away
        } else {
            EXPECT_EQ(value, 100);
        }
    }
}

TEST_F(TypedFieldTest, EscAtThePromptRefillsFromTheVariable) {
    std::int16_t value = 42;
    Make(1, [&] { Bind_Integer_Field(1, value, Text("#####"), 1, 100); });
    // The Backspaces remove 42, and 500 is above the limit of 100. The first F10 raises the
    // prompt, Esc brings 42 back, and the second F10 finishes the form.
    Script_Keys({keys::Backspace, keys::Backspace});
    Script_Text("500");
    Script_Keys({keys::F10, keys::Esc, keys::F10});
    Edit_Form(1);
    EXPECT_EQ(Field(1).Text.Str(), "42");
    EXPECT_EQ(value, 42);
    EXPECT_EQ(Beeps(), 2);  // the prompt's, and the refused F10 then beeps as a key
}

TEST_F(TypedFieldTest, EmptyText) {
    std::int32_t value = 9;
    // With flag 1 an emptied field skips the limits: 0 is stored although the range is 1 to 5.
    // Without it, in the second half, empty text is no number and 9 survives.
    Make(1, [&] { Bind_Long_Field(1, value, Text("#####"), 1, 5); });
    Script_Keys({keys::Backspace, keys::Tab, keys::F10});
    Edit_Form(1);
    EXPECT_EQ(value, 0);  // accepted, stores 0
    EXPECT_EQ(prompt, "");

    SetUp();
    value = 9;
    Make(0, [&] { Bind_Long_Field(1, value, Text("#####"), 1, 5); });
    Script_Keys({keys::Backspace, keys::Tab, 'k', keys::Esc});
    Edit_Form(1);
    EXPECT_EQ(prompt, InvalidNumber);
    EXPECT_EQ(value, 9);
}

TEST_F(TypedFieldTest, ByteFieldTakesHexadecimal) {
    std::uint8_t value = 0;
    Make(1 | 2, [&] { Bind_Byte_Field(1, value, Text("***"), 0, 255); });
    // The dollar sign marks hexadecimal: 15 * 16 + 15 = 255, exactly the upper limit.
    Script_Text("$FF");
    Script_Keys({keys::F10});
    Edit_Form(1);
    EXPECT_EQ(value, 255);
    EXPECT_EQ(prompt, "");
}

TEST_F(TypedFieldTest, WordFieldAboveThirtyTwoThousand) {
    std::uint16_t value = 40000;
    Make(3, [&] { Bind_Word_Field(1, value, Text("#####"), 0, 65535); });
    EXPECT_EQ(Field(1).Text.Str(), "40000");
    // Del removes the final 0, leaving 4000, and the typed 1 makes 40001. That is above 32767, so
    // a signed 16-bit reading would come out negative.
    Script_Keys({keys::Del});  // the cursor stands on the last digit
    Script_Text("1");
    Script_Keys({keys::F10});
    Edit_Form(1);
    EXPECT_EQ(value, 40001);
}

TEST_F(TypedFieldTest, BlankWhenZero) {
    std::int16_t value = 0;
    Make(1 | 2, [&] { Bind_Integer_Field(1, value, Text("#####"), -5, 5); });
    EXPECT_EQ(Field(1).Text.Str(), "");
    SetUp();
    Make(1, [&] { Bind_Integer_Field(1, value, Text("#####"), -5, 5); });
    EXPECT_EQ(Field(1).Text.Str(), "0");
}

TEST_F(TypedFieldTest, RealWithTwoFixedDecimalsRightJustified) {
    Real value = 12.5;
    Make(1 | 4, [&] { Bind_Real_Field(1, value, Text("#####.##"), 2, 0, 99999); });
    EXPECT_EQ(Field(1).Text.Str(), "1250");
    EXPECT_EQ(Screen_Cells(10, 3, 8), Fill + Fill + Fill + "12.50");
    // The text becomes 12503, and the picture's point falls before the last two digits.
    Script_Text("3");
    Script_Keys({keys::Tab, keys::F10});
    Edit_Form(1);
    EXPECT_EQ(value, 125.03);
    EXPECT_EQ(prompt, "");
}

TEST_F(TypedFieldTest, RealWithFixedDecimalsLeftJustifiedIsRefused) {
    Real value = 12.5;
    Make(1, [&] { Bind_Real_Field(1, value, Text("#####.##"), 2, 0, 99999); });
    // The digits fill the places from the left, so 1250 leaves one gap before the point and two
    // after it. Even the untouched value cannot be read back.
    EXPECT_EQ(Screen_Cells(10, 3, 8), "1250" + Fill + "." + Fill + Fill);
    Script_Keys({keys::Tab, 'k', keys::Esc});
    Edit_Form(1);
    EXPECT_EQ(prompt, InvalidNumber);
    EXPECT_EQ(value, 12.5);
}

TEST_F(TypedFieldTest, RealWithAllDecimals) {
    Real value = 2.5;
    Make(1, [&] { Bind_Real_Field(1, value, Text("**********"), 255, 0.5, 10); });
    EXPECT_EQ(Field(1).Text.Str(), "2.5");
    // Three Backspaces remove 2.5, and 12.25 is above 10. After k keeps the text, Home and Del
    // take away the leading 1, and 2.25 is accepted.
    Script_Keys({keys::Backspace, keys::Backspace, keys::Backspace});
    Script_Text("12.25");
    Script_Keys({keys::Tab, 'k'});
    Script_Keys({keys::Home, keys::Del, keys::Tab, keys::F10});
    Edit_Form(1);
    EXPECT_EQ(prompt, Range("0.5", "10"));  // limits without trailing zeros
    EXPECT_EQ(value, 2.25);
}

TEST_F(TypedFieldTest, DateFields) {
    // The limits are built from four-digit years while the field uses two; they meet as day
    // numbers.
    const DayNumber earliest = Date_To_Days(Text("01/01/1990"), 2);
    const DayNumber latest = Date_To_Days(Text("12/31/2010"), 2);
    DayNumber value = 0;
    Make(1, [&] { Bind_Date_Field(1, value, Text("##/##/##"), 1, earliest, latest); });
    EXPECT_EQ(Field(1).Text.Str(), "");  // day 0 is blank, BlankWhenZero or not
    Script_Text("123199");
    Script_Keys({keys::F10});
    Edit_Form(1);
    EXPECT_EQ(value, Date_To_Days(Text("12/31/1999"), 2));
    EXPECT_EQ(Screen_Cells(10, 3, 8), "12/31/99");
    EXPECT_EQ(prompt, "");

    const struct {
        const char* typed;
        std::string prompt_text;
    } refused[] = {
        {"023099", "Error format is MM/DD/YY  - press any key ... and make correction!"},
        {"010180", Range("01/01/90", "12/31/10")},
    };
    for (const auto& c : refused) {
        SetUp();
        value = 0;
        Make(1, [&] { Bind_Date_Field(1, value, Text("##/##/##"), 1, earliest, latest); });
        Script_Text(c.typed);
        Script_Keys({keys::Tab, 'k', keys::Esc});
        Edit_Form(1);
        EXPECT_EQ(prompt, c.prompt_text) << c.typed;
        EXPECT_EQ(value, 0);
    }

    SetUp();
    // A nonzero day gives AltD something to erase. Without flag 1 the empty date is refused, even
    // though the limits would allow day 0.
    value = 5;
    Make(0, [&] { Bind_Date_Field(1, value, Text("##/##/##"), 1, 0, 65535); });
    Script_Keys({keys::AltD, keys::Tab, 'k', keys::Esc});
    Edit_Form(1);
    EXPECT_EQ(prompt, "Error format is MM/DD/YY  - press any key ... and make correction!");
}

TEST_F(TypedFieldTest, EmptyDateWithEmptyAcceptedStoresZero) {
    DayNumber value = 100;
    Make(1, [&] { Bind_Date_Field(1, value, Text("##/##/####"), 2, 0, 65535); });
    // Day 100 is April 11, 1900, which puts day 0 on January 1, 1900.
    EXPECT_EQ(Field(1).Text.Str(), "04111900");
    Script_Keys({keys::AltD, keys::F10});
    Edit_Form(1);
    EXPECT_EQ(value, 0);
}

}  // namespace
