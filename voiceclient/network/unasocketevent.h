#ifndef VESK_VOICECLIENT_NETWORK_UNASOCKETEVENT_H
#define VESK_VOICECLIENT_NETWORK_UNASOCKETEVENT_H

namespace VESK {
namespace VoiceClient {

/// What happened on a socket of the voice client's socket layer; handed to the socket event
/// handlers of the IP streams, on the socket layer's threads. The values are fixed.
enum unaSocketEvent {
    unaseServerListen = 0,        ///< a listening server started
    unaseServerStop = 1,          ///< a listening server stopped
    unaseServerConnect = 2,       ///< a client connected to a listening server
    unaseServerData = 3,          ///< a server connection received data
    unaseServerDisconnect = 4,    ///< a client left a listening server
    unaseClientConnect = 5,       ///< a client connection reached its server
    unaseClientData = 6,          ///< a client connection received data
    unaseClientDisconnect = 7,    ///< a client connection ended
    unaseThreadStartupError = 8,  ///< the thread that serves a socket could not start
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
