#ifndef VESK_COMMON_CONTAINER_VECTOR_H
#define VESK_COMMON_CONTAINER_VECTOR_H

#include <vesk/common/memory/stlallocator.h>

#include <iterator>
#include <utility>
#include <vector>

namespace VESK {
namespace Common {
namespace Container {

/// A growable array whose memory comes from a kit allocator given at construction (the
/// vector keeps the allocator alive). It is a std::vector with one rule of its own: when an
/// append must grow the storage, the new capacity is the larger of the needed size and the
/// old capacity plus half of it. reserve() allocates exactly what is asked for.
///
/// Not thread-safe; as thread-safe as its allocator for separate vectors.
template <class T>
class Vector : public std::vector<T, Memory::STLAllocator<T>> {
    typedef std::vector<T, Memory::STLAllocator<T>> Base;

public:
    typedef typename Base::size_type size_type;

    explicit Vector(SharedPtr<Memory::Allocator> const& allocator) : Base(Memory::STLAllocator<T>(allocator)) {}
    Vector(size_type count, T const& value, SharedPtr<Memory::Allocator> const& allocator)
        : Base(count, value, Memory::STLAllocator<T>(allocator)) {}
    Vector(Vector const&) = default;
    Vector(Vector&&) = default;
    Vector& operator=(Vector const&) = default;
    Vector& operator=(Vector&&) = default;

    // An argument may refer to an element of this vector (v.push_back(v[0])): when the storage
    // must grow, the argument is copied first, because growing frees the old storage before the
    // standard container gets to read the argument.

    void push_back(T const& value) {
        if (needsGrowth(1)) {
            T copy(value);
            growFor(this->size() + 1);
            Base::push_back(std::move(copy));
        } else {
            Base::push_back(value);
        }
    }
    void push_back(T&& value) {
        if (needsGrowth(1)) {
            T moved(std::move(value));
            growFor(this->size() + 1);
            Base::push_back(std::move(moved));
        } else {
            Base::push_back(std::move(value));
        }
    }
    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (needsGrowth(1)) {
            T made(std::forward<Args>(args)...);
            growFor(this->size() + 1);
            return Base::emplace_back(std::move(made));
        }
        return Base::emplace_back(std::forward<Args>(args)...);
    }
    void resize(size_type count) {
        growFor(count);
        Base::resize(count);
    }
    void resize(size_type count, T const& value) {
        T copy(value);
        growFor(count);
        Base::resize(count, copy);
    }
    typename Base::iterator insert(typename Base::const_iterator position, T const& value) {
        size_type index = static_cast<size_type>(position - this->cbegin());
        T copy(value);
        growFor(this->size() + 1);
        return Base::insert(this->cbegin() + index, std::move(copy));
    }
    typename Base::iterator insert(typename Base::const_iterator position, size_type count, T const& value) {
        size_type index = static_cast<size_type>(position - this->cbegin());
        T copy(value);
        growFor(this->size() + count);
        return Base::insert(this->cbegin() + index, count, copy);
    }
    template <class InputIt, class = typename std::iterator_traits<InputIt>::iterator_category>
    typename Base::iterator insert(typename Base::const_iterator position, InputIt first, InputIt last) {
        size_type index = static_cast<size_type>(position - this->cbegin());
        size_type count = static_cast<size_type>(std::distance(first, last));
        if (!needsGrowth(count)) {
            return Base::insert(this->cbegin() + index, first, last);
        }
        Base copies(first, last, this->get_allocator());  // the range may lie in this vector
        growFor(this->size() + count);
        return Base::insert(this->cbegin() + index, std::make_move_iterator(copies.begin()),
                            std::make_move_iterator(copies.end()));
    }

private:
    bool needsGrowth(size_type added) const { return added > this->capacity() - this->size(); }

    void growFor(size_type needed) {
        size_type capacity = this->capacity();
        if (needed <= capacity) {
            return;
        }
        size_type grown = capacity + capacity / 2;
        if (grown < capacity || grown > this->max_size()) {
            grown = needed;
        }
        Base::reserve(needed > grown ? needed : grown);
    }
};

}  // namespace Container
}  // namespace Common
}  // namespace VESK

#endif
