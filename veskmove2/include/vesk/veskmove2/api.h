#ifndef VESK_VESKMOVE2_API_H
#define VESK_VESKMOVE2_API_H

// Export macro of veskmove2. The library is built with hidden visibility; every class or
// function that the host or another kit library uses carries VESKMOVE2_API, so that each
// exported class has exactly one typeinfo across libraries.
#define VESKMOVE2_API __attribute__((visibility("default")))

#endif
