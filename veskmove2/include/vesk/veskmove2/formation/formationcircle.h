#ifndef VESK_VESKMOVE2_FORMATION_FORMATIONCIRCLE_H
#define VESK_VESKMOVE2_FORMATION_FORMATIONCIRCLE_H

#include <vesk/common/math/vec2.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/formation/formation.h>

namespace VESK {
namespace VeskMove2 {

/// Places evenly on a circle around the centre ("CIRCLE"): of n slots, slot i lies at the
/// angle i × 2π / n, so four of radius 2 lie at (2, 0), (0, 2), (-2, 0) and (0, -2). Every
/// slot admits every entity type; the centre is (0, 0).
///
/// Configuration key: "radius" (required).
class VESKMOVE2_API FormationCircle : public Formation {
public:
    /// Radius -1.
    FormationCircle();
    ~FormationCircle() override;

    /// `out` = slot `slot` of `count` (0 taken as 1) on the circle, true.
    bool getSlotPosition(unsigned int slot, unsigned int count, Common::Math::Vec2<float>& out) override;
    /// Keeps the table when it has `count` entries; else sizes it to `count` (new entries
    /// fresh) and gives every slot its place on the circle and the type list {ANY_TYPE}.
    /// True.
    bool buildSlots(Common::Container::Vector<FormationSlot>& slots, unsigned int count) override;
    /// (0, 0).
    void getCenter(unsigned int count, Common::Math::Vec2<float>& out) override;
    /// True.
    bool isCircular() override;
    /// Reads "radius" (missing: the tree reader's assertion, false).
    bool initFromXML(Common::Parser::XML::XMLNodeElements* element) override;

    /// The circle's radius.
    float mRadius;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
