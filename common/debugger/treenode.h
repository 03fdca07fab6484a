#ifndef VESK_COMMON_DEBUGGER_TREENODE_H
#define VESK_COMMON_DEBUGGER_TREENODE_H

#include <vesk/common/container/idvector.h>
#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/clientinfo.h>
#include <vesk/common/debugger/nodemaps.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

/// Gives the new `node` ([in], owned by the caller until entered) the next free slot of its
/// module's `table` as ID (`setID(node, id)`), after `enter(id)` has entered it with its owner.
/// When entering throws (no memory), the slot is freed, the node deleted and the exception
/// passed on. Returns the node.
template <class T, class Enter, class SetID>
T* enterTreeNode(Container::IDVector<T*>& table, T* node, Enter enter, SetID setID) {
    uint32_t id;
    try {
        id = table.add(node);
    } catch (...) {
        delete node;
        throw;
    }
    try {
        enter(id);
    } catch (...) {
        table.remove(id);
        delete node;
        throw;
    }
    setID(node, id);
    return node;
}

/// Enters `node` ([in]) in its owner's `names` under `name` and in `nodes` under `id`: both or,
/// when memory runs out, neither (the exception passes on).
template <class T>
void enterNamedNode(NodeNameMap& names, NodeIDMap<T>& nodes, BasicString<char> const& name, uint32_t id, T* node) {
    names[name] = id;
    try {
        nodes[id] = node;
    } catch (...) {
        names.erase(name);
        throw;
    }
}

/// Deletes every node of the ID map `nodes` ([in, out], emptied), freeing its slot in the
/// module's `table` first.
template <class T, class Map>
void deleteTreeNodes(Container::IDVector<T*>& table, Map& nodes) {
    for (auto it = nodes.begin(); it != nodes.end(); ++it) {
        table.remove(it->first);
        delete it->second;
    }
    nodes.clear();
}

/// A node announced to `newer` ([in]) while it still has the client `older` (null: nothing to
/// report) raises "mClientConnected == NULL" / "<kind> connected to new client (<computer>,
/// <user>) but older client (<computer>, <user>) is still set".
inline void reportNewerClient(char const* kind, ClientInfo const* older, ClientInfo const* newer) {
    VESK_ASSERT_COND(older == nullptr, "mClientConnected == NULL",
                     kind << " connected to new client (" << newer->ComputerName.getCString() << ", "
                          << newer->UserName.getCString() << ") but older client ("
                          << older->ComputerName.getCString() << ", " << older->UserName.getCString()
                          << ") is still set");
}

/// A node that forgets a client it does not have raises "mClientConnected != NULL" /
/// "ObjectInstance disconnected from not previously connected client" (the same text for every
/// kind of node).
inline void reportNoClientToForget(ClientInfo const* client) {
    VESK_ASSERT_COND(client != nullptr, "mClientConnected != NULL",
                     "ObjectInstance disconnected from not previously connected client");
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
