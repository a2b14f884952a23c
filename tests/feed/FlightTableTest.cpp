// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <string>

#include "FlightTable.h"

namespace drevanto {
namespace {

// The plain linear-scan table the index must agree with, answer for answer.
struct ModelTable {
    std::array<std::string, FlightTable::kSlots> modeS;
    std::array<std::string, FlightTable::kSlots> status;
    int Find(const std::string& ident) const {
        for (int i = 0; i < FlightTable::kSlots; ++i) {
            if (modeS[static_cast<std::size_t>(i)] == ident) return i;
        }
        return FlightTable::kSlots;
    }
    int Allocate() const {
        for (int i = 0; i < FlightTable::kSlots; ++i) {
            if (status[static_cast<std::size_t>(i)] == "0") return i;
        }
        return FlightTable::kSlots;
    }
};

TEST(FlightTable, StartUpAllocatesInOrderAndFindsNothing) {
    StationLock stationLock;
    auto table = std::make_unique<FlightTable>(stationLock);
    table->MarkAllFree();
    EXPECT_EQ(table->FindFlight("4CA2D6"), FlightTable::kSlots);
    EXPECT_EQ(table->FindFlight(""), 0);  // every modeS is empty: the first slot matches
    for (int i = 0; i < 3; ++i) {
        const int index = table->AllocateFlight("100");
        EXPECT_EQ(index, i);
        table->SetModeS(index, "A" + std::to_string(i));
        table->MutableSlot(index).status = SlotStatus::Added;
    }
    EXPECT_EQ(table->FindFlight(""), 3);
    EXPECT_EQ(table->FindFlight("A1"), 1);
    EXPECT_EQ(table->FindFlight("a1"), FlightTable::kSlots);  // case-sensitive
}

TEST(FlightTable, AllocationResetsDataButNotKeyAndStatus) {
    StationLock stationLock;
    auto table = std::make_unique<FlightTable>(stationLock);
    table->MarkAllFree();
    table->SetModeS(0, "ABC");
    TFlight& s = table->MutableSlot(0);
    s.flight = "KLM1";
    s.altitude = "100";
    s.squawk = "7000";
    s.onGround = "0";
    s.lastSeen = "5";
    const int index = table->AllocateFlight("77");
    ASSERT_EQ(index, 0);
    EXPECT_EQ(s.flight, "");
    EXPECT_EQ(s.altitude, "");
    EXPECT_EQ(s.squawk, "");
    EXPECT_EQ(s.onGround, "");
    EXPECT_EQ(s.lastSeen, "77");
    EXPECT_EQ(s.modeS, "ABC");
    EXPECT_EQ(s.status, SlotStatus::Free);
}

TEST(FlightTable, LeastRecentlySeenComparesWholeNumbers) {
    StationLock stationLock;
    auto table = std::make_unique<FlightTable>(stationLock);
    for (int i = 0; i < FlightTable::kSlots; ++i) {
        table->MutableSlot(i).status = SlotStatus::Ok;
        table->MutableSlot(i).lastSeen = "1000";
    }
    table->MutableSlot(5).lastSeen = "999";   // fewer digits: older than "1000"
    table->MutableSlot(7).lastSeen = "0998";  // leading zero: still 998
    table->MutableSlot(9).lastSeen = "998";   // tie with slot 7: lower index wins
    EXPECT_EQ(table->AllocateFlight("2000"), FlightTable::kSlots);
    EXPECT_EQ(table->AllocateLeastRecentlySeen("2000"), 7);
    EXPECT_EQ(table->Slot(7).lastSeen, "2000");
    table->MutableSlot(1500).lastSeen = "";  // empty counts as oldest
    EXPECT_EQ(table->AllocateLeastRecentlySeen("2001"), 1500);
}

// Thousands of random operations on a small set of idents (so duplicates, empties and freed
// slots are common), compared with the linear-scan model after every step.
TEST(FlightTable, IndexAgreesWithLinearScanUnderRandomOperations) {
    StationLock stationLock;
    auto table = std::make_unique<FlightTable>(stationLock);
    auto model = std::make_unique<ModelTable>();
    table->MarkAllFree();
    for (auto& s : model->status) s = "0";
    std::mt19937 rng(12345);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto randomIdent = [&]() -> std::string {
        const int k = pick(40);
        if (k == 0) return "";
        if (k < 4) return "NOT-A-MODE-S-IDENT-BUT-LONG-" + std::to_string(k);
        return "4CA" + std::to_string(k);
    };
    for (int step = 0; step < 60000; ++step) {
        const int op = pick(10);
        if (op < 3) {  // find or allocate, as the handlers do
            const std::string ident = randomIdent();
            int index = table->FindFlight(ident);
            ASSERT_EQ(index, model->Find(ident)) << "step " << step;
            if (index == FlightTable::kSlots) {
                index = table->AllocateFlight("1");
                ASSERT_EQ(index, model->Allocate()) << "step " << step;
                if (index == FlightTable::kSlots) continue;
                table->SetModeS(index, ident);
                model->modeS[static_cast<std::size_t>(index)] = ident;
                table->MutableSlot(index).status = SlotStatus::Added;
                model->status[static_cast<std::size_t>(index)] = "1";
            }
        } else if (op < 6) {  // set any slot's ident, creating duplicates and empties
            const int index = pick(op == 5 ? 40 : FlightTable::kSlots);
            const std::string ident = randomIdent();
            table->SetModeS(index, ident);
            model->modeS[static_cast<std::size_t>(index)] = ident;
        } else if (op < 8) {  // free a slot via its status
            const int index = pick(60);
            table->MutableSlot(index).status = SlotStatus::Free;
            model->status[static_cast<std::size_t>(index)] = "0";
        } else {
            const std::string ident = randomIdent();
            ASSERT_EQ(table->FindFlight(ident), model->Find(ident))
                << "step " << step << " ident '" << ident << "'";
        }
    }
    // Every ident (and the empty one) answers like the scan at the end as well.
    for (int k = 0; k < 40; ++k) {
        const std::string ident = k == 0  ? ""
                                  : k < 4 ? "NOT-A-MODE-S-IDENT-BUT-LONG-" + std::to_string(k)
                                          : "4CA" + std::to_string(k);
        EXPECT_EQ(table->FindFlight(ident), model->Find(ident)) << ident;
    }
}

TEST(FlightTable, ManyDistinctIdentsAndRemovals) {
    // All 2000 slots with distinct keys, then every key replaced: exercises probing and the
    // backward-shift removal with a full index.
    StationLock stationLock;
    auto table = std::make_unique<FlightTable>(stationLock);
    for (int i = 0; i < FlightTable::kSlots; ++i) table->SetModeS(i, std::to_string(i * 7919));
    for (int i = 0; i < FlightTable::kSlots; ++i) {
        ASSERT_EQ(table->FindFlight(std::to_string(i * 7919)), i);
    }
    EXPECT_EQ(table->FindFlight(""), FlightTable::kSlots);
    for (int i = FlightTable::kSlots - 1; i >= 0; i -= 2)
        table->SetModeS(i, "x" + std::to_string(i));
    for (int i = 0; i < FlightTable::kSlots; ++i) {
        const std::string key = i % 2 == 1 ? "x" + std::to_string(i) : std::to_string(i * 7919);
        ASSERT_EQ(table->FindFlight(key), i) << key;
        if (i % 2 == 1) {
            ASSERT_EQ(table->FindFlight(std::to_string(i * 7919)), FlightTable::kSlots);
        }
    }
}

TEST(SlotText, KeepsEveryTextExactlyInPlaceOrInABlock) {
    // Lengths around the 15 bytes kept in place, each assigned over each: the short, the
    // longest in place, the first in a block, and a feed's long nonsense.
    const std::string texts[] = {"",
                                 "0",
                                 "-1",
                                 "52.12345",
                                 std::string(15, 'x'),
                                 std::string(16, 'y'),
                                 "a text no receiver program writes",
                                 std::string("nul\0inside", 11)};
    for (const std::string& first : texts) {
        for (const std::string& second : texts) {
            SlotText t(first);
            ASSERT_EQ(t.view(), first);
            t.assign(second);
            EXPECT_EQ(t.view(), second) << first << " then " << second;
            EXPECT_EQ(t.size(), second.size());
            EXPECT_EQ(t.empty(), second.empty());
            SlotText copy(t);
            SlotText moved(std::move(t));
            EXPECT_EQ(copy, second);
            EXPECT_EQ(moved, second);
            EXPECT_TRUE(t.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
            t = copy;
            EXPECT_EQ(t, second);
            t.clear();
            EXPECT_TRUE(t.empty());
        }
    }
}

TEST(SlotText, AnEmptyViewWithoutDataEmptiesALongText) {
    SlotText t(std::string(20, 'z'));
    t.assign(std::string_view{});
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(t.view(), "");
}

TEST(SlotText, TakesPartOfItsOwnText) {
    // A field set from a piece of itself (in place and in a block) keeps the right bytes.
    for (const std::string text : {"0123456789ABCDE", "0123456789ABCDEFGHIJ-long"}) {
        SlotText t(text);
        t.assign(t.view().substr(3));
        EXPECT_EQ(t.view(), text.substr(3));
        t.assign(t.view().substr(0, 2));
        EXPECT_EQ(t.view(), text.substr(3, 2));
    }
}

}  // namespace
}  // namespace drevanto
