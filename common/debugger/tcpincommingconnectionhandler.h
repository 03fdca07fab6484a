#ifndef VESK_COMMON_DEBUGGER_TCPINCOMMINGCONNECTIONHANDLER_H
#define VESK_COMMON_DEBUGGER_TCPINCOMMINGCONNECTIONHANDLER_H

#include <vesk/common/api.h>
#include <vesk/common/network/inputhandler.h>

namespace VESK {
namespace Common {
namespace Network {
namespace Sockets {
class TCPSocket;
}
}  // namespace Network
namespace Debugger {

class TCPConnectionLayer;

/// The read handler of the layer's listening socket: each readable event accepts one client
/// and hands it to the layer (TCPConnectionLayer::addConnection), whose result it answers;
/// true when nothing could be accepted. An accept that fails for want of descriptors or
/// memory pauses the listener (TCPConnectionLayer::pauseAccepting). Runs on the layer's
/// thread.
class VESKCOMMON_API TCPIncommingConnectionHandler : public Network::InputHandler {
public:
    /// `listener` ([in]) the listening socket, `layer` ([in]) the layer; both outlive it.
    TCPIncommingConnectionHandler(Network::Sockets::TCPSocket* listener, TCPConnectionLayer* layer);

    bool handleEvent() override;

private:
    TCPConnectionLayer* mLayer;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
