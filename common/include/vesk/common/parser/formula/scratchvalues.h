#ifndef VESK_COMMON_PARSER_FORMULA_SCRATCHVALUES_H
#define VESK_COMMON_PARSER_FORMULA_SCRATCHVALUES_H

#include <vesk/common/api.h>
#include <vesk/common/parser/formula/scratchclaim.h>

namespace VESK {
namespace Common {
namespace Reflection {
namespace Datatype {
class DatatypeBase;
}  // namespace Datatype
}  // namespace Reflection

namespace Parser {
namespace Formula {

/// `count` (at most MAX_VALUES; more are not made) default values of one datatype, made with the
/// datatype object's createDefaultValue (its own allocator) and given back with its
/// deleteValue: an untyped operator's two operand values, a command's value buffer, as a
/// node's spare (ScratchOwnership) or on the stack for one evaluation. A value the allocator
/// could not give is null; an exception from making one leaves none behind. The datatype
/// object (borrowed) must outlive the values. Not copyable.
class VESKCOMMON_API ScratchValues : public ScratchSpare {
public:
    /// Values one set holds: a binary operator's two operands.
    static constexpr unsigned int MAX_VALUES = 2;

    ScratchValues(Reflection::Datatype::DatatypeBase* datatype, unsigned int count);
    ~ScratchValues() override;

    /// Value `index` (below `count`), a live value of the datatype, or null.
    void* value(unsigned int index) const { return mValues[index]; }

private:
    void deleteValues();

    Reflection::Datatype::DatatypeBase* mDatatype;
    void* mValues[MAX_VALUES];
};

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
