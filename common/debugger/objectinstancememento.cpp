/*
 * Keeps the variable mementos of one object instance, known by its ID, and deletes them with
 * itself.
 */
#include <vesk/common/debugger/objectinstancememento.h>
#include <vesk/common/debugger/variablememento.h>

#include <utility>

namespace VESK {
namespace Common {
namespace Debugger {

ObjectInstanceMemento::ObjectInstanceMemento(uint32_t objectInstanceID, MementoList& mementos)
    : mObjectInstanceID(objectInstanceID), mMementos(std::move(mementos)) {
    // The pointers now belong to mMementos; a copy left with the caller could be deleted twice.
    mementos.clear();
}

ObjectInstanceMemento::~ObjectInstanceMemento() { deleteMementos(mMementos); }

void ObjectInstanceMemento::deleteMementos(MementoList& mementos) {
    for (VariableMemento* memento : mementos) {
        delete memento;
    }
    mementos.clear();
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
