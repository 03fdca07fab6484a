#include <vesk/common/parser/formula/scratchvalues.h>

#include <vesk/common/reflection/datatype/datatypebase.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

ScratchValues::ScratchValues(Reflection::Datatype::DatatypeBase* datatype, unsigned int count)
    : mDatatype(datatype), mValues{} {
    try {
        for (unsigned int i = 0; i < count && i < MAX_VALUES; ++i) {
            mValues[i] = datatype->createDefaultValue();
        }
    } catch (...) {
        deleteValues();  // the constructor did not finish: no destructor will
        throw;
    }
}

ScratchValues::~ScratchValues() {
    deleteValues();
}

void ScratchValues::deleteValues() {
    for (void* value : mValues) {
        mDatatype->deleteValue(value);  // null is ignored
    }
}

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
