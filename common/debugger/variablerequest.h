#ifndef VESK_COMMON_DEBUGGER_VARIABLEREQUEST_H
#define VESK_COMMON_DEBUGGER_VARIABLEREQUEST_H

#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Network {
namespace Message {
class MessageBuilder;
class MessageReader;
}  // namespace Message
}  // namespace Network
namespace Debugger {

class ClientInfo;
class Module;
class ObjectInstance;
class Server;

/// What the variable requests (get, set, watch) share: the three IDs they open with, and the
/// way from the IDs to the object instance with its refusals (codes 1 to 3).
struct VariableRequest {
    /// How a handler's texts name it: "Client (<computer>, <user>) tried to <verb> from module
    /// (<moduleLabel>: <name>, version: <version>)", and the word before an unknown instance ID.
    struct Wording {
        char const* verb;
        char const* moduleLabel;
        char const* instanceWord;
    };

    /// The texts of the IDs that cannot be read, as most requests word them.
    static char const* const ID_FIELD_TEXTS[3];

    uint32_t moduleID = 0;
    uint32_t objInstanceID = 0;
    uint32_t variableID = 0;

    /// Reads the three IDs from `reader` ([in]): true. A missing or mistyped one raises
    /// `fieldTexts`[i] followed by `layout` and answers false.
    bool readIDs(Network::Message::MessageReader& reader, char const* const (&fieldTexts)[3], char const* layout);

    /// The instance the IDs name for `client` ([in]) into `instance` ([out]): 0. Otherwise the
    /// error code with its text in `text` ([out]): 1 no such module, 2 the module is not
    /// connected to `client`, 3 the module has no such instance. `module` ([out]) is the module
    /// once found.
    uint8_t findInstance(Server& server, ClientInfo const& client, Wording const& wording, Module*& module,
                         ObjectInstance*& instance, BasicString<char>& text) const;

    /// The texts' common opening for a found module, up to and including its ")".
    static BasicString<char> moduleText(ClientInfo const& client, Wording const& wording, Module const& module);

    /// Writes the three IDs to `builder` ([in]).
    void writeIDs(Network::Message::MessageBuilder& builder) const;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
