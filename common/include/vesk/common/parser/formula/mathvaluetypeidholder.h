#ifndef VESK_COMMON_PARSER_FORMULA_MATHVALUETYPEIDHOLDER_H
#define VESK_COMMON_PARSER_FORMULA_MATHVALUETYPEIDHOLDER_H

#include <vesk/common/api.h>

#include <atomic>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

/// The numbers of the formula node classes (MathValue::getTypeID), handed out by one
/// process-wide counter. Each concrete node class keeps its number in one class-wide
/// variable that starts as NO_CLASS_ID and takes a number on its first getTypeID:
///
///     std::atomic<unsigned int> MyMathValue::mClassID(MathValueTypeIDHolder::NO_CLASS_ID);
///     unsigned int MyMathValue::getTypeID() { return MathValueTypeIDHolder::getClassID(mClassID); }
///
/// Numbers are handed out 0, 1, 2 ... in the order in which classes first ask, so they are
/// valid within one process only and are never stored. The node classes of veskcommon, of
/// veskcontrol and of a host all draw from this one counter.
///
/// Threads: both functions may be called from any thread; a class takes exactly one number
/// even when its first getTypeID calls race.
class VESKCOMMON_API MathValueTypeIDHolder {
public:
    /// The value of a class-wide variable whose class has no number yet (all ones); never
    /// handed out as a number.
    static constexpr unsigned int NO_CLASS_ID = 0xFFFFFFFFu;

    /// The next number: the counter's value, after which the counter moves on by one.
    static unsigned int getNewID();

    /// The number kept in `classID` (in-out, the class-wide variable of one node class);
    /// when it still holds NO_CLASS_ID, takes one from getNewID first and keeps it there.
    static unsigned int getClassID(std::atomic<unsigned int>& classID);
};

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
