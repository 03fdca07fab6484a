#ifndef VESK_COMMON_UTILITY_BASICSTRING_H
#define VESK_COMMON_UTILITY_BASICSTRING_H

#include <vesk/common/debug/assert.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/stlallocator.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <ostream>
#include <type_traits>

namespace VESK {
namespace Common {

/// The string of every kit interface (CharT = char) and of the reflection layer's wide
/// strings (CharT = wchar_t). A growable, zero-terminated array of characters whose storage
/// comes from the common library's string allocator (Library::getStringAlloc), so a string
/// made in one library may be freed in another.
///
/// The text may hold 0 characters of its own; comparisons stop at the first 0. Appending
/// grows the storage to the larger of the needed size and 1.5 times the old capacity; a
/// copy gets exactly the copied size. The empty string needs no storage, so it can be
/// made before the library is started; any other text needs the started library (before
/// it, making one raises an assertion and throws std::bad_alloc).
///
/// Not shared between threads; strings may be made and destroyed on any thread.
template <class CharT>
class BasicString {
    typedef Memory::StaticSTLAllocator<CharT, &Library::getStringAlloc> Storage;

public:
    BasicString() { setEmpty(); }

    /// The characters of `text` up to its 0; null gives the empty string.
    BasicString(CharT const* text) {
        setEmpty();
        if (text != nullptr) {
            assign(text, lengthOf(text));
        }
    }

    /// The first `length` characters of `text` (which need not be zero-terminated).
    BasicString(CharT const* text, unsigned int length) {
        setEmpty();
        if (text != nullptr && length > 0) {
            assign(text, length);
        }
    }

    /// The one-character string `c` (the character 0 included: it then has length 1).
    BasicString(CharT c) {
        setEmpty();
        assign(&c, 1);
    }

    /// Signed decimal text of `value` ("%d").
    explicit BasicString(int value) {
        setEmpty();
        char digits[16];
        int length = std::snprintf(digits, sizeof(digits), "%d", value);
        assignNarrow(digits, static_cast<unsigned int>(length));
    }

    /// Unsigned decimal text of `value` ("%u").
    explicit BasicString(unsigned int value) {
        setEmpty();
        char digits[16];
        int length = std::snprintf(digits, sizeof(digits), "%u", value);
        assignNarrow(digits, static_cast<unsigned int>(length));
    }

    /// (wchar_t only) The narrow `text` widened byte by byte, as assign(char const*) does.
    template <class C = CharT, class = typename std::enable_if<std::is_same<C, wchar_t>::value>::type>
    explicit BasicString(char const* text) {
        setEmpty();
        assign(text);
    }

    /// Unsigned decimal text of a 64-bit `value` (sizes, budgets).
    explicit BasicString(uint64_t value) {
        setEmpty();
        char digits[24];
        int length = std::snprintf(digits, sizeof(digits), "%" PRIu64, value);
        assignNarrow(digits, static_cast<unsigned int>(length));
    }

    BasicString(BasicString const& other) {
        setEmpty();
        if (other.getLength() > 0) {
            assign(other.mBegin, other.getLength());
        }
    }

    BasicString(BasicString&& other) noexcept {
        setEmpty();
        swap(other);
    }

    ~BasicString() {
        release();
        mBegin = mEnd = mCapacityEnd = nullptr;
    }

    BasicString& operator=(BasicString const& other) {
        if (this != &other) {
            assign(other.mBegin, other.getLength());
        }
        return *this;
    }

    BasicString& operator=(BasicString&& other) noexcept {
        if (this != &other) {
            swap(other);
        }
        return *this;
    }

    BasicString& operator=(CharT const* text) {
        if (text == nullptr) {
            assign(text, 0);
        } else {
            BasicString copy(text);  // text may point into this string
            swap(copy);
        }
        return *this;
    }

    /// (wchar_t only) Replaces the text by the narrow `text` up to its 0, one character per
    /// byte: each byte is converted on its own by the C library's multibyte conversion of the
    /// current locale, so multibyte sequences are not combined; a byte the locale rejects (in
    /// the "C" locale every byte from 0x80) becomes the character of the same value. Null
    /// gives the empty string. Safe on several threads at once: each byte gets a fresh
    /// conversion state.
    template <class C = CharT, class = typename std::enable_if<std::is_same<C, wchar_t>::value>::type>
    BasicString& assign(char const* text) {
        unsigned int length = text == nullptr ? 0 : static_cast<unsigned int>(std::strlen(text));
        if (length == 0) {
            assign(emptyText(), 0);
            return *this;
        }
        reserveExactly(static_cast<std::size_t>(length) + 1);
        for (unsigned int i = 0; i < length; ++i) {
            mBegin[i] = widenByte(text[i]);
        }
        mBegin[length] = 0;
        mEnd = mBegin + length + 1;
        return *this;
    }

