#ifndef VESK_CONTROL_ITERATOR_H
#define VESK_CONTROL_ITERATOR_H

#include <vesk/common/container/stringlookup.h>
#include <vesk/common/utility/basicstring.h>

namespace VESK {
namespace Control {

/// A walk over one of the manager's name tables (sets, the FSMs of a set, the events of a
/// set), names in the byte order of their characters:
///
///     for (Iterator<FSMSetID> it = manager->getFSMSetIterator(); !it.reachedEnd(); ++it) {
///         use(it.getName(), it.getID());
///     }
///
/// The table must outlive the iterator and must not change meanwhile (tables only grow while
/// a set loads). getName and getID at the end answer an empty name and the invalid ID. An
/// iterator made without a table is at its end.
template <class ID>
class Iterator {
public:
    typedef Common::Container::StringLookUp<ID> Table;

    Iterator() : mPosition(), mEnd(), mEmpty(true) {}
    explicit Iterator(Table const& table) : mPosition(table.begin()), mEnd(table.end()), mEmpty(false) {}

    /// True once every name was visited.
    bool reachedEnd() const { return mEmpty || mPosition == mEnd; }
    /// The current name; empty at the end.
    Common::BasicString<char> getName() const { return reachedEnd() ? Common::BasicString<char>() : mPosition->first; }
    /// The current ID; invalid at the end.
    ID getID() const { return reachedEnd() ? ID() : mPosition->second; }
    /// Moves to the next name. False when already at the end; true otherwise, also when
    /// this move reaches the end.
    bool getNext() {
        if (reachedEnd()) {
            return false;
        }
        ++mPosition;
        return true;
    }
    /// Moves to the next name unless at the end.
    Iterator& operator++() {
        getNext();
        return *this;
    }

private:
    typename Table::const_iterator mPosition;
    typename Table::const_iterator mEnd;
    bool mEmpty;
};

}  // namespace Control
}  // namespace VESK

#endif
