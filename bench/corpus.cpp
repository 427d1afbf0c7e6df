/*
 * Builds mailing-list addresses and personal names by drawing from fixed word lists with a seeded
 * generator. Each Make function starts its own Random from a constant and passes it by reference
 * through the helpers, so each draw moves the state for all that follow. Adding, removing or
 * reordering a draw, or changing a list's length, therefore changes the records after it, and
 * timings taken before and after no longer measure the same input.
 */
#include "bench/corpus.h"

#include <cstdint>
#include <iterator>

using namespace matchkey;

namespace {

// A small fixed-seed generator: the corpus must not depend on the library.
struct Random {
    std::uint64_t state;
    // A linear congruential step; the multiplication wraps modulo 2^64 by design. The low bits of
    // such a state repeat after short periods, so only the top 31 are returned, which also fit an
    // int.
    std::uint32_t Next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33);
    }
    // Gives 0 to n - 1; n must be above 0, as it is the divisor.
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
    // Chance(25) holds for the draws 0 to 24. It uses up one draw whatever the outcome.
    bool Chance(int percent) { return Below(100) < percent; }
    template <typename T, std::size_t N>
    const T& Pick(const T (&list)[N]) {
        // N comes from the array's type, so a list can grow without a count to keep in step.
        return list[Below(static_cast<int>(N))];
    }
};

// clang-format off
const char* const StreetNames[] = {
    "Main", "Oak", "Maple", "Cedar", "Elm", "Washington", "Lake", "Hill", "Park", "Pine",
    "Walnut", "Sunset", "Lincoln", "Jackson", "Church", "Willow", "Highland", "Madison",
    "Franklin", "Jefferson", "Chestnut", "Spring", "Ridge", "Meadow", "Forest", "River",
    "Mill", "Broadway", "Center", "Prospect", "Lakeview", "Old Mill Creek", "Martin Luther King",
    "Peachtree", "Magnolia", "Dogwood", "Hickory", "Sycamore", "Cherry", "Summit"};
const char* const Ordinals[] = {"1st", "2nd", "3rd", "4th", "5th", "12th", "21st", "42nd", "103rd", "110th"};
const char* const StreetTypes[] = {"St", "St.", "Street", "Ave", "Avenue", "Av.", "Rd", "Road", "Dr",
                                   "Drive", "Ln", "Lane", "Blvd", "Ct", "Court", "Pl", "Way", "Ter",
                                   "Pkwy", "Cir", "Hwy", "Trl", "Sq", "Plaza"};
const char* const Directions[] = {"N", "S", "E", "W", "N.", "NE", "SW", "North", "West"};
const char* const Units[] = {"Apt", "Apt.", "Suite", "Ste", "Unit", "#", "Rm", "Floor", "Apt #"};
const char* const UnitIds[] = {"1", "2B", "4B", "12", "200", "3-C", "1/2", "A", "1104", "7F"};
const char* const Cities[] = {"Springfield", "Riverside", "Fairview", "Madison", "Georgetown",
                              "Clinton", "Salem", "Franklin", "Greenville", "Bristol", "Oakland"};
const char* const States[] = {"IL", "CA", "NY", "TX", "OH", "PA", "GA", "NC", "MI", "WA"};
const char* const CareOf[] = {"c/o", "C/O", "Attn", "ATTN", "%", "Care of"};
const char* const Companies[] = {"Acme Corp", "Billing Dept", "John Smith", "Mary Jones",
                                 "Accounts Payable", "The Miller Group"};

const char* const GivenNames[] = {
    "John", "Mary", "James", "Patricia", "Robert", "Jennifer", "Michael", "Linda", "William",
    "Elizabeth", "David", "Barbara", "Richard", "Susan", "Joseph", "Jessica", "Thomas", "Sarah",
    "Charles", "Karen", "Christopher", "Nancy", "Daniel", "Lisa", "Matthew", "Betty", "Anthony",
    "Margaret", "Mark", "Sandra", "Jose", "Maria", "Kevin", "Ashley", "Brian", "Dorothy"};
// Some entries hold blanks, apostrophes, periods or inner capitals, so a surname can be more than
// one word.
const char* const Surnames[] = {
    "Smith", "Johnson", "Williams", "Brown", "Jones", "Garcia", "Miller", "Davis", "Rodriguez",
    "Martinez", "Hernandez", "Lopez", "Gonzalez", "Wilson", "Anderson", "Thomas", "Taylor",
    "Moore", "Jackson", "Martin", "Lee", "Perez", "Thompson", "White", "Harris", "Sanchez",
    "Clark", "Ramirez", "Lewis", "Robinson", "O'Brien", "McDonald", "MacArthur", "Van Buren",
    "St. John", "De la Cruz", "Schmidt", "Nguyen", "Kowalski", "O'Neil"};
