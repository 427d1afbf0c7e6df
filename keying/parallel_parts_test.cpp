/*
 * Checks that In_Parallel runs the other parts when one throws, then throws that exception to its
 * caller.
 */
#include "keying/parallel_parts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using namespace matchkey;

namespace {

TEST(InParallelTest, WhatAPartThrowsIsThrownOnceEveryPartHasEnded) {
    // Part 0 runs on the calling thread, part 3 on one of its own if the system grants it.
    for (const std::size_t thrower : {std::size_t{0}, std::size_t{3}}) {
        SCOPED_TRACE(thrower);
        std::atomic<int> ran{0};
        EXPECT_THROW(In_Parallel(6,
                                 [&](std::size_t t) {
                                     if (t == thrower) throw std::runtime_error("out of room");
                                     ++ran;
                                 }),
                     std::runtime_error);
        EXPECT_EQ(ran, 5);
    }
    std::atomic<int> ran{0};
    In_Parallel(3, [&](std::size_t) { ++ran; });
    EXPECT_EQ(ran, 3);
}

}  // namespace
