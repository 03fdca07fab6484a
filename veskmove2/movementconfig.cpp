// The reader of the movement configuration: the Movement operations that turn the XML file
// into behaviour prototypes, actuators per command mapping, entity types and formations.

#include <vesk/common/container/vector.h>
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/exceptions/exception.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/memory/stlallocator.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/common/parser/xml/xmlparser.h>
#include <vesk/common/parser/xml/xmltreereader.h>
#include <vesk/veskmove2/actuator/actuator.h>
#include <vesk/veskmove2/commandmanager.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/formation/formation.h>
#include <vesk/veskmove2/formation/formationmanager.h>
#include <vesk/veskmove2/movebehaviour/movebehaviour.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/movementnames.h>
#include <vesk/veskmove2/resourceinterface.h>
#include <vesk/veskmove2/typeinfo.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include <vesk/common/parser/xml/xmltreereader.h>

namespace VESK {
namespace VeskMove2 {

using Common::Parser::XML::XMLTreeReader::readRequired;

using Common::BasicString;
using Common::Parser::XML::XMLNode;
using Common::Parser::XML::XMLNodeElements;
namespace TreeReader = Common::Parser::XML::XMLTreeReader;

namespace {

// The pair type has to be the map's own value type, with a const key, for the allocator to match
// the container. Keys are string copies compared by content, so a lookup doesn't depend on which
// XML node supplied the name.
template <class V>
using NameTable = std::map<BasicString<char>, V, std::less<BasicString<char>>,
                           Common::Memory::STLAllocator<std::pair<BasicString<char> const, V>>>;
typedef std::set<BasicString<char>, std::less<BasicString<char>>, Common::Memory::STLAllocator<BasicString<char>>>
    NameSet;

Common::Debug::LogReporter const* log() { return Common::Library::getLogReporter(); }

// The attribute `name` of `element`; null after the tree reader's missing-attribute report.
char const* requiredAttribute(XMLNodeElements* element, char const* name) {
    char const* value = element->getAttributeString(name);
    if (value == nullptr) {
        TreeReader::PrintAttribNameError(element, name);
    }
    return value;
}

// `object` becomes `table`'s entry for `name` unless the name is taken: the first stays, and
// the newcomer is deleted.
template <class T>
void insertFirst(NameTable<T*>& table, BasicString<char> const& name, std::unique_ptr<T> object) {
    // The table gets the raw pointer first and ownership follows only on success. If `emplace`
    // throws or finds the name taken, `object` still owns the instance and deletes it on return.
    if (table.emplace(name, object.get()).second) {
        object.release();
    }
}

}  // namespace

// The name tables of one reading; whatever they still own goes with them.
struct Movement::ConfigTables {
    // Each container receives the allocator explicitly, and nothing is read yet. The parse
    // operations of Movement fill the tables afterwards through `mConfig`.
    explicit ConfigTables(Common::SharedPtr<Common::Memory::Allocator> const& allocator)
        : allocator(allocator),
          behaviours(NameTable<MoveBehaviour*>::allocator_type(allocator)),
          actuators(NameTable<ActuatorStruct*>::allocator_type(allocator)),
          mappingUsers(NameTable<Common::Container::Vector<int>>::allocator_type(allocator)),
          parameters(NameTable<XMLNodeElements*>::allocator_type(allocator)),
          alternates(NameSet::allocator_type(allocator)),
          building(allocator) {}
    // Only prototypes and structures are deleted here. What reaches the managers from these tables
    // is always a clone, so this cleanup never touches an installed actuator. `parameters` holds
    // XML elements that belong to the document tree and are left alone.
    ~ConfigTables() {
        for (auto const& entry : behaviours) {
            delete entry.second;
        }
        for (auto const& entry : actuators) {
            delete entry.second;
        }
    }
    // A copy would hold the same raw pointers, and both destructors would delete them.
    ConfigTables(ConfigTables const&) = delete;
    ConfigTables& operator=(ConfigTables const&) = delete;

