/*
 * Keeps the registry of datatypes: a vector whose index is the datatype's ID, and two lookups that
 * lead from the registered name and from the type name to that ID. appendDatatype fills all three
 * together, and the queries rely on them agreeing. A slot may hold null, which keeps its ID and
 * names taken until finishInitialization reports it. The manager owns the objects and deletes them
 * at its end.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/reflection/datatype/datatypemanager.h>
#include <vesk/common/utility/lowercase.h>

namespace VESK {
namespace Common {
namespace Reflection {
namespace Datatype {

DatatypeManager::DatatypeManager()
    : mMemoryAllocator(getAllocatorOrTemp()),
      mNameIDMapping(mMemoryAllocator),
      mTypeIDNameMapping(mMemoryAllocator),
      mDatatypes(mMemoryAllocator) {}

DatatypeManager::~DatatypeManager() {
    // A datatype object's destructor clears the pointers that libraries hold to it; the
    // objects go first, while the lookups still describe them.
    for (DatatypeBase* datatype : mDatatypes) {
        delete datatype;
    }
    mDatatypes.clear();
    mTypeIDNameMapping.clear();
    // Swapping with an empty temporary gives the storage back here, as clear alone may keep the
    // capacity.
    Container::Vector<DatatypeBase*>(mMemoryAllocator).swap(mDatatypes);
    mNameIDMapping.clear();
}

bool DatatypeManager::checkExistance(BasicString<char> const& name, BasicString<char> const& typeName) const {
    Container::StringLookUp<DatatypeID>::const_iterator nameIter = mNameIDMapping.find(name);
    Container::StringLookUp<DatatypeID>::const_iterator typeIDIter = mTypeIDNameMapping.find(typeName);
    bool typeHeld = typeIDIter != mTypeIDNameMapping.end();
    // Only the reports need it: the name the type name's datatype is registered under.
    auto heldName = [&]() { return typeHeld ? getDatatypeName(typeIDIter->second) : BasicString<char>(); };
    if (nameIter == mNameIDMapping.end()) {
        VESK_ASSERT(typeIDIter == mTypeIDNameMapping.end(),
                    "datatype: " << typeName << " already registered with the name: " << heldName());
        return false;
    }
    // A known name must lead to the same ID as the type name: 3 and 3 passes, while 3 and 5, or an
    // unknown type name, is reported. The result itself depends on the name alone.
    VESK_ASSERT_COND(typeHeld && nameIter->second == typeIDIter->second, "nameIter->second == typeIDIter->second",
                     "datatype: " << typeName << " already registered with the name: " << heldName()
                                  << " instead of: " << name);
    return true;
}

DatatypeID DatatypeManager::getDatatypeID(BasicString<char> const& name) const {
    Container::StringLookUp<DatatypeID>::const_iterator found = mNameIDMapping.find(name);
    if (found != mNameIDMapping.end()) {
        return found->second;
    }
    // Only reached when no datatype is registered under this exact name; "Void" and "VOID" then
    // give the reserved ID as well.
    if (toLowerCase(name) == "void") {
        return VOID_DATATYPE_ID;
    }
    return DatatypeID();
}

BasicString<char> DatatypeManager::getDatatypeName(DatatypeID id) const {
    // Tested ahead of the range check, so void gets its name whether or not its ID falls inside
    // the vector.
    if (id == VOID_DATATYPE_ID) {
        return BasicString<char>("void");
    }
    if (GetIDWrapperValue(id) >= mDatatypes.size()) {
        return BasicString<char>();
    }
    // The lookup runs from name to ID, so the reverse takes a linear scan.
    for (Container::StringLookUp<DatatypeID>::value_type const& entry : mNameIDMapping) {
        if (entry.second == id) {
            return entry.first;
        }
    }
    VESK_ASSERT_ALWAYS("cannot find datatypename - internal error - please report");
    return BasicString<char>();
}

// IDs are dense: with five slots filled, 0 to 4 are taken and the next is 5. The answer holds only
// until the next append.
DatatypeID DatatypeManager::getNextDatatypeID() const {
    return DatatypeID(static_cast<unsigned int>(mDatatypes.size()));
}

DatatypeID DatatypeManager::appendDatatype(DatatypeBase* datatype, BasicString<char> const& name,
                                           BasicString<char> const& typeName) {
    DatatypeID id = getNextDatatypeID();
    // An object carries its own ID, so a mismatch is refused before anything changes. Null has no
    // ID to compare and is accepted.
    bool answersID = datatype == nullptr || datatype->getDatatypeID() == id;
    VESK_ASSERT_COND(answersID, "datatype->getDatatypeID() == getNextDatatypeID()",
                     "a datatype has to answer the ID it is appended under");
    if (!answersID) {
        return DatatypeID();
    }
    mDatatypes.push_back(datatype);
    bool named = false;
    try {
        // The name has to be new: an existing entry would be redirected to this ID, leaving the
        // older one without a name.
        mNameIDMapping[name] = id;
        named = true;
        mTypeIDNameMapping[typeName] = id;
    } catch (...) {
        // Undoes the steps already taken, so that a failed append leaves neither a slot nor a name
        // behind and the same ID is handed out next. The object is then not in the vector, and the
        // destructor will not delete it.
        if (named) {
            mNameIDMapping.erase(name);
        }
        mDatatypes.pop_back();
        throw;
    }
    return id;
}

void DatatypeManager::finishInitialization() {
    BasicString<char> missing;
    for (unsigned int i = 0; i < mDatatypes.size(); ++i) {
        if (mDatatypes[i] == nullptr) {
            // A null slot still has its name from appendDatatype, which is what makes it possible
            // to list it here.
            missing += getDatatypeName(DatatypeID(i));
            missing += '\n';
        }
    }
    if (!missing.isEmpty()) {
        VESK_ASSERT_ALWAYS("the following datatypes are not registered and will cause errors:/n" << missing);
    }
}

}  // namespace Datatype
}  // namespace Reflection
}  // namespace Common
}  // namespace VESK
