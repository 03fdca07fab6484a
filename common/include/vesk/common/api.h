#ifndef VESK_COMMON_API_H
#define VESK_COMMON_API_H

// Export macro of veskcommon. The library is built with hidden visibility; every class or
// function that another kit library or the host uses carries VESKCOMMON_API, so that each
// exported class has exactly one typeinfo and exceptions can be caught across libraries.
#if defined(VESKCOMMON_EXPORTS)
#define VESKCOMMON_API __attribute__((visibility("default")))
#else
#define VESKCOMMON_API __attribute__((visibility("default")))
#endif

#endif
