// The belly's part of a record as a rebuild makes it: its swing and spring
// from the body's belly values, the bones over the belly that follow the
// swing and in which order, and what a rebuild carries over of their writes.
#include "clothes/belly_setup.h"
#include "fit_skeleton_fake.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ampleform {
namespace {

using testing::FakeBone;
using testing::FakePiece;
using testing::FakeSkeleton;

FakeBone under(const char* name, const char* parent) {
    return {.name = name, .parent = parent};
}

// A body with the stomach bones and the belly's skin, the spine's left side
// without a parent.
FakePiece body() {
    return {{{"SKEL_ROOT"},
             under("SKEL_Spine1", "SKEL_ROOT"),
             under("BM_Stomach", "SKEL_Spine1"),
             under("BM_Stomach_low", "SKEL_ROOT"),
             under("BM_pelvisFront", "SKEL_ROOT"),
             {"BM_L_Spine0"},
             under("BM_R_Spine0", "SKEL_Spine1")}};
}

FakePiece piece_of(const std::vector<std::string>& names) {
    FakePiece piece;
    for (const std::string& name : names)
        piece.bones.push_back(under(name.c_str(), "SKEL_Spine1"));
    return piece;
}

struct Followed {
    std::int32_t bone;
    std::int32_t parent;
    float weight;
    float blend;
};

std::vector<Followed> followed(const FitRecord& record) {
    std::vector<Followed> list;
    for (const BellyFollowEntry& entry : record.belly_follow_in_use())
        list.push_back({entry.bone, entry.parent, entry.weight, entry.blend});
    return list;
}

void expect_followed(const FitRecord& record, const std::vector<Followed>& expected) {
    const std::vector<Followed> got = followed(record);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].bone, expected[i].bone);
        EXPECT_EQ(got[i].parent, expected[i].parent);
        EXPECT_FLOAT_EQ(got[i].weight, expected[i].weight);
        EXPECT_FLOAT_EQ(got[i].blend, expected[i].blend);
    }
}

struct ShareCase {
    const char* name;
    float weight; // 0: not followed
    float blend;
};

TEST(BellyShare, ByTheWordAfterTheMiddleAndTheEnding) {
    const ShareCase cases[] = {
        {"GM_U01_C_Spine1_CF", 0.9f, 0.2f},
        {"gm_u01_C_spine0_lf", 0.8f, 0.7f}, // word and ending in any case
        {"GM_L01_C_PELVIS_R", 0.1f, 1.0f},
        {"GM_L01_C_Thigh01_CF", 0.25f, 1.0f}, // a word of seven letters
        {"GM_U01_C_Spine3_RF", 0.3f, 0},
        {"GM_U01_C_Spine3_L", 0, 0},  // no weight for the upper spine's sides
        {"GM_L01_C_Pelvis_LB", 0, 0}, // the back follows not
        {"GM_U01_c_Spine1_CF", 0, 0}, // the middle in exact case only
        {"GM_U01_C_Spine10_CF", 0, 0},
        {"GM_U01_C_Spine1", 0, 0}, // no ending
        {"GM_U01_L_Spine1_CF", 0, 0},
    };
    for (const ShareCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<BellyShare> share = belly_share(c.name);
        ASSERT_EQ(share.has_value(), c.weight > 0);
        if (share) {
            EXPECT_FLOAT_EQ(share->weight, c.weight);
            EXPECT_FLOAT_EQ(share->blend, c.blend);
        }
    }
}

class BellySetupTest : public ::testing::Test {
  protected:
    BellySetupTest() { record.begin(0x1000, 1, 100); }

    FitRecord& setup(FakeSkeleton skeleton, const BellyValues& values = {80, 50, 50}) {
        record.state = with_state ? &state : nullptr;
        setup_belly(skeleton, values, record);
        return record;
    }

    FitRecord record{};
    FitState state{};
    bool with_state = true;
};

