/*
 * Walks the variable index of one FSMMemory and turns the current entry into a name, an ID or a
 * datatype ID on request. The accessors and getNext ask reachedEnd first, so a null memory and a
 * finished walk both give default values. The memory is held by plain pointer and must outlive the
 * iterator.
 */
#include <vesk/control/memory/fsmmemory.h>
#include <vesk/control/memory/fsmvariableiterator.h>

namespace VESK {
namespace Control {

FSMVariableIterator::FSMVariableIterator() : mMemory(nullptr), mPosition() {}

FSMVariableIterator::FSMVariableIterator(FSMMemory const* memory) : mMemory(memory), mPosition() {
    if (mMemory != nullptr) {
        mPosition = mMemory->mVariableIndex.begin();
    }
}

bool FSMVariableIterator::reachedEnd() const {
    return mMemory == nullptr || mPosition == mMemory->mVariableIndex.end();
}

Common::BasicString<char> FSMVariableIterator::getName() const {
    return reachedEnd() ? Common::BasicString<char>() : mPosition->first;
}

FSMVarID FSMVariableIterator::getID() const {
    return reachedEnd() ? FSMVarID() : FSMVarID(mMemory->getFSMOwner(), mPosition->second);
}

Common::Reflection::Datatype::DatatypeID FSMVariableIterator::getDatatypeID() const {
    return reachedEnd() ? Common::Reflection::Datatype::DatatypeID() : mMemory->getDatatypeID(getID());
}

bool FSMVariableIterator::getNext() {
    if (reachedEnd()) {
        return false;
    }
    // This step may land on the end and still returns true: with one entry, the first call gives
    // true, the second false.
    ++mPosition;
    return true;
}

FSMVariableIterator& FSMVariableIterator::operator++() {
    getNext();
    return *this;
}

}  // namespace Control
}  // namespace VESK
