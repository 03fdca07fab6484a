#include <vesk/common/parser/formula/scratchclaim.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

ScratchSpare::~ScratchSpare() = default;

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
