/*
 * Wraps the key code's calls in closures that Contained runs, so that work which can stop or fail
 * happens inside the closure and the caller gets a bool back. Single keys go straight to
 * Key_Address or Key_Name. Matches pass through one helper, Match, which fills the components,
 * then the value, then its text; agreement and weighing run it once for each record and compare
 * the two values. Contain_Key_Stops has to come first, since it decides what a stop does.
 */
#include "postgres/contained_keys.h"

#include <cstdint>
#include <string>

#include "common/program_services.h"
#include "keying/match_groups.h"
#include "keying/score_groups.h"

using namespace matchkey;

void Contain_Key_Stops() noexcept { Throw_Key_Stops(); }

void Set_Key_Heap_Capacity(std::size_t bytes) noexcept {
    HeapCapacity = bytes;
    // Blocks kept from earlier keys could otherwise be handed out again without meeting the new
    // limit.
    RecentBlocks.Release();
}

bool Contained_Key_Address(const AddressFields& fields, AddressKeyResult& result, KeyFailure& failure) noexcept {
    return Contained(failure, [&] { Key_Address(fields, result); });
}

bool Contained_Key_Name(std::string_view name, NameKeyResult& result, KeyFailure& failure) noexcept {
    return Contained(failure, [&] { Key_Name(name, result); });
}

bool Contained_Key_Name(const RecordName& name, NameKeyResult& result, KeyFailure& failure) noexcept {
    // Full counts only when Parts is false; with Parts set it is ignored, even if all the parts
    // are empty.
    if (!name.Parts) return Contained_Key_Name(name.Full, result, failure);
    return Contained(failure, [&] {
        // As the batch tool keys the columns of a name's parts. Not
        // thread_local: in a library the loader opened, a thread's first
        // touch of its thread_local may lose the vector registers the
        // compiler keeps values in meanwhile (glibc 2.36's TLS descriptors).
        std::string joined;
        // joined is declared inside the closure so that running out of memory while joining is
        // contained too, and it outlives the key call that reads the joined text.
        Key_Name(Joined_Name_Parts({{}, name.First, name.Middle, name.Last, name.Suffix}, joined), result);
    });
}

namespace {

NameFields Name_Fields(const RecordName& name) {
    if (!name.Parts) return {name.Full, {}, {}, {}, {}};
    return {{}, name.First, name.Middle, name.Last, name.Suffix};
}

// Not contained by itself: call it only from within a closure given to Contained.
void Match(MatchRule rule, const AddressFields& fields, const RecordName& name, RecordMatch& result) {
    const NameFields names = Rule_Needs_Name(rule) ? Name_Fields(name) : NameFields{};
    result.Value = Address_Match_Value(rule, fields, names, result.Parts);
    result.Text = Match_Text(rule, result.Value);
}

}  // namespace

bool Contained_Match(MatchRule rule, const AddressFields& fields, const RecordName& name, RecordMatch& result,
                     KeyFailure& failure) noexcept {
    return Contained(failure, [&] { Match(rule, fields, name, result); });
}

bool Contained_Explain_Values(MatchRule rule, const RecordMatch& match, std::vector<std::string_view>& values,
                              KeyFailure& failure) noexcept {
    return Contained(failure, [&] { Explain_Values(rule, match.Parts, values); });
}

bool Contained_Agree(MatchRule rule, const AddressFields& fields, const RecordName& name,
                     const AddressFields& other_fields, const RecordName& other_name, RecordMatch& first,
                     RecordMatch& second, bool& agree, KeyFailure& failure) noexcept {
    return Contained(failure, [&] {
        Match(rule, fields, name, first);
        Match(rule, other_fields, other_name, second);
        // Written last, so a failure in either match leaves the caller's agree as it was, though
        // first may already be filled.
        agree = Exactly_One_Group(first.Value, second.Value);
    });
}

bool Contained_Read_Model(MatchRule rule, std::string_view text, MatchModel& model, std::string& error,
                          KeyFailure& failure) noexcept {
    bool read = false;
    const bool done = Contained(failure, [&] {
        // Cleared before the reading, so an error left from an earlier call cannot be taken for
        // this one's when the reading itself fails.
        error.clear();
        ModelRead found = Read_Model(text, rule);
        if (!found.Model) {
            error = found.Message("");
        } else {
            // Reached only for a usable text; a refused one leaves the caller's model as it was.
            model = *found.Model;
            read = true;
        }
    });
    return done && read;
}

bool Contained_Typical_Model(MatchRule rule, MatchModel& model, KeyFailure& failure) noexcept {
    return Contained(failure, [&] { model = Default_Model(rule); });
}

bool Contained_Weigh(const MatchModel& model, const AddressFields& fields, const RecordName& name,
                     const AddressFields& other_fields, const RecordName& other_name, RecordMatch& first,
                     RecordMatch& second, double& weight, bool& matches, KeyFailure& failure) noexcept {
    return Contained(failure, [&] {
        // Both records are matched under the model's own rule, so the values compared have the
        // components its weights are for.
        Match(model.Rule, fields, name, first);
        Match(model.Rule, other_fields, other_name, second);
        const PairScore score = Score_Two(model, first.Value, second.Value);
        weight = score.Weight;
        matches = score.Matches;
    });
}

void Release_Long_Match(RecordMatch& result) noexcept {
    AddressParts& a = result.Parts.Parts;
    NameParts& n = result.Parts.Name;
    for (std::string* text :
         {&a.HouseText,  &a.HouseFraction, &a.PreDirection, &a.Street, &a.Type,  &a.PostDirection, &a.UnitDesignator,
          &a.Unit,       &a.Box,           &a.Route,        &a.City,   &a.State, &a.Zip,           &a.Zip4,
          &a.Address,    &a.UnitLabel,     &a.BoxLabel,     &n.Title,  &n.Given, &n.Middle,        &n.Surname,
          &n.Generation, &n.OtherGiven,    &result.Text}) {
        // Tests capacity, not size: a short match read after a long one may still sit in the large
        // buffer. A text over the limit comes out empty, so read the result, and drop views into
        // it, before the release.
        if (text->capacity() > KeptMatchBytes) std::string().swap(*text);  // assigning would keep the buffer
    }
}
