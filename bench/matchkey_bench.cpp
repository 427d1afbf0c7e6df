// Keys per second of the address and name keys, with a classic Soundex over
// the same corpus's words as the yardstick.
#include <benchmark/benchmark.h>

#include <cctype>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "keying/address_parts.h"
#include "keying/match_values.h"
#include "matchkey/address_key.h"
#include "matchkey/name_key.h"

using namespace matchkey;

namespace {

constexpr int CorpusSize = 10000;

const std::vector<AddressRecord>& Addresses() {
    static const auto corpus = Make_Address_Corpus(CorpusSize);
    return corpus;
}

const std::vector<std::string>& Names() {
    static const auto corpus = Make_Name_Corpus(CorpusSize);
    return corpus;
}

// Every blank-separated word of both corpora.
const std::vector<std::string>& Words() {
    static const auto words = [] {
        std::vector<std::string> all;
        auto split = [&](std::string_view text) {
            std::size_t i = 0;
            while (i < text.size()) {
                while (i < text.size() && text[i] == ' ') ++i;
                const std::size_t start = i;
                while (i < text.size() && text[i] != ' ') ++i;
                if (i > start) all.emplace_back(text.substr(start, i - start));
            }
        };
        for (const auto& a : Addresses()) {
            split(a.Line1.View());
            split(a.Line2.View());
        }
        for (const auto& n : Names()) split(n);
        return all;
    }();
    return words;
}

// Classic American Soundex: first letter, then three digits; vowels separate
// repeats, H and W do not.
void Soundex(std::string_view word, char out[4]) {
    static constexpr char Codes[27] = "01230120022455012623010202";
    int n = 0;
    char last = 0;
    for (char raw : word) {
        const int c = std::toupper(static_cast<unsigned char>(raw));
        if (c < 'A' || c > 'Z') continue;
        const char code = Codes[c - 'A'];
        if (n == 0) {
            out[n++] = static_cast<char>(c);
            last = code;
        } else if (code != '0' && code != last) {
            out[n++] = code;
            if (n == 4) return;
        }
        if (c != 'H' && c != 'W') last = code;
    }
    if (n == 0) out[n++] = '0';
    while (n < 4) out[n++] = '0';
}

// The corpus's addresses as the fields of records, for the keying layer.
const std::vector<AddressFields>& Address_Fields() {
    static const auto fields = [] {
        std::vector<AddressFields> all;
        for (const auto& a : Addresses()) {
            all.push_back({a.Line1.View(), a.Line2.View(), a.City.View(), a.State.View(), a.Zip.View()});
        }
        return all;
    }();
    return fields;
}

// Reading an address into its components, and its whole match value,
// beside the key.
void BM_ParseAddress(benchmark::State& state) {
    const auto& corpus = Address_Fields();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Parse_Address(corpus[i]).House);
        if (++i == corpus.size()) i = 0;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ParseAddress);

void BM_AddressMatchValue(benchmark::State& state) {
    const auto& corpus = Address_Fields();
    AddressMatch parts;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Address_Match_Value(MatchRule::Address, corpus[i], {}, parts));
        if (++i == corpus.size()) i = 0;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_AddressMatchValue);

void BM_MatchAddress(benchmark::State& state) {
    const auto& corpus = Addresses();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Match_Address(corpus[i]));
        if (++i == corpus.size()) i = 0;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_MatchAddress);

void BM_MatchName(benchmark::State& state) {
    // Held as the name program holds them (a field of 40 characters), so that
    // the corpus stays small in cache like a record just read; each key pays
    // for widening its name to a Text.
    const auto& corpus = Names();
    std::vector<BoundedString<40>> names(corpus.begin(), corpus.end());
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Match_Name(Text(names[i])));
        if (++i == names.size()) i = 0;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_MatchName);

void BM_Soundex(benchmark::State& state) {
    const auto& words = Words();
    std::size_t i = 0;
    char code[4];
    for (auto _ : state) {
        Soundex(words[i], code);
        benchmark::DoNotOptimize(code);
        if (++i == words.size()) i = 0;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_Soundex);

}  // namespace

BENCHMARK_MAIN();