    // Kept as a member because `parseMappings` creates the vectors of `mappingUsers` one by one,
    // long after construction.
    Common::SharedPtr<Common::Memory::Allocator> allocator;
    /// Behaviour prototypes by behaviour word, owned.
    NameTable<MoveBehaviour*> behaviours;
    /// Actuator structures by actuator name, owned.
    NameTable<ActuatorStruct*> actuators;
    /// The entity types that use each command mapping, in file order.
    NameTable<Common::Container::Vector<int>> mappingUsers;
    /// The current command mapping's parameters by behaviour word.
    NameTable<XMLNodeElements*> parameters;
    /// The command mappings that are alternates.
    NameSet alternates;
    /// The actuator structures being built, outermost first.
    Common::Container::Vector<ActuatorStruct const*> building;
};

// The prototype starts as null so that a structure dropped before its type is resolved can still
// be destroyed.
Movement::ActuatorStruct::ActuatorStruct() : mPrototype(nullptr), mEntries(getAllocatorOrTemp()) {}

Movement::ActuatorStruct::~ActuatorStruct() { delete mPrototype; }

// Returns true only if every part was read. There is no rollback: entity types, formations and
// actuators registered before a failure stay with their managers. An unknown name inside an
// actuator doesn't return false but leaves as an exception thrown by `buildActuator`.
bool Movement::initFromXML(BasicString<char> const& fileName) {
    // Declared before the tables and therefore destroyed after them, which matters because
    // `parameters` points at elements this parser produced.
    std::unique_ptr<Common::Parser::XML::XMLParser> parser(
        Common::Memory::checkedNew(new (getAllocatorOrTemp()) Common::Parser::XML::XMLParser()));
    Common::SharedPtr<Common::IO::Stream> stream;
    // Exceptions are thrown as pointers in this code, so the handler has to delete what it
    // catches. Only opening the file is covered; an exception from parsing or from one of the
    // parts passes on to the caller.
    try {
        stream = ResourceInterface::getInstance()->openReadStream(fileName);
    } catch (Common::Exceptions::Exception* e) {
        delete e;
        VESK_LOG(log(), Common::Debug::LT_ERROR, "Failed to open config file: " << fileName);
        return false;
    }
    XMLNodeElements* root = parser->parseStream(stream.get());
    if (root == nullptr || std::strcmp(root->name, "vesk_movement") != 0) {
        VESK_LOG(log(), Common::Debug::LT_ERROR, "XML rootnode has to be a \"vesk_movement\" node");
        return false;
    }

    // The tables live on the stack for this one call, and `mConfig` lends them to the parse
    // operations, which must not run outside it.
    ConfigTables tables(getAllocatorOrTemp());
    mConfig = &tables;
    // Clears `mConfig` on every way out, including early returns and exceptions. Being declared
    // after `tables`, it is destroyed first, so the member never points at tables that are already
    // gone.
    struct Forget {
        ConfigTables*& config;
        ~Forget() { config = nullptr; }
    } forget{mConfig};

    typedef bool (Movement::*Reader)(XMLNodeElements*);
    struct Part {
        char const* name;
        Reader read;
    };
    // The order matters: "commands" comes last because it looks up behaviours and actuators from
    // "movement_config" and the users and alternates from "mappings". Moved ahead of either, it
    // would find empty tables and fail on its first mapping.
    Part const parts[] = {
        {"movement_config", &Movement::parseInternalConfig}, {"mappings", &Movement::parseMappings},
        {"entity_types", &Movement::parseEntityTypes},       {"formations", &Movement::parseFormations},
        {"commands", &Movement::parseCommands},
    };
    for (Part const& part : parts) {
        XMLNodeElements* element = nullptr;
        if (!TreeReader::ReadNodeElementsReq(element, root, part.name) || !(this->*part.read)(element)) {
            return false;
        }
    }
    return true;
}

// Fills the prototype tables that `buildActuator` later clones from. An unknown behaviour word or
// actuator type ends the whole reading, while a repeated name is merely dropped in favour of the
// first.
bool Movement::parseInternalConfig(XMLNodeElements* element) {
    XMLNodeElements* behaviours = nullptr;
    if (!TreeReader::ReadNodeElementsReq(behaviours, element, "behaviours")) {
        return false;
    }
    char const* word = nullptr;
    while (behaviours->getNextText(word, "behaviour")) {
        std::unique_ptr<MoveBehaviour> prototype(createBehaviourFromName(word));
        if (!prototype) {
            VESK_LOG(log(), Common::Debug::LT_ERROR, "unknown move behaviour : " << word);
            return false;
        }
        insertFirst(mConfig->behaviours, word, std::move(prototype));
    }

    XMLNodeElements* actuators = nullptr;
    if (!TreeReader::ReadNodeElementsReq(actuators, element, "actuators")) {
        return false;
    }
    while (XMLNodeElements* actuator = actuators->getNextElements("actuator")) {
        char const* name = requiredAttribute(actuator, "name");
        char const* type = nullptr;
        if (name == nullptr || !readRequired(actuator, "type", type)) {
            return false;
        }
        std::unique_ptr<ActuatorStruct> structure(
            Common::Memory::checkedNew(new (getAllocatorOrTemp()) ActuatorStruct()));
        structure->mPrototype = createActuatorFromName(type);
        if (structure->mPrototype == nullptr) {
            VESK_LOG(log(), Common::Debug::LT_ERROR, "unknown actuator : " << type);
            return false;
        }
        // The parameters are optional and go into the prototype itself, so each clone made from it
        // later starts out with them.
        XMLNodeElements* parameters = nullptr;
        if (TreeReader::ReadNodeElementsOpt(parameters, actuator, "parameters") &&
            !structure->mPrototype->initFromXML(parameters)) {
            return false;
        }
        XMLNodeElements* entries = nullptr;
        if (!TreeReader::ReadNodeElementsReq(entries, actuator, "entries")) {
            return false;
        }
        // Entries keep their file order, which is the order `buildActuator` adds them in. Names
        // are stored unresolved, so an actuator may refer to one defined further down, and a
        // misspelt name shows up only when a command mapping builds the actuator.
        while (!entries->atLastNode()) {
            XMLNode* entry = entries->getNextNode();
            bool const isActuator = std::strcmp(entry->name, "actuator") == 0;
            if (!isActuator && std::strcmp(entry->name, "behaviour") != 0) {
                VESK_LOG(log(), Common::Debug::LT_ERROR, "unknown entry : " << entry->name);
                return false;
            }
            structure->mEntries.push_back(ActuatorStruct::Entry{BasicString<char>(entry->text), isActuator});
        }
        // A duplicate gets this far only after being parsed completely, so an error inside it
        // still fails the reading.
        insertFirst(mConfig->actuators, name, std::move(structure));
    }
    return true;
}

// Inverts the file's layout: the XML lists mappings per entity type, the table lists types per
// mapping. If types 3 and 5 both name mapping "walk", the entry for "walk" becomes {3, 5}, and
// `parseCommands` can serve both when it reaches that mapping.
bool Movement::parseMappings(XMLNodeElements* element) {
    XMLNodeElements* commandMappings = nullptr;
    if (!TreeReader::ReadNodeElementsReq(commandMappings, element, "command_mappings")) {
        return false;
    }
    while (XMLNodeElements* mapping = commandMappings->getNextElements("mapping")) {
        int typeID = 0;
        XMLNodeElements* commands = nullptr;
        if (!readRequired(mapping, "entity_type_id", typeID) ||
            !TreeReader::ReadNodeElementsReq(commands, mapping, "commands")) {
            return false;
        }
        char const* name = nullptr;
        while (commands->getNextText(name, "command_actuator_mapping")) {
            auto users = mConfig->mappingUsers.find(name);
            // The vector is created by hand because it needs the reading's allocator. The iterator
            // then refers to the entry whether it was found or new.
            if (users == mConfig->mappingUsers.end()) {
                users = mConfig->mappingUsers.emplace(name, Common::Container::Vector<int>(mConfig->allocator)).first;
            }
            users->second.push_back(typeID);
        }
    }
    XMLNodeElements* alternates = nullptr;
    if (!TreeReader::ReadNodeElementsReq(alternates, element, "alternate_commands")) {
        return false;
    }
    char const* name = nullptr;
    while (alternates->getNextText(name, "command_actuator_mapping")) {
        mConfig->alternates.insert(name);
    }
    return true;
}

bool Movement::parseEntityTypes(XMLNodeElements* element) {
    while (XMLNodeElements* entityType = element->getNextElements("entity_type")) {
        // `initFromXML` has to run before the insertion, since the key `mTypeID` is taken from the
        // initialised object. If the number is already in the manager's table, the existing type
        // stays and this one is deleted.
        std::unique_ptr<TypeInfo> type(Common::Memory::checkedNew(new (getAllocatorOrTemp()) TypeInfo()));
        if (!type->initFromXML(entityType)) {
            return false;
        }
        if (mEntityManager->mTypes.emplace(type->mTypeID, type.get()).second) {
            type.release();
        }
    }
    return true;
}

bool Movement::parseFormations(XMLNodeElements* element) {
    while (XMLNodeElements* entry = element->getNextElements("formation")) {
        char const* name = nullptr;
        char const* type = nullptr;
        if (!readRequired(entry, "name", name) || !readRequired(entry, "type", type)) {
            return false;
        }
        // Without a number the formation takes 0, which many may share.
        unsigned int id = 0;
        entry->getNextUInt32(id, "id");
        std::unique_ptr<Formation> formation(mFormationManager->createFormation(type));
        formation->mName = name;
        formation->mID = id;
        formation->initFromXML(entry);
        mFormationManager->registerFormationName(name, formation.get());
        // The manager owns it from here, whatever becomes of its number.
        mFormationManager->registerFormationID(formation.release(), id);
    }
    return true;
}

// Builds one actuator per command mapping and hands out clones of it, to the entity types that use
// the mapping, to the alternate commands, or to both.
bool Movement::parseCommands(XMLNodeElements* element) {
    while (XMLNodeElements* mapping = element->getNextElements("command_actuator_mapping")) {
        char const* name = requiredAttribute(mapping, "name");
        unsigned int id = 0;
        char const* type = nullptr;
        char const* actuatorName = nullptr;
        if (name == nullptr || !readRequired(mapping, "id", id) || !readRequired(mapping, "type", type) ||
            !readRequired(mapping, "actuator", actuatorName)) {
            return false;
        }
        // Parameters belong to a single mapping. Entries left from the one before would configure
        // behaviours of the same word in this actuator.
        mConfig->parameters.clear();
        XMLNodeElements* parameters = nullptr;
        if (TreeReader::ReadNodeElementsOpt(parameters, mapping, "parameters")) {
            while (XMLNodeElements* behaviour = parameters->getNextElements("behaviour")) {
                char const* behaviourName = requiredAttribute(behaviour, "name");
                if (behaviourName == nullptr) {
                    return false;
                }
                // If a behaviour word is listed twice, `emplace` keeps the first element and
                // ignores the second.
                mConfig->parameters.emplace(behaviourName, behaviour);
            }
        }
        auto structure = mConfig->actuators.find(actuatorName);
        if (structure == mConfig->actuators.end()) {
            VESK_LOG(log(), Common::Debug::LT_ERROR, "Can't find actuator " << actuatorName);
            return false;
        }
        // `built` is a template for this mapping only and is deleted at the end of the pass.
        std::unique_ptr<Actuator> built(structure->second->mPrototype->clone());
        if (!buildActuator(built.get(), structure->second)) {
            return false;
        }
        mConfig->parameters.clear();

        auto users = mConfig->mappingUsers.find(name);
        bool const alternate = mConfig->alternates.count(name) != 0;
        if (users != mConfig->mappingUsers.end()) {
            // The type word is translated only for mappings some entity type uses. For a mapping
            // that is only an alternate, the element must be present but its value isn't looked
            // at.
            MoveCommand::CommandType const commandType = getCommandTypeFromName(type);
            for (int typeID : users->second) {
                mCommandManager->setDefaultActuator(typeID, commandType, built->clone());
            }
        }
        if (alternate) {
            // One clone serves both registrations, by name and by ID. `prototype` keeps the
            // address because `clone` may have given it up before the second call; releasing an
            // already empty pointer again does nothing.
            std::unique_ptr<Actuator> clone(built->clone());
            Actuator* prototype = clone.get();
            if (mCommandManager->addAlternateCommandName(name, prototype)) {
                clone.release();  // the manager's from now on
            }
            mCommandManager->addAlternateCommand(prototype, id);
            clone.release();  // held by the ID table now
        }
        // A mapping that no entity type uses and that isn't an alternate fails the reading. The
        // check comes after the build, so an error in its actuator is reported first.
        if (users == mConfig->mappingUsers.end() && !alternate) {
            VESK_LOG(log(), Common::Debug::LT_ERROR,
                     "Can't find command " << name
                                           << "\nIf it's no typo and if you don't need the command remove it please "
                                              "from the config file");
            return false;
        }
    }
    return true;
}

// Fills `target` with clones of the structure's entries, recursing for nested actuators. `target`
// stays the caller's on every outcome and may be partly filled on failure. Unknown names throw,
// whereas circular references, excessive nesting and rejected parameters return false.
bool Movement::buildActuator(Actuator* target, ActuatorStruct const* structure) {
    // The chain of actuators being built, this one innermost, for the nesting checks.
    Common::Container::Vector<ActuatorStruct const*>& building = mConfig->building;
    building.push_back(structure);
    // Pops on returns and exceptions alike, so the chain holds only actuators still under
    // construction. That lets one actuator appear twice side by side without counting as a
    // circular reference.
    struct Leave {
        Common::Container::Vector<ActuatorStruct const*>& building;
        ~Leave() { building.pop_back(); }
    } leave{building};
    for (ActuatorStruct::Entry const& entry : structure->mEntries) {
        if (entry.isActuator) {
            auto inner = mConfig->actuators.find(entry.name);
            if (inner == mConfig->actuators.end()) {
                throw new Common::Exceptions::ArgumentException("actuatorStruct", "Can't find " + entry.name);
            }
            // The chain includes `structure` itself, so this catches an actuator naming itself as
            // well as longer loops: with A containing B and B containing A, the chain is {A, B}
            // when A turns up again.
            for (ActuatorStruct const* enclosing : building) {
                if (enclosing == inner->second) {
                    VESK_LOG(log(), Common::Debug::LT_ERROR, "Actuator " << entry.name << " refers to itself");
                    return false;
                }
            }
            // The size counts the outermost actuator too. With a limit of 3, a chain of three may
            // hold behaviours, but another actuator inside the third is refused before anything is
            // cloned.
            if (building.size() >= MAX_ACTUATOR_NESTING) {
                VESK_LOG(log(), Common::Debug::LT_ERROR,
                         "Actuator " << entry.name << " nests deeper than " << MAX_ACTUATOR_NESTING << " actuators");
                return false;
            }
            // The clone is filled before `target` receives it, so a failure further down deletes
            // it here and `target` never gets a half-built child.
            std::unique_ptr<Actuator> clone(inner->second->mPrototype->clone());
            if (!buildActuator(clone.get(), inner->second)) {
                return false;
            }
            target->addBehaviour(clone.release());
        } else {
            auto prototype = mConfig->behaviours.find(entry.name);
            if (prototype == mConfig->behaviours.end()) {
                throw new Common::Exceptions::ArgumentException(
                    "actuatorStruct",
                    "Can't find behaviour " + entry.name + "\nIf it's already added in the config file, please check "
                                                           "spelling");
            }
            std::unique_ptr<MoveBehaviour> clone(prototype->second->clone());
            // Parameters are matched by word alone, at whatever depth the behaviour sits. Without
            // a match the clone keeps the prototype's settings, and parameters for a word the tree
            // doesn't contain are ignored without a message.
            auto parameters = mConfig->parameters.find(entry.name);
            if (parameters != mConfig->parameters.end()) {
                // Every behaviour of the word in the tree reads the same element from its start.
                parameters->second->initSearch();
                if (!clone->initFromXML(parameters->second)) {
                    return false;
                }
            }
            target->addBehaviour(clone.release());
        }
    }
    return true;
}

}  // namespace VeskMove2
}  // namespace VESK
