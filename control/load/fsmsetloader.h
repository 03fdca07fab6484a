#ifndef VESK_CONTROL_LOAD_FSMSETLOADER_H
#define VESK_CONTROL_LOAD_FSMSETLOADER_H

#include <vesk/common/utility/basicstring.h>
#include <vesk/control/fsmids.h>

namespace VESK {
namespace Common {
namespace IO {
class Stream;
}  // namespace IO
namespace Parser {
namespace XML {
class XMLNodeElements;
}  // namespace XML
}  // namespace Parser
}  // namespace Common

namespace Control {

class FSMManager;
class FSMSet;

/// Reads one FSM set file into the manager's tables: the set record with its function
/// declarations, then one FSM per "fsm" element (each read by FSMLoader). What it reports
/// and leaves behind on each failure is documented at FSMManager::loadFSMSet(Stream*);
/// reports are assertions with the source file fsmsetloader.
///
/// Made by the manager for one load, on the loading thread; the manager must outlive it and
/// see no other call meanwhile.
class FSMSetLoader {
public:
    /// A loader filling `manager`'s tables (in/out).
    explicit FSMSetLoader(FSMManager& manager);

    FSMSetLoader(FSMSetLoader const&) = delete;
    FSMSetLoader& operator=(FSMSetLoader const&) = delete;

    /// Loads the set file in `stream` (in: read from its start to its end; stays the
    /// caller's, open) and answers its ID, or InvalidFSMSetID. The XML parser's exceptions
    /// and out of memory reach the caller.
    FSMSetID load(Common::IO::Stream* stream);

private:
    /// Appends the set record of `name` under `set` and reads the declarations and FSMs of
    /// `root` into it; false when an "fsm" has no name.
    bool parseFSMSet(Common::Parser::XML::XMLNodeElements* root, FSMSetID set, Common::BasicString<char> const& name);
    /// Declares the "functions" of `root` in set `set`; false when a required element is
    /// missing (the caller goes on).
    bool parseFunctionDeclarations(Common::BasicString<char> const& setName, Common::Parser::XML::XMLNodeElements* root,
                                   FSMSetID set);
    /// Removes the last FSM of set `set`, called `name`, and destroys it.
    void dropLastFSM(FSMSet& set, Common::BasicString<char> const& name);

    FSMManager& mManager;
};

}  // namespace Control
}  // namespace VESK

#endif
