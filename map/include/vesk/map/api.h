#ifndef VESK_MAP_API_H
#define VESK_MAP_API_H

// Export macro of veskmap. The library is built with hidden visibility; every class or
// function that the host or another kit library uses carries VESKMAP_API, so that each
// exported class has exactly one typeinfo across libraries.
#define VESKMAP_API __attribute__((visibility("default")))

#endif
