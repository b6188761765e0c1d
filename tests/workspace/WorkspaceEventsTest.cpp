/*
 * Checks how the workspace's events reach their subscribers, without a model. Sending runs the
 * subscribed handlers at once, in the order they subscribed, and does nothing when there are none.
 * A handler may subscribe another one while an emission is under way; the newcomer is first called
 * by the next emission. Some events carry a value and others none, and both kinds are covered.
 */
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zr::workspace {
namespace {

TEST(WorkspaceEventsTest, EmittingWithoutHandlersDoesNothing) {
    WorkspaceEvents events;
    events.photoOpened.send({QUuid::createUuid(), nullptr});
    events.correctionsBuilt.send(QUuid::createUuid());
    events.selectionChanged.send(std::nullopt);
    events.photoSaved.send({QUuid::createUuid(), "/out.jpg", {}});
    events.archiving.send();
    events.resumed.send();
    EXPECT_EQ(events.selectionChanged.handlerCount(), 0u);
}

TEST(WorkspaceEventsTest, HandlersRunInOrderOncePerEmission) {
    WorkspaceEvents events;
    std::vector<std::string> calls;
    events.selectionChanged.subscribe(
        [&](const std::optional<QUuid>& id) { calls.push_back(id ? "first" : "first:none"); });
    events.selectionChanged.subscribe([&](const std::optional<QUuid>&) { calls.push_back("second"); });
    events.selectionChanged.send(QUuid::createUuid());
    events.selectionChanged.send(std::nullopt);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "first:none", "second"}));

    int archiving = 0;
    events.archiving.subscribe([&] { ++archiving; });
    events.archiving.send();
    EXPECT_EQ(archiving, 1);
}

TEST(WorkspaceEventsTest, HandlerAddedDuringAnEmissionWaitsForTheNext) {
    WorkspaceEvents events;
    std::vector<std::string> calls;
    bool added = false;
    events.photoSaved.subscribe([&](const WorkspaceEvents::Saved& saved) {
        calls.push_back("outer " + saved.output.string());
        // Subscribes the inner handler once; without the flag the second emission would add
        // another.
        if (!added) {
            added = true;
            events.photoSaved.subscribe(
                [&](const WorkspaceEvents::Saved& later) { calls.push_back("inner " + later.output.string()); });
        }
    });
    events.photoSaved.send({QUuid::createUuid(), "a", {}});
    EXPECT_EQ(calls, (std::vector<std::string>{"outer a"}));
    events.photoSaved.send({QUuid::createUuid(), "b", {}});
    EXPECT_EQ(calls, (std::vector<std::string>{"outer a", "outer b", "inner b"}));

    int resumed = 0;
    events.resumed.subscribe([&] {
        ++resumed;
        // Adding 10 makes a premature call visible: if the new handler ran within the same
        // emission, the total would be 11 instead of 1.
        events.resumed.subscribe([&] { resumed += 10; });
    });
    events.resumed.send();
    EXPECT_EQ(resumed, 1);
}

}  // namespace
}  // namespace zr::workspace