const char* const Titles[] = {"Mr.", "Mrs.", "Ms.", "Dr.", "Rev.", "Prof.", "Hon.", "Sgt.", "Capt.",
                              "Miss", "Lt. Col.", "Sister"};
const char* const Suffixes[] = {"Jr.", "Sr.", "II", "III", "IV", "Esq.", "MD", "PhD", "CPA", "DDS"};
// clang-format on

std::string Street_Line(Random& r) {
    // The number is 1 to 99999 in a fifth of the lines and 1 to 9999 in the rest. With each
    // optional part present, a line reads like "120 1/2 N Oak St SW".
    std::string line = std::to_string(1 + r.Below(r.Chance(20) ? 99999 : 9999));
    if (r.Chance(10)) line += r.Chance(50) ? "-" + std::to_string(r.Below(99)) : " 1/2";
    if (r.Chance(25)) line += std::string(" ") + r.Pick(Directions);
    line += " ";
    line += r.Chance(15) ? r.Pick(Ordinals) : r.Pick(StreetNames);
    line += std::string(" ") + r.Pick(StreetTypes);
    if (r.Chance(8)) line += std::string(" ") + r.Pick(Directions);
    return line;
}

std::string Unit_Line(Random& r) { return std::string(r.Pick(Units)) + " " + r.Pick(UnitIds); }

}  // namespace

std::vector<AddressRecord> Make_Address_Corpus(int count) {
    // Made anew on each call, and no draw depends on count, so a corpus of 10 equals the first 10
    // records of a corpus of 1000.
    Random r{20261222};
    std::vector<AddressRecord> corpus;
    corpus.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::string line1, line2;
        const int shape = r.Below(100);
        if (shape < 50) {
            line1 = Street_Line(r);
            if (r.Chance(40)) line2 = Unit_Line(r);
        } else if (shape < 62) {
            line1 = Street_Line(r) + " " + Unit_Line(r);
        } else if (shape < 74) {
            line1 = std::string(r.Chance(50) ? "PO Box " : "P.O. Box ") + std::to_string(1 + r.Below(9999));
        } else if (shape < 82) {
            line1 = "RR " + std::to_string(1 + r.Below(9)) + " Box " + std::to_string(1 + r.Below(999));
        } else if (shape < 94) {
            line1 = std::string(r.Pick(CareOf)) + " " + r.Pick(Companies);
            // The first line names only the recipient here, so the place itself always goes on the
            // second.
            line2 = r.Chance(70) ? Street_Line(r) : "PO Box " + std::to_string(1 + r.Below(999));
        } else {
            line1 = Street_Line(r);
            line2 = "PO Box " + std::to_string(1 + r.Below(999));
        }
        AddressRecord a;
        a.Line1 = line1;
        a.Line2 = line2;
        // City, state and zip are drawn independently, so they need not belong together.
        a.City = r.Pick(Cities);
        a.State = r.Pick(States);
        // Starting at 10000 keeps five digits without padding; the highest is 99998.
        std::string zip = std::to_string(10000 + r.Below(89999));
        // A few zips are malformed on purpose of variety: "62704" becomes "627-0", still five
        // characters but with the last digit gone.
        if (r.Chance(3)) zip = zip.substr(0, 3) + "-" + zip.substr(3, 1);
        a.Zip = zip;
        corpus.push_back(a);
    }
    return corpus;
}

std::vector<std::string> Make_Name_Corpus(int count) {
    Random r{19000101};
    std::vector<std::string> corpus;
    corpus.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::string name;
        if (r.Chance(25)) name += std::string(r.Pick(Titles)) + " ";
        name += r.Pick(GivenNames);
        // The second chance is drawn only when the first fails: 40 in 100 names get an initial,
        // 15% of the other 60, so 9, a second given name, and 51 neither.
        if (r.Chance(40))
            name += std::string(" ") + static_cast<char>('A' + r.Below(26)) + ".";
        else if (r.Chance(15))
            name += std::string(" ") + r.Pick(GivenNames);
        name += std::string(" ") + r.Pick(Surnames);
        if (r.Chance(8)) name += std::string("-") + r.Pick(Surnames);
        if (r.Chance(15)) name += std::string(r.Chance(50) ? ", " : " ") + r.Pick(Suffixes);
        if (r.Chance(5)) {  // some lists are upper case throughout
            // Lower case ASCII letters lie 32 above their capitals, so "McDonald" becomes
            // "MCDONALD" while blanks, periods and hyphens stay.
            for (char& c : name) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        }
        corpus.push_back(name);
    }
    return corpus;
}
