#include <vesk/common/parser/vrml2/memberdescription.h>

#include <algorithm>
#include <cstring>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

namespace {

// strcmp orders by the bytes as unsigned values, whatever the signedness of char.
struct NameLess {
    template <class Entry>
    bool operator()(Entry const& entry, char const* name) const {
        return std::strcmp(entry.mName, name) < 0;
    }
};

}  // namespace

MemberDescription::MemberDescription(SharedPtr<Memory::Allocator> const& allocator) : mEntries(allocator) {}

void MemberDescription::addMember(char const* name, void* target, FieldType type) {
    VESK_ASSERT(name != nullptr, "a field needs a name");
    if (name == nullptr) {
        return;
    }
    auto position = std::lower_bound(mEntries.begin(), mEntries.end(), name, NameLess());
    if (position != mEntries.end() && std::strcmp(position->mName, name) == 0) {
        return;
    }
    mEntries.insert(position, NamedEntry{name, MemberEntry{target, type}});
}

MemberEntry const* MemberDescription::findMember(char const* name) const {
    auto position = std::lower_bound(mEntries.begin(), mEntries.end(), name, NameLess());
    if (position != mEntries.end() && std::strcmp(position->mName, name) == 0) {
        return &position->mEntry;
    }
    return nullptr;
}

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
