/*
 * Pins the numeric stream type codes to their names and to the reflection datatype IDs. Codes are
 * part of the byte format, so a renumbered enumerator must fail here. Both tests rely on an
 * array's code being its element's plus 128.
 */
#include "common/reflection/support/builtintypes.h"
#include "common/reflection/support/testreflectionlayer.h"
#include "support/testsupport.h"

#include <vesk/common/network/message/streamids.h>
#include <vesk/common/reflection/datatype/datatypeid.h>

#include <gtest/gtest.h>

#include <string>

using namespace VESK::Common;
using namespace VESK::Common::Network::Message;
using Reflection::Datatype::DatatypeID;

TEST(StreamIDs, NamesFollowTheEnumeratorsAndUnusedCodesSayUnknown) {
    struct Case {
        unsigned int code;
        char const* name;
    };
    // The rows sit at the edges of the gaps: 12 is used and 13 is not, 127 is free and 128 starts
    // the arrays, 151 is the last array code listed.
    Case const cases[] = {
        {0, "STREAM_TYPE_BOOL"},
        {7, "STREAM_TYPE_UINT32"},
        {12, "STREAM_TYPE_WSTRING"},
        {13, "UNKNOWN Type 13"},
        {23, "STREAM_TYPE_VEC_3_UINT32"},
        {25, "UNKNOWN Type 25"},
        {127, "UNKNOWN Type 127"},
        {128, "STREAM_TYPE_ARRAY_BOOL"},
        {140, "STREAM_TYPE_ARRAY_WSTRING"},
        {141, "UNKNOWN Type 141"},
        {151, "STREAM_TYPE_ARRAY_VEC_3_UINT32"},
        {152, "UNKNOWN Type 152"},
        {255, "UNKNOWN Type 255"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.name, std::string(getStreamIDName(static_cast<StreamIDs>(c.code)).getCString()));
    }
    // char and signed char are distinct types in C++, so support for one does not bring the other.
    static_assert(getStreamID<char>() == STREAM_TYPE_INT08, "char is the 8-bit signed element");
    static_assert(!StreamType<signed char>::SUPPORTED, "signed char is not");
}

TEST(StreamIDs, TheBuiltInDatatypesMapToTheirCodesAndOthersAreRefused) {
    VeskTest::TestReflectionLayer layer;
    // Datatype IDs: scalars 0-10, vectors 11-18, strings 19-20, then the 21 containers.
    auto expectedCode = [](unsigned int id) {
        // ID 11, the first vector, gives 16, and ID 19, the first string, gives 11. ID 32 is the
        // container of element 11, so 16 + 128 = 144.
        unsigned int element = id % 21;
        unsigned int code = element <= 10 ? element : element <= 18 ? element + 5 : element - 8;
        return id < 21 ? code : code + 128;
    };
    VeskTest::forEachBuiltInType([&](auto, unsigned int id, char const* name) {
        SCOPED_TRACE(name);
        StreamIDs code = STREAM_TYPE_UINT32;
        EXPECT_TRUE(getStreamIDFromDatatypeID(code, DatatypeID(id)));
        EXPECT_EQ(expectedCode(id), static_cast<unsigned int>(code));
    });
    StreamIDs code = STREAM_TYPE_UINT32;
    EXPECT_FALSE(getStreamIDFromDatatypeID(code, DatatypeID(0xFFFFFFFEu)));
    EXPECT_EQ("\nError Message: data type not supported yet: (void)", VeskTest::takeSingleAssertion());
    // A refused ID leaves the output at the value it had before.
    EXPECT_EQ(STREAM_TYPE_UINT32, code);
}
