#include <vesk/veskmove2/formation/formation.h>

namespace VESK {
namespace VeskMove2 {

Formation::Formation() : mID(0) {}

Formation::~Formation() = default;

}  // namespace VeskMove2
}  // namespace VESK
