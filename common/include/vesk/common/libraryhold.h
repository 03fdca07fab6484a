#ifndef VESK_COMMON_LIBRARYHOLD_H
#define VESK_COMMON_LIBRARYHOLD_H

namespace VESK {
namespace Common {

/// One counted hold on a kit library's services (its allocators, log reporter, singletons),
/// taken by a kit object that a host may keep past the library's last closeLibrary. While
/// any hold is left, that close ends the host's use of the library (its Interface getters
/// answer empty) but keeps what the held objects need; the release of the last hold then
/// undoes the start. So a host may destroy such an object before or after the close.
///
/// A member of the holding class, declared before every member whose destruction needs the
/// library (members are destroyed in reverse order, so the hold goes last):
///
///     class NavMeshContainer {
///         MapLibraryHold mHold;                  // first
///         Common::Container::Vector<...> mSectors;
///     };
///
/// `Hold` and `Release` are the library's counting functions (Library::hold and
/// Library::release for veskcommon). A copy is a hold of its own; assignment changes
/// nothing. Holds may be taken and released on any thread while the library is started;
/// the release that ends a closed library belongs to the host's start-and-close thread.
template <void (*Hold)(), void (*Release)()>
class LibraryHold {
public:
    LibraryHold() { Hold(); }
    LibraryHold(LibraryHold const&) { Hold(); }
    LibraryHold& operator=(LibraryHold const&) { return *this; }
    ~LibraryHold() { Release(); }
};

}  // namespace Common
}  // namespace VESK

#endif
