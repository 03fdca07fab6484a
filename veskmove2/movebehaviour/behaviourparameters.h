#ifndef VESK_VESKMOVE2_MOVEBEHAVIOUR_BEHAVIOURPARAMETERS_H
#define VESK_VESKMOVE2_MOVEBEHAVIOUR_BEHAVIOURPARAMETERS_H

#include <vesk/common/debug/assert.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/common/parser/xml/xmltreereader.h>
#include <vesk/veskmove2/movebehaviour/movebehaviour.h>

namespace VESK {
namespace VeskMove2 {

/// The behaviour whose parameters copyParameters takes, `other`, as a `T`. Another class
/// raises the assertion "source != nullptr" / "copyParameters needs a behaviour of the same
/// class" and gives null.
template <class T>
T const* parametersSource(MoveBehaviour const& other) {
    T const* source = dynamic_cast<T const*>(&other);
    VESK_ASSERT(source != nullptr, "copyParameters needs a behaviour of the same class");
    return source;
}

/// readRequired of a behaviour key: the float `name` at the cursor of `parameters` into
/// `out`; false after the tree reader's missing-tag assertion when it is not there (also
/// for null `parameters`).
inline bool readRequiredParameter(Common::Parser::XML::XMLNodeElements* parameters, char const* name, float& out) {
    if (parameters == nullptr) {
        Common::Parser::XML::XMLTreeReader::PrintTagNameError(nullptr, name);
        return false;
    }
    return Common::Parser::XML::XMLTreeReader::readRequired(parameters, name, out);
}

}  // namespace VeskMove2
}  // namespace VESK

#endif
