#include "apps/matchkey/dupe_groups.h"

#include <unordered_map>
#include <vector>

// Everything in memory: a group number for each row and a size per group.
struct DupeGroups::State {
    DupeGroupSettings settings;
    std::unordered_map<std::string, std::uint64_t> group_of;
    std::vector<std::uint64_t> group_of_row;
    std::vector<std::uint64_t> group_size;
    std::size_t next = 0;
    std::uint64_t in_dupe_groups = 0;
};

DupeGroups::DupeGroups(const DupeGroupSettings& settings) : state_(std::make_unique<State>()) {
    state_->settings = settings;
}

DupeGroups::~DupeGroups() = default;

void DupeGroups::Add(std::string_view key) {
    auto [it, added] = state_->group_of.try_emplace(std::string(key), state_->group_size.size() + 1);
    if (added) state_->group_size.push_back(0);
    state_->group_of_row.push_back(it->second);
    ++state_->group_size[it->second - 1];
}

void DupeGroups::Finish() {
    state_->group_of.clear();
    for (std::uint64_t size : state_->group_size) {
        if (size >= 2) state_->in_dupe_groups += size;
    }
}

bool DupeGroups::Next(std::uint64_t& group, std::uint64_t& size) {
    if (state_->next == state_->group_of_row.size()) return false;
    group = state_->group_of_row[state_->next++];
    size = state_->group_size[group - 1];
    return true;
}

std::uint64_t DupeGroups::Rows() const { return state_->group_of_row.size(); }
std::uint64_t DupeGroups::Groups() const { return state_->group_size.size(); }
std::uint64_t DupeGroups::RowsInDupeGroups() const { return state_->in_dupe_groups; }
