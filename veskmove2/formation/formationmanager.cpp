/*
 * Creates formations by type name and holds them in two tables, one by name and one by numeric id,
 * for later lookup. createFormation does not register its result; a formation enters a table
 * through the register functions and then belongs to the manager, whose destructor deletes it. One
 * formation may stand in both tables. Errors are thrown as pointers to exceptions made with new,
 * so a handler has to catch a pointer.
 */
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/veskmove2/formation/formationcircle.h>
#include <vesk/veskmove2/formation/formationmanager.h>
#include <vesk/veskmove2/formation/formationrectangle.h>
#include <vesk/veskmove2/formation/formationuserdefined.h>

#include <algorithm>

namespace VESK {
namespace VeskMove2 {

using Common::BasicString;
using Common::Exceptions::ArgumentException;
using Common::Exceptions::ArgumentOutOfRangeException;
using Common::Memory::checkedNew;

namespace {

BasicString<char> alreadyRegistered(BasicString<char> const& key) {
    return "There's already a formation with id  " + key + " registered. Formation will be overwritten";
}

BasicString<char> idOutOfBounds(unsigned int id) {
    return "formation id " + BasicString<char>(id) + " out of bounds.";
}

}  // namespace

FormationManager::FormationManager()
    : mFormationsByName(NameMap::allocator_type(getAllocatorOrTemp())), mFormationsByID(getAllocatorOrTemp()) {}

FormationManager::~FormationManager() {
    // Both tables may hold one formation, and one table a formation twice; each is deleted
    // once.
    Common::Container::Vector<Formation*> owned(mFormationsByID);
    for (auto const& entry : mFormationsByName) {
        owned.push_back(entry.second);
    }
    // Sorting puts equal pointers side by side, so comparing with the previous one is enough to
    // skip repeats. Ids that were skipped are null entries here, and deleting null does nothing.
    std::sort(owned.begin(), owned.end());
    Formation* previous = nullptr;
    for (Formation* formation : owned) {
        if (formation != previous) {
            delete formation;
            previous = formation;
        }
    }
}

Formation* FormationManager::createFormation(BasicString<char> const& typeName) {
    if (typeName == "USER_DEFINED") {
        return checkedNew(new (getAllocatorOrTemp()) FormationUserDefined());
    }
    if (typeName == "FILLED_RECTANGLE") {
        return checkedNew(new (getAllocatorOrTemp()) FormationRectangle());
    }
    if (typeName == "CIRCLE") {
        return checkedNew(new (getAllocatorOrTemp()) FormationCircle());
    }
    throw new ArgumentException("formationName",
                                "unknown formation " + typeName +
                                    ". Maybe it's a type in the config file, or you forgot to add it to "
                                    "FormationManager");
}

void FormationManager::registerFormationName(BasicString<char> const& name, Formation* formation) {
    // A refused formation is not stored, so it still belongs to the caller.
    if (mFormationsByName.find(name) != mFormationsByName.end()) {
        throw new ArgumentException("id", alreadyRegistered(name));
    }
    mFormationsByName.emplace(name, formation);
}

void FormationManager::registerFormationID(Formation* formation, unsigned int id) {
    if (id > MAX_FORMATION_ID) {
        throw new ArgumentOutOfRangeException("id", idOutOfBounds(id));
    }
    // The table grows to reach the id: id 5 in an empty table makes 6 entries, and the null ones
    // before it count as free.
    if (mFormationsByID.size() <= id) {
        mFormationsByID.resize(id + 1);
    }
    if (id != 0 && mFormationsByID[id] != nullptr) {
        throw new ArgumentException("id", alreadyRegistered(BasicString<char>(id)));
    }
    mFormationsByID[id] = formation;
}

Formation* FormationManager::getFormation(unsigned int id) const {
    // Only ids beyond the table throw; an id inside it that was skipped gives null, which the
    // caller has to expect.
    if (id >= mFormationsByID.size()) {
        throw new ArgumentOutOfRangeException("typeID", idOutOfBounds(id));
    }
    return mFormationsByID[id];
}

Formation* FormationManager::getFormation(BasicString<char> const& name) const {
    NameMap::const_iterator found = mFormationsByName.find(name);
    if (found == mFormationsByName.end()) {
        throw new ArgumentOutOfRangeException("formationName", "Formation name " + name + " unknown.");
    }
    return found->second;
}

}  // namespace VeskMove2
}  // namespace VESK