    void swap(BasicString& other) noexcept {
        CharT* begin = mBegin;
        CharT* end = mEnd;
        CharT* capacityEnd = mCapacityEnd;
        mBegin = other.mBegin;
        mEnd = other.mEnd;
        mCapacityEnd = other.mCapacityEnd;
        other.mBegin = begin;
        other.mEnd = end;
        other.mCapacityEnd = capacityEnd;
        fixEmpty();
        other.fixEmpty();
    }

    /// Characters before the stored 0.
    unsigned int getLength() const { return static_cast<unsigned int>(mEnd - mBegin) - 1; }
    bool isEmpty() const { return getLength() == 0; }
    /// Zero-terminated text, valid until the string changes.
    CharT const* getCString() const { return mBegin; }

    /// The character at `index`; an index at or beyond the length raises "index out of
    /// range" and yields a 0 character that is not part of the string.
    CharT const& operator[](unsigned int index) const {
        VESK_ASSERT(index < getLength(), "index out of range");
        if (index >= getLength()) {
            return outOfRangeCharacter();
        }
        return mBegin[index];
    }
    CharT& operator[](unsigned int index) {
        VESK_ASSERT(index < getLength(), "index out of range");
        if (index >= getLength()) {
            return outOfRangeCharacter();
        }
        return mBegin[index];
    }

    /// Equal up to the first 0 of either text (C string comparison).
    bool operator==(BasicString const& other) const { return compare(mBegin, other.mBegin) == 0; }
    bool operator!=(BasicString const& other) const { return !(*this == other); }
    bool operator==(CharT const* text) const { return compare(mBegin, text == nullptr ? emptyText() : text) == 0; }
    bool operator!=(CharT const* text) const { return !(*this == text); }
    /// Order of the characters compared as unsigned values, up to the first 0.
    bool operator<(BasicString const& other) const { return compare(mBegin, other.mBegin) < 0; }

    /// At most `count` characters from `start` on; a start at or beyond the length gives
    /// the empty string.
    BasicString substr(unsigned int start, unsigned int count) const {
        unsigned int length = getLength();
        if (start >= length) {
            return BasicString();
        }
        if (count > length - start) {
            count = length - start;
        }
        return BasicString(mBegin + start, count);
    }

    /// Index of the first character at or after `start` that occurs in `set` (up to its
    /// first 0), or -1. A start at or beyond the length raises "start index out of range".
    int findFirstOf(BasicString const& set, unsigned int start) const {
        unsigned int length = getLength();
        VESK_ASSERT(start < getLength(), "start index out of range");
        if (start >= length) {
            return -1;
        }
        for (unsigned int i = start; i < length; ++i) {
            for (CharT const* s = set.mBegin; *s != 0; ++s) {
                if (*s == mBegin[i]) {
                    return static_cast<int>(i);
                }
            }
        }
        return -1;
    }

    BasicString& operator+=(CharT c) {
        append(&c, 1);
        return *this;
    }
    BasicString& operator+=(BasicString const& other) {
        if (&other == this) {
            BasicString copy(other);
            append(copy.mBegin, copy.getLength());
        } else {
            append(other.mBegin, other.getLength());
        }
        return *this;
    }
    BasicString& operator+=(CharT const* text) {
        if (text != nullptr) {
            BasicString copy(text);
            append(copy.mBegin, copy.getLength());
        }
        return *this;
    }

    BasicString operator+(BasicString const& other) const {
        BasicString result;
        result.reserveExactly(getLength() + other.getLength() + 1);
        result.append(mBegin, getLength());
        result.append(other.mBegin, other.getLength());
        return result;
    }

