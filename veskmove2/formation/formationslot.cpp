/*
 * Starts a slot unlocked and without a member, with an empty list of allowed types.
 */
#include <vesk/common/library.h>
#include <vesk/veskmove2/formation/formationslot.h>

namespace VESK {
namespace VeskMove2 {

FormationSlot::FormationSlot()
    : mMemberID(FREE_MEMBER),
      mMemberTypeID(FREE_MEMBER_TYPE),
      mLocked(false),
      mAllowedTypes(Common::Library::getTempAlloc()) {}

}  // namespace VeskMove2
}  // namespace VESK
