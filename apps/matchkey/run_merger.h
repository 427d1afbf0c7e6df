// Sorted runs read back and merged: of several readers, each at its current
// item, the one whose item comes first, in turn. The dupe grouping merges its
// runs of entries so, the group sort its runs of records.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

// A reader, Reader(file, run, buffer), for each of count runs from `runs` on.
template <class Reader, class File, class Run>
std::vector<Reader> Run_Readers(File& file, const Run* runs, std::size_t count, std::size_t buffer) {
    std::vector<Reader> readers;
    readers.reserve(count);
    for (std::size_t i = 0; i < count; ++i) readers.emplace_back(file, runs[i], buffer);
    return readers;
}

// Reader: bool Advance() moves to its next item (false at the end of its run);
// Before(x, y): whether x's current item comes before y's.
template <class Reader, class Before>
class RunMerger {
  public:
    explicit RunMerger(std::vector<Reader> readers, Before before = Before())
        : readers_(std::move(readers)), before_(before) {
        for (std::size_t i = 0; i < readers_.size(); ++i) {
            if (readers_[i].Advance()) heap_.push_back(i);
        }
        std::make_heap(heap_.begin(), heap_.end(), Later{this});
    }

    // The reader of the next item, which it holds until the next call;
    // nullptr after the last.
    Reader* Next() {
        if (current_ != None) {
            if (readers_[current_].Advance()) {
                heap_.push_back(current_);
                std::push_heap(heap_.begin(), heap_.end(), Later{this});
            }
            current_ = None;
        }
        if (heap_.empty()) return nullptr;
        std::pop_heap(heap_.begin(), heap_.end(), Later{this});
        current_ = heap_.back();
        heap_.pop_back();
        return &readers_[current_];
    }

  private:
    static constexpr std::size_t None = ~std::size_t{0};
    // The heap's top is the reader whose item comes first.
    struct Later {
        const RunMerger* merger;
        bool operator()(std::size_t x, std::size_t y) const {
            return merger->before_(merger->readers_[y], merger->readers_[x]);
        }
    };
    std::vector<Reader> readers_;
    Before before_;
    std::vector<std::size_t> heap_;
    std::size_t current_ = None;
};
