// The record keys and matches for code that runs inside another program's
// process: every failure of the key code, its out-of-memory stop included,
// comes back as a return value with a message, and nothing is thrown or exits.
//
// Nothing here includes the database server's headers, so that the C++
// library and the server's C macros never meet in one file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "keying/contained_stop.h"
#include "keying/match_score.h"
#include "keying/match_values.h"
#include "keying/record_keys.h"

// Makes the key code's stop return here as a failure in place of ending the
// process. Call once before keying.
void Contain_Key_Stops() noexcept;

// Sets how many bytes the key code's heap may hold, and gives back the blocks
// it keeps for reuse so that the new limit holds from the next key on.
void Set_Key_Heap_Capacity(std::size_t bytes) noexcept;

// A record's name: one full-name text, or the texts of its parts as a
// list's columns give them (Parts), read as the batch tool reads its
// --first, --middle, --last and --suffix columns.
struct RecordName {
    std::string_view Full, First, Middle, Last, Suffix;
    bool Parts = false;
};

// Key_Address and Key_Name: true with the result filled in, or false with
// failure filled in (keying/contained_stop.h). A name in parts is keyed as
// its parts that are not empty, in order, with a blank between.
bool Contained_Key_Address(const matchkey::AddressFields& fields, matchkey::AddressKeyResult& result,
                           matchkey::KeyFailure& failure) noexcept;
bool Contained_Key_Name(std::string_view name, matchkey::NameKeyResult& result, matchkey::KeyFailure& failure) noexcept;
bool Contained_Key_Name(const RecordName& name, matchkey::NameKeyResult& result,
                        matchkey::KeyFailure& failure) noexcept;

// What a record is matched on under an address rule (address, person or
// household; the name is read for the last two): the components of its
// address and name, its match value and the value's Match_Text.
struct RecordMatch {
    matchkey::AddressMatch Parts;
    matchkey::MatchValue Value;
    std::string Text;
};
bool Contained_Match(matchkey::MatchRule rule, const matchkey::AddressFields& fields, const RecordName& name,
                     RecordMatch& result, matchkey::KeyFailure& failure) noexcept;
inline bool Contained_Match(matchkey::MatchRule rule, const matchkey::AddressFields& fields, std::string_view name,
                            RecordMatch& result, matchkey::KeyFailure& failure) noexcept {
    return Contained_Match(rule, fields, RecordName{name, {}, {}, {}, {}, false}, result, failure);
}

// Explain_Values of a match: the components as --explain shows them, views
// into match.
bool Contained_Explain_Values(matchkey::MatchRule rule, const RecordMatch& match, std::vector<std::string_view>& values,
                              matchkey::KeyFailure& failure) noexcept;

// Whether two records are one under an address rule, as `matchkey dupes`
// decides for a list of these two alone: the same block, and fields that
// agree without one record lacking a component the other has while having
// one the other lacks. Each record's match is left in first and second.
bool Contained_Agree(matchkey::MatchRule rule, const matchkey::AddressFields& fields, const RecordName& name,
                     const matchkey::AddressFields& other_fields, const RecordName& other_name, RecordMatch& first,
                     RecordMatch& second, bool& agree, matchkey::KeyFailure& failure) noexcept;
inline bool Contained_Agree(matchkey::MatchRule rule, const matchkey::AddressFields& fields, std::string_view name,
                            const matchkey::AddressFields& other_fields, std::string_view other_name,
                            RecordMatch& first, RecordMatch& second, bool& agree,
                            matchkey::KeyFailure& failure) noexcept {
    return Contained_Agree(rule, fields, RecordName{name, {}, {}, {}, {}, false}, other_fields,
                           RecordName{other_name, {}, {}, {}, {}, false}, first, second, agree, failure);
}

// A model's text (keying/match_score.h) for a scored rule: true with model
// filled in, or false with error saying why it cannot be used (or, where the
// reading itself failed, failure filled in and error empty).
bool Contained_Read_Model(matchkey::MatchRule rule, std::string_view text, matchkey::MatchModel& model,
                          std::string& error, matchkey::KeyFailure& failure) noexcept;

// The rule's typical model (Default_Model).
bool Contained_Typical_Model(matchkey::MatchRule rule, matchkey::MatchModel& model,
                             matchkey::KeyFailure& failure) noexcept;

// The match score's weight of two records under model (its rule's), as
// `matchkey dupes --score` weighs a candidate pair (the values' frequencies
// aside, which a pair alone does not know), and whether they match: the
// exact rule makes them one (Contained_Agree), or they reach the model's
// threshold and nothing strongly disagrees. Each record's match is left in
// first and second.
bool Contained_Weigh(const matchkey::MatchModel& model, const matchkey::AddressFields& fields, const RecordName& name,
                     const matchkey::AddressFields& other_fields, const RecordName& other_name, RecordMatch& first,
                     RecordMatch& second, double& weight, bool& matches, matchkey::KeyFailure& failure) noexcept;

// The most bytes each text of a match keeps for the next once it has been
// read: a long field makes the components as large as the field, which a
// session that runs for days should not hold on to.
constexpr std::size_t KeptMatchBytes = std::size_t{1} << 20;

// Gives back what result's texts hold beyond KeptMatchBytes each.
void Release_Long_Match(RecordMatch& result) noexcept;
