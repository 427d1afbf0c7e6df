#include "keying/name_parts.h"

#include <vector>

#include "keying/address_text.h"

namespace matchkey {

namespace {

bool Is_Title(std::string_view w) { return w == "MR" || w == "MRS" || w == "MS" || w == "DR" || w == "MISS"; }
bool Is_Generation(std::string_view w) { return w == "JR" || w == "SR" || w == "II" || w == "III" || w == "IV"; }

}  // namespace

NameParts Parse_Name(const NameFields& fields) {
    NameParts parts;
    if (!fields.First.empty() || !fields.Last.empty()) {
        for (const AddressWordText& w : Split_Words(fields.First))
            parts.Given += (parts.Given.empty() ? "" : " ") + w.Text;
        for (const AddressWordText& w : Split_Words(fields.Middle))
            parts.Middle += (parts.Middle.empty() ? "" : " ") + w.Text;
        for (const AddressWordText& w : Split_Words(fields.Last))
            parts.Surname += (parts.Surname.empty() ? "" : " ") + w.Text;
        for (const AddressWordText& w : Split_Words(fields.Suffix)) parts.Generation += w.Text;
        parts.Kind = NameKind::Person;
        return parts;
    }
    Words words = Split_Words(fields.Full);
    std::vector<std::string> kept;
    std::size_t comma = 0;
    for (const AddressWordText& w : words) {
        if (Is_Title(w.Text) && kept.empty()) {
            parts.Title = w.Text;
        } else if (Is_Generation(w.Text) && !kept.empty()) {
            parts.Generation = w.Text;
        } else {
            if (w.AfterComma && comma == 0) comma = kept.size();
            kept.push_back(w.Text);
        }
    }
    if (kept.empty()) return parts;
    parts.Kind = NameKind::Person;
    if (comma > 0) {  // Last, First M.
        std::vector<std::string> reordered(kept.begin() + static_cast<std::ptrdiff_t>(comma), kept.end());
        reordered.insert(reordered.end(), kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(comma));
        kept = reordered;
    }
    parts.Surname = kept.back();
    if (kept.size() > 1) parts.Given = kept.front();
    for (std::size_t i = 1; i + 1 < kept.size(); ++i) parts.Middle += (parts.Middle.empty() ? "" : " ") + kept[i];
    return parts;
}

void Set_Name_Fields(const NameParts& parts, MatchFields& f) {
    f.Surname.Set(parts.Surname);
    f.Given.Set(parts.Given);
    f.Middle = parts.Middle.empty() ? 0 : static_cast<std::uint8_t>(parts.Middle[0]);
    const std::string_view g = parts.Generation;
    f.Generation = g == "JR" ? 1 : g == "SR" ? 2 : g == "II" ? 3 : g == "III" ? 4 : g == "IV" ? 5 : 0;
}

}  // namespace matchkey
