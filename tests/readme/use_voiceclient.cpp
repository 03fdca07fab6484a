// Tolvar_Voice_Client: start the voice client's window from a training host, read a value of
// the host's file, close. A host may also load the library with dlopen and find each
// function with dlsym.
#include <vesk/voiceclient/vcapi.h>

#include <cstdio>

int main() {
    vcInit();  // the main window, shown; reads ./3rd/Tolvar_3D_Conf.ini
    vcHideShowWindow(0);
    char host[VC_TEXT_BUFFER_BYTES];
    int const length = vcGetHostN(host, sizeof host);  // the text's full length, even when cut
    std::printf("host '%s' (%d characters), port %d\n", host, length, vcGetPort());
    vcSetPlayer(3);
    vcClose();  // writes ./3rd/Tolvar_Voice_Conf.ini
    return length > 0 && length < int(sizeof host) ? 0 : 1;
}
