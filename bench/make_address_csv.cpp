// Writes a CSV mailing list of N generated US addresses (default 1,000,000),
// the same on every run, for timing the batch tool.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "apps/matchkey/csv.h"
#include "bench/corpus.h"

using namespace matchkey;

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const auto corpus = Make_Address_Corpus(count);
    std::string out = "line1,line2,city,state,zip\n";
    for (const AddressRecord& a : corpus) {
        for (std::string_view field : {a.Line1.View(), a.Line2.View(), a.City.View(), a.State.View(), a.Zip.View()}) {
            Append_Csv_Field(out, field);
            out += ',';
        }
        out.back() = '\n';
        if (out.size() > (1 << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
