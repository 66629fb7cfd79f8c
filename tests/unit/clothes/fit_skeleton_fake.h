// A skeleton for the fit's tests: pieces of named bones with their rest
// transforms, pieces or bones that can't be read, and names that can't be.
#pragma once

#include "clothes/fit_entries.h"
#include "clothes/name_hash.h"
#include "fake_pieces.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace ampleform::testing {

// Answers the fit's questions about a skeleton from plain vectors that a test fills in. A bone is
// reached either by piece and index within it, or by one index that counts through the pieces in
// order from 0. Lookups by name and by parent use the second numbering and ignore the readable
// flags, so a bone that can't be read still takes up its index.
struct FakeBone {
    std::string name;
    Vec3 rest{0.1f, 0.1f, 0.1f};
    Vec3 scale{1, 1, 1};
    bool name_readable = true;
    bool record_readable = true;
    Quat rotation{};
    // The parent's name; none for a bone without one.
    std::string parent{};
};

struct FakePiece {
    std::vector<FakeBone> bones;
    bool readable = true;
};

class FakeSkeleton : public FakePieces<FakePiece, FitSkeleton> {
  public:
    using FakePieces::FakePieces;
    std::optional<FitBone> bone(std::size_t piece, std::uint32_t index) override {
        // Both at calls throw on an index out of range, so a walk that goes too far fails the
        // test.
        const FakeBone& fake = pieces_.at(piece).bones.at(index);
        if (!fake.record_readable)
            return std::nullopt;
        FitBone bone;
        // Set even when the name can't be read, so that a bone can still be known by its hash.
        bone.name_hash = name_hash(fake.name);
        bone.rest_rotation = fake.rotation;
        bone.rest_translation = fake.rest;
        bone.rest_scale = fake.scale;
        bone.name_readable = fake.name_readable;
        if (fake.name_readable) {
            // A longer name is cut, and no terminator is copied, so name_length alone tells where
            // the name ends.
            bone.name_length = std::min(fake.name.size(), kLongestFitBoneName);
            std::memcpy(bone.name_bytes.data(), fake.name.data(), bone.name_length);
        }
        return bone;
    }
    // Holds for unreadable pieces too; their flag acts through piece_bones.
    bool bones_readable(std::size_t) override { return true; }
    std::string bone_name(std::size_t piece, std::uint32_t bone) override {
        return pieces_.at(piece).bones.at(bone).name;
    }
    std::string model_name(std::size_t) override { return {}; }
    std::int32_t bone_index(std::string_view name) override {
        // Counts failed lookups as well, but not the searches parent_of makes through index_of.
        ++lookups;
        return index_of(name);
    }
    std::int32_t parent_of(std::int32_t bone) override {
        // Counts up to the bone, then finds its parent by name. The result is -1 for a bone
        // without a parent, a parent that isn't in the skeleton, or an index out of range.
        std::int32_t index = 0;
        for (const FakePiece& piece : pieces_)
            for (const FakeBone& fake : piece.bones)
                if (index++ == bone)
                    return fake.parent.empty() ? -1 : index_of(fake.parent);
        return -1;
    }

    int lookups = 0;

  private:
    std::int32_t index_of(std::string_view name) const {
        std::int32_t index = 0;
        for (const FakePiece& piece : pieces_)
            for (const FakeBone& bone : piece.bones) {
                // Names match by hash, and the first match wins when two bones share a name.
                if (name_hash(bone.name) == name_hash(name))
                    return index;
                ++index;
            }
        return -1;
    }
};

} // namespace ampleform::testing
