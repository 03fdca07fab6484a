#ifndef VESK_CONTROL_API_H
#define VESK_CONTROL_API_H

// Export macro of veskcontrol. The library is built with hidden visibility; every class or
// function that the host or another kit library uses carries VESKCONTROL_API, so that each
// exported class has exactly one typeinfo across libraries.
#define VESKCONTROL_API __attribute__((visibility("default")))

#endif
