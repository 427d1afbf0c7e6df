// Uses each installed library once and checks the result: an address key, the
// name key of a UTF-8 record, a number conversion of the toolkit, and a screen
// written through the scripted console. Exits 0 when all are right.
#include <cstdio>
#include <string>

#include "keying/record_keys.h"
#include "matchkey/address_key.h"
#include "textui/screen/screen_writing.h"
#include "textui/testing/scripted_console.h"
#include "textui/text/conversions.h"

namespace {
int failures = 0;

void Check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "WRONG", what);
    if (!ok) ++failures;
}
}  // namespace

int main() {
    matchkey::AddressRecord address;
    address.Line1 = "123 Main St.";
    address.Zip = "12345";
    matchkey::Match_Address(address);
    Check(std::string(matchkey::AddressKeyParts.ZipPart) == "12345" && matchkey::AddressKeyParts.HouseNumber == 123,
          "address key parts");

    matchkey::NameKeyResult name;
    matchkey::Key_Name("Mr. John Q. Public Jr.", name);
    Check(matchkey::Key_Hex(name.Key) == "3134322020323520205100", "name key of a UTF-8 record");

    Check(std::string(textui::Long_To_Text(-40000)) == "-40000", "number to text");

    textui::Start_Scripted_Console();
    textui::Write_Chars_At(3, 2, textui::Text("matchkey"));
    Check(textui::Screen_Text(2).substr(0, 10) == "  matchkey", "scripted console screen");
    return failures == 0 ? 0 : 1;
}
