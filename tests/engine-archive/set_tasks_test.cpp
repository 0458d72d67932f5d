// What a burn of a set starts from: a new plan stored in the catalogue, or the
// catalogue's own plan for a resume or one disc again, and which discs burn.

#include "qvr/archive/set_tasks.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace qvr::archive {
namespace {

using data::test::TempDir;

// Three discs of one file each.
SetPlan ThreeDiscPlan(const std::string& name) {
  SetPlan plan;
  plan.setName = name;
  plan.capacity = 1000;
  for (uint32_t i = 0; i < 3; ++i) {
    plan.files.push_back({"f" + std::to_string(i), "/src/f" + std::to_string(i), 100, 1, 0, 0});
    PlannedDisc d;
    d.files = {i};
    d.bytes = 100;
    d.sectors = 300;
    plan.discs.push_back(d);
  }
  return plan;
}

TEST(ChooseSetBurn, LoadsOrPlansTheSetAndPicksTheDiscsNotVerified) {
  TempDir dir;
  std::string error;
  auto catalogue = Catalogue::Open(dir / "sets.db", &error);
  ASSERT_TRUE(catalogue) << error;
  // "Done" is catalogued with disc 1 verified, disc 2 written but failing its check, disc 3 planned.
  ASSERT_TRUE(catalogue->AddSet(ThreeDiscPlan("Done"), "cd-r", 1, &error)) << error;
  ASSERT_TRUE(catalogue->RecordVerification("Done", {1, 2, true, 1, {}}, &error)) << error;
  ASSERT_TRUE(catalogue->RecordVerification("Done", {2, 2, false, 1, {"f1"}}, &error)) << error;

  const struct {
    SetBurnRequest request;
    SetBurnStart start;
    std::vector<int> discs;
    bool planned;     // the plan callback was asked for a new plan
    bool catalogued;  // the catalogue holds the set afterwards
  } cases[] = {
      {{"New", SetBurnKind::WholeSet, 0}, SetBurnStart::Ready, {1, 2, 3}, true, true},
      {{"Done", SetBurnKind::WholeSet, 0}, SetBurnStart::NameTaken, {}, false, true},
      {{"Done", SetBurnKind::Resume, 0}, SetBurnStart::Ready, {2, 3}, false, true},
      {{"Done", SetBurnKind::OneDisc, 1}, SetBurnStart::Ready, {1}, false, true},
      {{"Done", SetBurnKind::OneDisc, 4}, SetBurnStart::NoSuchDisc, {}, false, true},
      {{"Missing", SetBurnKind::Resume, 0}, SetBurnStart::Failed, {}, false, false},
      // One disc of a set not catalogued yet: planned and stored, then that disc alone.
      {{"Fresh", SetBurnKind::OneDisc, 2}, SetBurnStart::Ready, {2}, true, true},
      // A disc the new plan does not have: nothing is stored.
      {{"Short", SetBurnKind::OneDisc, 9}, SetBurnStart::NoSuchDisc, {}, true, false},
  };
  for (const auto& c : cases) {
    const std::string name = c.request.name;
    bool asked = false;
    const auto plan = [&](SetPlan& p, std::string& medium) {
      asked = true;
      p = ThreeDiscPlan(name);
      medium = "cd-r";
      return true;
    };
    SetBurnChoice choice;
    error.clear();
    EXPECT_EQ(ChooseSetBurn(*catalogue, c.request, plan, 5, choice, &error), c.start) << name << ": " << error;
    EXPECT_EQ(choice.discs, c.discs) << name;
    EXPECT_EQ(asked, c.planned) << name;
    EXPECT_EQ(catalogue->HasSet(name), c.catalogued) << name;
    if (c.start == SetBurnStart::Ready)
      EXPECT_EQ(choice.planned, c.planned) << name;
    else
      EXPECT_FALSE(error.empty()) << name << ": a refusal says why";
  }

  // Every disc verified: nothing left to burn.
  for (int d = 2; d <= 3; ++d) ASSERT_TRUE(catalogue->RecordVerification("Done", {d, 3, true, 1, {}}, &error));
  SetBurnChoice choice;
  EXPECT_EQ(ChooseSetBurn(*catalogue, {"Done", SetBurnKind::Resume, 0}, nullptr, 5, choice, &error),
            SetBurnStart::NothingLeft);
}

}  // namespace
}  // namespace qvr::archive
