// The bridge's view of the workspace model: one holder of the batch work, however its calls
// come.
#include <gtest/gtest.h>

#include "app/WorkspaceBridgeAdapter.h"
#include "support/WorkspaceModelFixture.h"

namespace zr::app {
namespace {

class WorkspaceBridgeAdapterTest : public workspace::test::WorkspaceModelFixture {};

TEST_F(WorkspaceBridgeAdapterTest, TheBridgeHoldsTheGateOnceBesideABatch) {
    make();
    auto adapter = std::make_unique<WorkspaceBridgeAdapter>(*model);
    adapter->beginBatchWork();
    adapter->beginBatchWork();  // a repeated begin of the same burst
    model->beginBatchWork();    // a batch alongside
    adapter->endBatchWork();
    adapter->endBatchWork();  // an unmatched end must not take the batch's hold
    EXPECT_TRUE(gate.isHeld());
    model->endBatchWork();
    EXPECT_FALSE(gate.isHeld());

    // A burst cut short by the quit gives the gate back.
    adapter->beginBatchWork();
    EXPECT_TRUE(gate.isHeld());
    adapter.reset();
    EXPECT_FALSE(gate.isHeld());
}

TEST_F(WorkspaceBridgeAdapterTest, PresetsAndTasteComeFromTheModel) {
    make();
    presets.create(settings::DavurodSettings::defaults(), "Мой");
    model->reportPresetImport({});
    model->setNewPhotoPresetID(model->builtInPresets().front().id);
    WorkspaceBridgeAdapter adapter(*model);
    ASSERT_EQ(adapter.userPresets().size(), 1u);
    EXPECT_EQ(adapter.userPresets()[0].name, "Мой");
    EXPECT_EQ(adapter.newPhotoPresetID(), model->builtInPresets().front().id);
    EXPECT_EQ(adapter.builtInPresets(), model->builtInPresets());
    EXPECT_EQ(adapter.tasteSource(), model->tasteSource());
}

}  // namespace
}  // namespace zr::app
