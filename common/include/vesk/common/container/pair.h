#ifndef VESK_COMMON_CONTAINER_PAIR_H
#define VESK_COMMON_CONTAINER_PAIR_H

namespace VESK {
namespace Common {
namespace Container {

/// A plain pair of values (exception parameters are lists of name/value pairs).
template <class A, class B>
struct Pair {
    Pair() : first(), second() {}
    Pair(A const& a, B const& b) : first(a), second(b) {}

    A first;
    B second;
};

}  // namespace Container
}  // namespace Common
}  // namespace VESK

#endif
