#include <vesk/veskmove2/callback.h>

namespace VESK {
namespace VeskMove2 {

Callback::~Callback() = default;

}  // namespace VeskMove2
}  // namespace VESK