TEST_F(BellySetupTest, TheSkinThenTheGarmentsBonesOverTheBellyFollowIt) {
    const std::vector<FakePiece> pieces = {
        body(),
        piece_of({"GM_U01_C_Spine1_CF", "SKEL_Head", "GM_U01_C_Spine3_L", "gm_u01_C_pelvis_rf"}),
        piece_of({"SKEL_Thing", "GM_U01_C_Spine0_CF"}), // not a garment's piece
        piece_of({"GM_L01_C_Spine0_L"}),
    };
    const FitRecord& made = setup(FakeSkeleton(pieces));
    ASSERT_EQ(made.state, &state);
    EXPECT_FLOAT_EQ(made.belly_amount, 0.8f);
    EXPECT_FLOAT_EQ(made.spring_frequency, 3.0f);
    EXPECT_FLOAT_EQ(made.damping_ratio, 0.3f);
    EXPECT_EQ(made.belly_bones, (std::array<std::int32_t, 4>{2, 3, 1, 0}));
    expect_followed(made, {
                              {2, 1, 0.9f, 0.2f},   // BM_Stomach
                              {3, 0, 1.0f, 1.0f},   // BM_Stomach_low
                              {4, 0, 0.35f, 1.0f},  // BM_pelvisFront
                              {6, 1, 0.4f, 0.7f},   // BM_R_Spine0
                              {7, 1, 0.9f, 0.2f},   // the top's Spine1 front
                              {10, 1, 0.5f, 1.0f},  // its pelvis's right front
                              {13, 1, 0.25f, 0.7f}, // the bottoms' Spine0 side
                          });
}

TEST_F(BellySetupTest, SofterAndLongerSettlingSlowThePointsAndDampThemLess) {
    const FitRecord& made = setup(FakeSkeleton({body()}), {100, 100, 100});
    EXPECT_FLOAT_EQ(made.belly_amount, 1.0f);
    EXPECT_FLOAT_EQ(made.spring_frequency, 1.8f);
    EXPECT_FLOAT_EQ(made.damping_ratio, 0.1f);
}

struct NoBellyCase {
    const char* what;
    std::vector<FakePiece> pieces;
    float swing;
    bool state;
};

TEST_F(BellySetupTest, WithoutASwingAStateOrTheStomachBonesNothingFollows) {
    FakePiece no_low = body();
    no_low.bones.erase(no_low.bones.begin() + 3);
    FakePiece orphan_stomach = body();
    orphan_stomach.bones[2].parent.clear();
    const NoBellyCase cases[] = {
        {"belly physics off", {body()}, 0, true},
        {"no state for the skeleton", {body()}, 80, false},
        {"no lower stomach", {no_low}, 80, true},
        {"a stomach without a parent", {orphan_stomach}, 80, true},
    };
    for (const NoBellyCase& c : cases) {
        SCOPED_TRACE(c.what);
        with_state = c.state;
        record.belly_follow_count = 3; // what the record held for another skeleton
        const FitRecord& made = setup(FakeSkeleton(c.pieces), {c.swing, 50, 50});
        EXPECT_EQ(made.belly_follow_count, 0);
        EXPECT_FLOAT_EQ(made.belly_amount, c.swing * 0.01f);
    }
}

TEST_F(BellySetupTest, OfMoreBonesThanEntriesTheFirstFollow) {
    std::vector<std::string> names(200, "GM_U01_C_Pelvis_CF");
    const FitRecord& made = setup(FakeSkeleton({body(), piece_of(names)}));
    ASSERT_EQ(made.belly_follow_count, static_cast<std::int32_t>(kMaxBellyFollowEntries));
    // Four skin bones of the body first, then the garment's from index 7 on.
    EXPECT_EQ(made.belly_follow.back().bone,
              static_cast<std::int32_t>(7 + kMaxBellyFollowEntries - 4 - 1));
}

TEST_F(BellySetupTest, ARebuildCarriesOverWhatTheBellyWroteForTheSameBones) {
    const std::vector<FakePiece> pieces = {body(), piece_of({"GM_U01_C_Spine1_CF"})};
    FitRecord previous{};
    previous.begin(0x1000, 1, 100);
    previous.state = &state;
    FakeSkeleton before(pieces);
    setup_belly(before, {80, 50, 50}, previous);
    for (BellyFollowEntry& entry : previous.belly_follow_in_use()) {
        entry.saved_translation = {0, 0.1f, static_cast<float>(entry.bone)};
        entry.written_translation = {0, 0.11f, static_cast<float>(entry.bone)};
        entry.written = entry.bone != 3;
    }
    // The garment has a bone more now.
    std::vector<FakePiece> now = pieces;
    now[1].bones.push_back(under("GM_U01_C_Spine0_CF", "SKEL_ROOT"));
    FitRecord& fresh = setup(FakeSkeleton(now));
    carry_over(previous, fresh);
    for (const BellyFollowEntry& entry : fresh.belly_follow_in_use()) {
        SCOPED_TRACE(entry.bone);
        const bool had = entry.bone != 3 && entry.bone != 8;
        EXPECT_EQ(entry.written, had);
        if (had) {
            EXPECT_EQ(entry.saved_translation, (Vec3{0, 0.1f, static_cast<float>(entry.bone)}));
            EXPECT_EQ(entry.written_translation, (Vec3{0, 0.11f, static_cast<float>(entry.bone)}));
        }
    }
}

} // namespace
} // namespace ampleform
