/*
 * Saves an FSM instance in binary form and builds one back from it, over a named file or over a
 * caller's stream. The file forms open the file and hand its stream to the stream forms, which put
 * a StateStorage over it, run the serializing code on that and then call finish. A FileException
 * while reading a file is reported and gives nullptr, and a save that fails on its file gives
 * false.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/io/ioexception.h>
#include <vesk/common/io/stream.h>
#include <vesk/control/fsmmanager.h>
#include <vesk/control/instance/fsminstance.h>
#include <vesk/control/instance/fsminstanceserializer.h>

#include "instance/statestorage.h"
#include "systeminterface.h"

namespace VESK {
namespace Control {

using Common::BasicString;
using Common::Serialize::SerializeStorage;

FSMInstance* FSMInstanceSerializer::readFSMInstance(BasicString<char> const& fileName, int bufferSize) {
    try {
        Common::SharedPtr<Common::IO::Stream> stream = SystemInterface::openReadStream(fileName);
        FSMInstance* instance = readFSMInstance(stream.get(), bufferSize);
        stream->close();
        return instance;
    } catch (Common::IO::FileException* failure) {
        // The exception was thrown as a pointer and is deleted by this call, so it must not be
        // used afterwards. Exceptions of other types pass on to the caller.
        reportFileFailure(failure);
        return nullptr;
    }
}

FSMInstance* FSMInstanceSerializer::readFSMInstance(Common::IO::Stream* stream, int bufferSize) {
    FSMManager* manager = FSMManager::getInstance();
    if (manager == nullptr) {
        return nullptr;
    }
    StateStorage state(stream, bufferSize, SerializeStorage::SMODE_INPUT,
                       Common::Platform::Endian::getSystemEncoding(), SystemInterface::mAllocator);
    // The manager holds the new instance under this ID; the pointer returned below is looked up
    // from it.
    FSMInstanceID const id = manager->instantiateFSMFromStream(state.get());
    state.finish();
    return manager->getFSMInstance(id);
}

bool FSMInstanceSerializer::writeFSMInstance(BasicString<char> const& fileName, FSMInstance* instance,
                                             Common::Platform::Endian::Endiness byteOrder, int bufferSize) {
    return saveFile(fileName,
                    [&](Common::IO::Stream* stream) { writeFSMInstance(stream, instance, byteOrder, bufferSize); });
}

void FSMInstanceSerializer::writeFSMInstance(Common::IO::Stream* stream, FSMInstance* instance,
                                             Common::Platform::Endian::Endiness byteOrder, int bufferSize) {
    VESK_ASSERT_COND(instance != nullptr, "instance != NULL", "cannot write a null instance");
    // Tested apart from the assertion, so that a null instance is not dereferenced even where the
    // assertion lets execution go on.
    if (instance == nullptr) {
        return;
    }
    StateStorage state(stream, bufferSize, SerializeStorage::SMODE_OUTPUT, byteOrder, SystemInterface::mAllocator);
    instance->writeToStream(state.get());
    state.finish();
}

}  // namespace Control
}  // namespace VESK
