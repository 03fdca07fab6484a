#include "debugger/tcpconnectionlayer.h"
#include "debugger/tcpincommingconnectionhandler.h"
#include <vesk/common/network/sockets/tcpsocket.h>

#include <cerrno>

namespace VESK {
namespace Common {
namespace Debugger {

TCPIncommingConnectionHandler::TCPIncommingConnectionHandler(Network::Sockets::TCPSocket* listener,
                                                             TCPConnectionLayer* layer)
    : InputHandler(listener), mLayer(layer) {}

bool TCPIncommingConnectionHandler::handleEvent() {
    Network::Sockets::HostAddress peer(Network::Sockets::IPV4::ANY, 0);
    Network::Sockets::TCPSocket* client = static_cast<Network::Sockets::TCPSocket*>(mSocket)->accept(&peer);
    if (client == nullptr) {
        int const error = errno;
        if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
            // The pending client stays pending and the listener readable: without a pause
            // every wait would end at once.
            mLayer->pauseAccepting(error == EMFILE || error == ENFILE);
        }
        return true;  // the client gave up before it was accepted, or nothing is pending
    }
    mLayer->acceptingAgain();
    return mLayer->addConnection(client, peer);
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