    /// Capacity in characters, the stored 0 included.
    unsigned int getCapacity() const { return static_cast<unsigned int>(mCapacityEnd - mBegin); }

private:
    static CharT* emptyText() {
        static CharT empty[1] = {0};
        return empty;
    }
    static CharT& outOfRangeCharacter() {
        static thread_local CharT zero;
        zero = 0;
        return zero;
    }
    static unsigned int lengthOf(CharT const* text) {
        CharT const* end = text;
        while (*end != 0) {
            ++end;
        }
        return static_cast<unsigned int>(end - text);
    }
    static wchar_t widenByte(char byte) {
        std::mbstate_t state = std::mbstate_t();
        wchar_t unit = 0;
        std::size_t used = std::mbrtowc(&unit, &byte, 1, &state);
        if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
            return static_cast<wchar_t>(static_cast<unsigned char>(byte));
        }
        return unit;
    }
    static int compare(CharT const* a, CharT const* b) {
        typedef typename std::make_unsigned<CharT>::type Unsigned;
        while (*a != 0 && *a == *b) {
            ++a;
            ++b;
        }
        Unsigned ua = static_cast<Unsigned>(*a);
        Unsigned ub = static_cast<Unsigned>(*b);
        return ua < ub ? -1 : (ua > ub ? 1 : 0);
    }

    // The empty string without storage: begin points at a shared 0, capacity end is null.
    void setEmpty() {
        mBegin = emptyText();
        mEnd = mBegin + 1;
        mCapacityEnd = nullptr;
    }
    void fixEmpty() {
        if (mBegin == nullptr) {
            setEmpty();
        }
    }
    void release() {
        if (mCapacityEnd != nullptr) {
            Storage().deallocate(mBegin, static_cast<std::size_t>(mCapacityEnd - mBegin));
        }
    }

    // Replaces the text by `length` characters of `text` (not inside this string's storage
    // unless it is this string's own begin). Reuses the storage when it is large enough.
    void assign(CharT const* text, unsigned int length) {
        std::size_t size = static_cast<std::size_t>(length) + 1;
        if (mCapacityEnd == nullptr || static_cast<std::size_t>(mCapacityEnd - mBegin) < size) {
            if (length == 0) {
                release();
                setEmpty();
                return;
            }
            CharT* storage = Storage().allocate(size);
            release();
            mBegin = storage;
            mCapacityEnd = storage + size;
        }
        if (length > 0 && text != mBegin) {
            std::memmove(mBegin, text, length * sizeof(CharT));
        }
        mBegin[length] = 0;
        mEnd = mBegin + size;
    }

    /// `length` is at most 20, the digits of the largest 64-bit value.
    void assignNarrow(char const* digits, unsigned int length) {
        CharT wide[24];
        for (unsigned int i = 0; i < length; ++i) {
            wide[i] = static_cast<CharT>(digits[i]);
        }
        assign(wide, length);
    }

    void reserveExactly(std::size_t size) {
        if (mCapacityEnd != nullptr && static_cast<std::size_t>(mCapacityEnd - mBegin) >= size) {
            return;
        }
        unsigned int length = getLength();
        CharT* storage = Storage().allocate(size);
        std::memcpy(storage, mBegin, (static_cast<std::size_t>(length) + 1) * sizeof(CharT));
        release();
        mBegin = storage;
        mEnd = storage + length + 1;
        mCapacityEnd = storage + size;
    }

    // Appends `count` characters (not inside this string's storage) before the stored 0.
    void append(CharT const* text, unsigned int count) {
        std::size_t size = static_cast<std::size_t>(mEnd - mBegin);
        std::size_t needed = size + count;
        std::size_t capacity = mCapacityEnd == nullptr ? 0 : static_cast<std::size_t>(mCapacityEnd - mBegin);
        if (needed > capacity) {
            std::size_t grown = capacity + capacity / 2;
            reserveExactly(needed > grown ? needed : grown);
        }
        std::memcpy(mBegin + size - 1, text, count * sizeof(CharT));
        mBegin[size - 1 + count] = 0;
        mEnd = mBegin + needed;
    }

    CharT* mBegin;
    CharT* mEnd;          ///< one past the stored 0
    CharT* mCapacityEnd;  ///< one past the storage; null while the string uses no storage
};

template <class CharT>
BasicString<CharT> operator+(CharT const* text, BasicString<CharT> const& s) {
    return BasicString<CharT>(text) + s;
}

template <class CharT>
BasicString<CharT> operator+(CharT c, BasicString<CharT> const& s) {
    return BasicString<CharT>(c) + s;
}

inline std::ostream& operator<<(std::ostream& stream, BasicString<char> const& s) {
    return stream << s.getCString();
}

typedef BasicString<char> String;
typedef BasicString<wchar_t> WString;

}  // namespace Common
}  // namespace VESK

#endif
