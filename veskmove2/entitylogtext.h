#ifndef VESK_VESKMOVE2_ENTITYLOGTEXT_H
#define VESK_VESKMOVE2_ENTITYLOGTEXT_H

#include <vesk/common/math/vec3.h>

#include <locale>
#include <sstream>
#include <string>

namespace VESK {
namespace VeskMove2 {

/// "Entity <id> at (<x>, <y>, <z>)", the numbers in the C locale whatever the host's is: how
/// the movement library's log records name the entity they are about.
inline std::string entityLogText(int entityID, Common::Math::Vec3<float> const& position) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << "Entity " << entityID << " at (" << position.mX << ", " << position.mY << ", " << position.mZ << ")";
    return text.str();
}

}  // namespace VeskMove2
}  // namespace VESK

#endif
