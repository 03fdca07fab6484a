#ifndef VESK_COMMON_DEBUGGER_CONNECTIONLAYER_H
#define VESK_COMMON_DEBUGGER_CONNECTIONLAYER_H

#include <vesk/common/api.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/network/sockets/hostaddress.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace IO {
class Stream;
}
namespace Debugger {

class ConnectionOwner;

/// The debugger server's transport: it accepts clients under connection IDs, hands their
/// messages to its owner and sends the owner's replies. TCPConnectionLayer is the one
/// implementation.
class VESKCOMMON_API ConnectionLayer : public Memory::MemoryManaged {
public:
    /// Forgets the owner.
    ~ConnectionLayer() override;

    ConnectionLayer(ConnectionLayer const&) = delete;
    ConnectionLayer& operator=(ConnectionLayer const&) = delete;

    /// Starts listening on `address`; false when it cannot.
    virtual bool connect(Network::Sockets::HostAddress address) = 0;
    /// Ends every connection and the listener; afterwards the layer is only deleted.
    virtual void close() = 0;
    /// Queues `stream` ([in]) for the client `connectionID`: true and the layer owns it, or
    /// false and it stays the caller's.
    virtual bool send(uint32_t connectionID, IO::Stream* stream) = 0;
    /// Ends the connection `connectionID`; false when there is none.
    virtual bool removeConnection(uint32_t connectionID) = 0;
    /// Whether sends to `connectionID` are refused because the client holds more than the
    /// layer allows (it is dropped at the next process); false here.
    virtual bool isOverLimit(uint32_t connectionID) const;
    /// Counts `bytes` more that the owner keeps about the client `connectionID` until it goes
    /// against the layer's bound of all clients' bytes: true when counted, false (nothing
    /// counted) when they do not fit or the ID is unknown. Any thread. True here.
    virtual bool holdRecordBytes(uint32_t connectionID, uint64_t bytes);
    /// The bytes all clients hold in the layer now, as its bound counts them; 0 here. Any
    /// thread.
    virtual uint64_t getHeldBytes() const;
    /// One step of the server loop: 0, or -1 when a step failed (the loop goes on).
    virtual int process() = 0;
    /// Asks a waiting process to return soon; nothing here.
    virtual void requestStop();

    ConnectionOwner* getOwner() const { return mOwner; }

protected:
    explicit ConnectionLayer(ConnectionOwner* owner);

    ConnectionOwner* mOwner;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
