#include "apps/matchkey/review/review.h"

#include <cstdio>

int Run_Review(const Options&) {
    std::fputs("matchkey: review is not built yet\n", stderr);
    return 2;
}
