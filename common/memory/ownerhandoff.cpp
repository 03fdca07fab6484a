#include "memory/ownerhandoff.h"

#include <vesk/common/debug/assert.h>

namespace VESK {
namespace Common {
namespace Memory {
namespace OwnerHandoff {

namespace {

// Nested new expressions (an object made while evaluating another's constructor arguments)
// are the only way several entries are open at once; a few slots are plenty.
constexpr int SLOT_COUNT = 32;

struct Entry {
    char const* begin;
    std::size_t size;  // 0 for release entries: `begin` is then the address of the subobject
    OwnerKind kind;
    void* owner;
};

struct Table {
    Entry construction[SLOT_COUNT];
    int constructionCount = 0;
    Entry release[SLOT_COUNT];
    int releaseCount = 0;
};

Table& table() {
    static thread_local Table perThread;
    return perThread;
}

void removeAt(Entry* entries, int& count, int index) {
    for (int i = index + 1; i < count; ++i) {
        entries[i - 1] = entries[i];
    }
    --count;
}

void push(Entry* entries, int& count, Entry const& entry) {
    // An object destroyed without a following operator delete (one on the stack) leaves its
    // entry behind; a later object at the same address replaces it.
    for (int i = 0; i < count; ++i) {
        if (entries[i].begin == entry.begin && entries[i].kind == entry.kind) {
            removeAt(entries, count, i);
            break;
        }
    }
    if (count == SLOT_COUNT) {
        // Free-function entries hold no reference: the oldest one can go.
        for (int i = 0; i < count; ++i) {
            if (entries[i].kind == OWNER_FREE_FUNCTION) {
                removeAt(entries, count, i);
                break;
            }
        }
    }
    VESK_ASSERT(count < SLOT_COUNT, "Too many objects under construction or destruction at once");
    if (count < SLOT_COUNT) {
        entries[count++] = entry;
    }
}

}  // namespace

void offerForConstruction(void* block, std::size_t size, OwnerKind kind, void* owner) {
    Table& t = table();
    push(t.construction, t.constructionCount, Entry{static_cast<char const*>(block), size, kind, owner});
}

void* takeForConstruction(void const* self, OwnerKind kind) {
    Table& t = table();
    char const* address = static_cast<char const*>(self);
    // Newest first: the innermost new expression is the one being constructed.
    for (int i = t.constructionCount - 1; i >= 0; --i) {
        Entry const& e = t.construction[i];
        if (e.kind == kind && address >= e.begin && address < e.begin + e.size) {
            void* owner = e.owner;
            removeAt(t.construction, t.constructionCount, i);
            return owner;
        }
    }
    return nullptr;
}

void offerForRelease(void const* self, OwnerKind kind, void* owner) {
    Table& t = table();
    push(t.release, t.releaseCount, Entry{static_cast<char const*>(self), 0, kind, owner});
}

void* takeForRelease(void* block, std::size_t size, OwnerKind kind) {
    Table& t = table();
    char const* begin = static_cast<char const*>(block);
    for (int i = t.releaseCount - 1; i >= 0; --i) {
        Entry const& e = t.release[i];
        if (e.kind == kind && e.begin >= begin && e.begin < begin + (size == 0 ? 1 : size)) {
            void* owner = e.owner;
            removeAt(t.release, t.releaseCount, i);
            return owner;
        }
    }
    // A constructor that threw before the base took its owner leaves the entry here.
    for (int i = t.constructionCount - 1; i >= 0; --i) {
        Entry const& e = t.construction[i];
        if (e.kind == kind && e.begin == begin) {
            void* owner = e.owner;
            removeAt(t.construction, t.constructionCount, i);
            return owner;
        }
    }
    return nullptr;
}

}  // namespace OwnerHandoff
}  // namespace Memory
}  // namespace Common
}  // namespace VESK
