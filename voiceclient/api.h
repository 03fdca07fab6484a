#ifndef VESK_VOICECLIENT_API_H
#define VESK_VOICECLIENT_API_H

// Export macro of Tolvar_Voice_Client. The library is built with hidden visibility; every class
// or function that a host or a test uses carries TOLVARVOICE_API, so that each exported class
// has exactly one typeinfo.
#define TOLVARVOICE_API __attribute__((visibility("default")))

#endif
