// The form engine's state: up to ten tables (forms) of up to 40 fields, each
// table's settings, the field records, the options new fields copy, and the
// reporter of programming errors.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "common/bounded_string.h"
#include "common/char_set.h"
#include "textui/input/key_reading.h"
#include "textui/text/conversions.h"
#include "textui/text/dates.h"

namespace textui {

using matchkey::BoundedString;
using matchkey::CharSet;
using matchkey::Text;

inline constexpr int MaxInputFields = 40;
inline constexpr int MaxTables = 10;

// Exit status of a stop after a programming error of the calling program.
inline constexpr int FormErrorExitCode = 10;

enum FieldKind : std::uint8_t {
    KindNone = 0,
    KindString = 1,
    KindByte = 2,
    KindWord = 3,
    KindInteger = 4,
    KindLong = 5,
    KindReal = 6,
    KindDate = 9,
};

// Hook actions.
enum HookAction : std::uint8_t { NoAction = 0, RefillField = 1, RedisplayForm = 2, EndForm = 99 };

// A hook is any callable, so that it can carry the program's context (a
// lambda with captures); an empty one does nothing.
using MoveHookProc = std::function<void(std::uint8_t& field_id, std::uint8_t& action)>;
using KeyHookProc = std::function<void(KeyCode& key, std::uint8_t& field_id, std::uint8_t& action)>;
using InsertHookProc = std::function<void(bool insert)>;

void No_Move_Hook(std::uint8_t& field_id, std::uint8_t& action);
void No_Key_Hook(KeyCode& key, std::uint8_t& field_id, std::uint8_t& action);
// Insert mode shows the underline cursor, overwrite mode the block.
void Cursor_Shape_Hook(bool insert);

struct FormSettings {
    std::uint8_t ActiveFore;
    std::uint8_t ActiveBack;
    std::uint8_t InactiveFore;
    std::uint8_t InactiveBack;
    std::uint8_t MessageFore;
    std::uint8_t MessageBack;
    std::uint8_t FieldCount;
    std::uint8_t CurrentField;
    bool EscapeEnds;
    bool FieldsCreated;
    bool Displayed;
    bool BeepOn;
    char FillChar;
    std::uint8_t MessageRow;
    bool InsertMode;
    MoveHookProc LeaveHook;
    MoveHookProc EnterHook;
    KeyHookProc KeyHook;
    InsertHookProc InsertHook;
    KeyCode FinishKey;
};

// The program variable a field is bound to. A string variable of any
// capacity is read and written through the two procedures its binding chose.
struct FieldVariable {
    void* Address = nullptr;
    Text (*ReadText)(const void* address) = nullptr;
    void (*WriteText)(void* address, std::string_view text) = nullptr;
};

// Kind-specific limits, upper limit first.
struct FieldLimits {
    std::uint8_t ByteUpper = 0, ByteLower = 0;
    std::uint16_t WordUpper = 0, WordLower = 0;
    std::int16_t IntegerUpper = 0, IntegerLower = 0;
    std::int32_t LongUpper = 0, LongLower = 0;
    Real RealUpper = 0, RealLower = 0;
    DateFormat Format = 1;
    DayNumber Latest = 0, Earliest = 0;
};

struct FieldRecord {
    std::uint8_t Up;
    std::uint8_t Down;
    std::uint8_t Prev;
    std::uint8_t Next;
    std::uint8_t X;
    std::uint8_t Y;
    BoundedString<80> Message;
    std::uint8_t MessageX;  // 0 centred; above 80 no message
    std::uint8_t MessageY;
    std::uint8_t CursorCol;
    std::uint8_t CursorIndex;
    std::uint8_t Capacity;
    BoundedString<80> Text;
    BoundedString<80> Picture;
    bool RightJustify;
    std::uint8_t Decimals;
    bool EmptyAccepted;
    bool BlankWhenZero;
    bool ClearOnFirstKey;
    bool AutoAdvance;
    CharSet Allowed;
    CharSet Excluded;
    bool OptionsApplied;
    FieldKind Kind;
    FieldVariable Variable;
    FieldLimits Limits;
};

struct FormTable {
    FieldRecord* Fields[MaxInputFields + 1];  // 0..FieldCount; index 0 is a spare record
    FormSettings Settings;
};

struct FieldOptionSet {
    bool EmptyAccepted = true;
    bool BlankWhenZero = true;
    bool RightJustify = false;
    bool ClearOnFirstKey = false;
    bool AutoAdvance = false;
};

// The set holding only character 0: no restriction.
CharSet No_Restriction();
bool Is_No_Restriction(const CharSet& set);

extern std::uint8_t ActiveTable;
extern bool TablesCreated;
extern std::uint8_t TableCount;
extern FormTable* Tables[MaxTables + 1];  // 1..10
extern FieldOptionSet FieldOptions;
extern CharSet AllowedChars;
extern CharSet ExcludedChars;
extern KeyCode LastKey;
extern bool FirstKeyPending;

void Init_Form_Engine();
void Create_Tables(std::uint8_t count);
// Creates fields 1..count of the active table (one table first when none
// exists). Fields of an earlier call are given back first.
void Create_Fields(std::uint8_t count);
// The bits of Set_Field_Flags, one for each of FieldOptions.
inline constexpr std::uint16_t FlagEmptyAccepted = 1 << 0;
inline constexpr std::uint16_t FlagBlankWhenZero = 1 << 1;
inline constexpr std::uint16_t FlagRightJustify = 1 << 2;
inline constexpr std::uint16_t FlagClearOnFirstKey = 1 << 3;
inline constexpr std::uint16_t FlagAutoAdvance = 1 << 4;
void Set_Field_Flags(std::uint16_t flags);
void Add_Field(std::uint8_t id, std::uint8_t up, std::uint8_t down, std::uint8_t prev, std::uint8_t next,
               std::uint8_t x, std::uint8_t y);
void Check_Field_ID(std::uint8_t id);
void Set_Table_Defaults(FormSettings& settings);
// What Form_Error's codes say (the value it shows in brackets).
enum FormErrorCode : std::uint8_t {
    ErrorFieldCount = 1,          // Create_Fields with a count outside 1..MaxInputFields (the count)
    ErrorHeapFull = 2,            // a record the heap cannot hold (its size)
    ErrorNoFieldsYet = 3,         // a field operation before Create_Fields
    ErrorFieldIdRange = 4,        // a field ID out of range (the ID)
    ErrorTargetFieldId = 5,       // an invalid target field ID (the ID)
    ErrorAddFieldPlace = 6,       // Add_Field's X or Y outside the screen (the ID)
    ErrorMessageBeforeField = 7,  // Add_Message before Add_Field
    ErrorMessageFieldId = 8,      // Add_Message for an invalid field ID (the ID)
    ErrorMessagePlace = 9,        // Add_Message's X or Y outside the screen (the ID)
    ErrorNothingToDispose = 10,   // Dispose_fields without fields
    ErrorFieldsExist = 11,        // Create_Fields while fields exist
    ErrorNoTablesYet = 12,        // Activate_Table before Create_Tables
    ErrorTableRange = 13,         // Activate_Table outside the tables
    ErrorNotCreated = 14,         // an operation before Create_Tables or Create_Fields
};
// Shows the numbered message on row 12, waits for a key and stops the
// program with FormErrorExitCode; the message also goes to standard error.
[[noreturn]] void Form_Error(Real value, std::uint8_t code);
void Form_Beep();
void Activate_Table(std::uint8_t table);
void Dispose_fields();
// Sets a field's message: X 0 centres it; it must fit on row Y (at most 79
// characters, and X + length at most 80).
void Add_Message(std::uint8_t id, std::uint8_t x, std::uint8_t y, const Text& text);

// The active table, its settings, and field ID of it.
FormTable& Active_Table();
FormSettings& Active_Settings();
FieldRecord& Field(std::uint8_t id);
FieldRecord& Current_Field();

// The text Form_Error shows for a code.
Text Form_Error_Text(Real value, std::uint8_t code);

}  // namespace textui
