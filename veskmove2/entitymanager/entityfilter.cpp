#include <vesk/veskmove2/entitymanager/entityfilter.h>

namespace VESK {
namespace VeskMove2 {

EntityFilter::~EntityFilter() {}

}  // namespace VeskMove2
}  // namespace VESK
