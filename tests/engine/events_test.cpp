/*
 * Pins down how Event treats its listeners: the order of calls, removal by owner address, and what
 * happens when a listener changes the list or raises the event again during a dispatch.
 */
#include <gtest/gtest.h>

#include "engine/events/Event.h"

using engine::Event;

TEST(Event, CallsInSubscriptionOrderAndOwnersLeaveTogether) {
    Event<int> e;
    std::vector<std::string> calls;
    int a = 0, b = 0; // listener owners: only their addresses count
    e.Invoke(1); // no listener: nothing happens
    e.Subscribe(&a, [&](int v) { calls.push_back("a" + std::to_string(v)); });
    e.Subscribe(&b, [&](int v) { calls.push_back("b" + std::to_string(v)); });
    e.Subscribe(&a, [&](int v) { calls.push_back("a2-" + std::to_string(v)); });
    e.Invoke(7);
    EXPECT_EQ(calls, (std::vector<std::string>{"a7", "b7", "a2-7"}));
    // Remove then add keeps exactly one subscription.
    e.Unsubscribe(&b);
    // Removing an owner that has no subscription left is harmless.
    e.Unsubscribe(&b);
    e.Subscribe(&b, [&](int v) { calls.push_back("b" + std::to_string(v)); });
    calls.clear();
    // Drops both of a's listeners in one call, leaving only b's.
    e.Unsubscribe(&a);
    e.Invoke(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"b2"}));
    EXPECT_EQ(e.ListenerCount(), 1u);
}

TEST(Event, ChangesDuringDispatchAreSafe) {
    Event<> e;
    std::vector<std::string> calls;
    int first = 0, second = 0, third = 0;
    e.Subscribe(&first, [&] {
        calls.push_back("first");
        e.Unsubscribe(&first);  // itself
        e.Unsubscribe(&second); // one that has not run yet
        e.Subscribe(&third, [&] { calls.push_back("third"); });
        // Enough additions to make a growing container reallocate in mid-walk.
        for (int i = 0; i < 64; ++i) e.Subscribe([] {}); // grow the list while it is walked
    });
    e.Subscribe(&second, [&] { calls.push_back("second"); });
    e.Invoke();
    // second is skipped although it was subscribed when the dispatch began, and third waits for
    // the next Invoke.
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    calls.clear();
    e.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"third"}));
}

TEST(Event, NestedRaiseFromAListener) {
    Event<int> e;
    std::vector<int> seen;
    e.Subscribe([&](int v) {
        seen.push_back(v);
        // Invoke(2) records 2, then nests 1 and 0, where the guard ends the recursion.
        if (v > 0) e.Invoke(v - 1);
    });
    e.Invoke(2);
    EXPECT_EQ(seen, (std::vector<int>{2, 1, 0}));
}
