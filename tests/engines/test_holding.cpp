// What FFmpeg holds of files read side by side for a list (taggate/Holding.h): the job that began to
// hold first goes on whatever it holds, the others share the budget, a reader that would go past it
// waits until the jobs before it are done, and a reader outside any job never waits.
#include "engines/taggate/Holding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using taggate::Holding;
using taggate::HoldingJob;
using taggate::kMaxHeldBesideFirst;

constexpr qint64 kLarge = 16 * kMaxHeldBesideFirst;

void waitFor(const std::atomic<bool> &flag)
{
    while (!flag)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

TEST(Holding, AReaderPastTheBudgetWaitsForTheJobHoldingBeforeIt)
{
    std::atomic<bool> firstHolds{false}, firstDone{false}, secondSmall{false}, secondLarge{false};
    std::atomic<bool> secondDone{false}, thirdLarge{false};
    std::thread first([&] {
        const HoldingJob job;
        auto holding = std::make_unique<Holding>();
        holding->Grow(kLarge); // nobody holds before it
        holding->Grow(2 * kLarge);
        firstHolds = true;
        waitFor(firstDone);
        holding.reset();
    });
    waitFor(firstHolds);
    std::thread second([&] {
        const HoldingJob job;
        Holding holding;
        holding.Grow(kMaxHeldBesideFirst / 2); // within the budget beside the first
        secondSmall = true;
        holding.Grow(kLarge);
        secondLarge = true;
        waitFor(secondDone);
    });
    waitFor(secondSmall);
    // outside any job nothing waits, whatever the jobs hold
    Holding outside;
    outside.Grow(8 * kLarge);
    std::thread third([&] {
        const HoldingJob job;
        Holding holding;
        holding.Grow(kLarge);
        thirdLarge = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(secondLarge);
    EXPECT_FALSE(thirdLarge);
    // the first lets go: the job that began to hold before the other goes on, the other after it
    firstDone = true;
    first.join();
    waitFor(secondLarge);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(thirdLarge);
    secondDone = true;
    second.join();
    third.join();
    EXPECT_TRUE(thirdLarge);
}
