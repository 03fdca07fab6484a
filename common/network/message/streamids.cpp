/*
 * Maps stream type codes to printable names and reflection datatypes to stream type codes. The two
 * lookups are independent: the names come from a switch over the codes, while the datatype lookup
 * walks the type list through visitDatatypeStreamType. An unknown code still gets a text, whereas
 * an unsupported datatype is reported and answered with false.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/network/message/streamids.h>
#include <vesk/common/reflection/datatype/datatypemanager.h>
#include <vesk/common/reflection/datatype/typeddatatype.h>
#include <vesk/common/reflection/reflectioninterface.h>

#include "network/message/streamtypes.h"

namespace VESK {
namespace Common {
namespace Network {
namespace Message {

// The macro turns each enumerator into both its case label and its text, so the two cannot differ.
// A new code needs its own line here, or it falls through to the unknown text.
BasicString<char> getStreamIDName(StreamIDs id) {
    switch (id) {
#define VESK_STREAM_NAME(NAME) \
    case NAME:                 \
        return #NAME;
        VESK_STREAM_NAME(STREAM_TYPE_BOOL)
        VESK_STREAM_NAME(STREAM_TYPE_INT08)
        VESK_STREAM_NAME(STREAM_TYPE_INT16)
        VESK_STREAM_NAME(STREAM_TYPE_INT32)
        VESK_STREAM_NAME(STREAM_TYPE_INT64)
        VESK_STREAM_NAME(STREAM_TYPE_UINT08)
        VESK_STREAM_NAME(STREAM_TYPE_UINT16)
        VESK_STREAM_NAME(STREAM_TYPE_UINT32)
        VESK_STREAM_NAME(STREAM_TYPE_UINT64)
        VESK_STREAM_NAME(STREAM_TYPE_FLOAT32)
        VESK_STREAM_NAME(STREAM_TYPE_FLOAT64)
        VESK_STREAM_NAME(STREAM_TYPE_BSTRING)
        VESK_STREAM_NAME(STREAM_TYPE_WSTRING)
        VESK_STREAM_NAME(STREAM_TYPE_VEC_2_FLOAT32)
        VESK_STREAM_NAME(STREAM_TYPE_VEC_2_FLOAT64)
        VESK_STREAM_NAME(STREAM_TYPE_VEC_2_INT32)
        VESK_STREAM_NAME(STREAM_TYPE_VEC_2_UINT32)
        VESK_STREAM_NAME(STREAM_TYPE_VEC_3_FLOAT32)
        VESK_STREAM_NAME(STREAM_TYPE_VEC_3_FLOAT64)
        VESK_STREAM_NAME(STREAM_TYPE_VEC_3_INT32)
        VESK_STREAM_NAME(STREAM_TYPE_VEC_3_UINT32)
        VESK_STREAM_NAME(STREAM_TYPE_ARRAY_BOOL)
        VESK_STREAM_NAME(STREAM_TYPE_ARRAY_INT08)
        VESK_STREAM_NAME(STREAM_TYPE_ARRAY_INT16)
        VESK_STREAM_NAME(STREAM_TYPE_ARRAY_INT32)
        VESK_STREAM_NAME(STREAM_TYPE_ARRAY_INT64)
        VESK_STREAM_NAME(STREAM_TYPE_ARRAY_UINT08)
        VESK_STREAM_NAME(STREAM_TYPE_ARRAY_UINT16)
        VESK_STREAM_NAME(STREAM_TYPE_ARRAY_UINT32)
        VESK_STREAM_NAME(STREAM_TYPE_ARRAY_UINT64)
        VESK_STREAM_NAME(STREAM_TYPE_ARRAY_FLOAT32)
        VESK_STREAM_NAME(STREAM_TYPE_ARRAY_FLOAT64)
        VESK_STREAM_NAME(STREAM_TYPE_ARRAY_BSTRING)
        VESK_STREAM_NAME(STREAM_TYPE_ARRAY_WSTRING)
        VESK_STREAM_NAME(STREAM_TYPE_ARRAY_VEC_2_FLOAT32)
        VESK_STREAM_NAME(STREAM_TYPE_ARRAY_VEC_2_FLOAT64)
        VESK_STREAM_NAME(STREAM_TYPE_ARRAY_VEC_2_INT32)
        VESK_STREAM_NAME(STREAM_TYPE_ARRAY_VEC_2_UINT32)
        VESK_STREAM_NAME(STREAM_TYPE_ARRAY_VEC_3_FLOAT32)
        VESK_STREAM_NAME(STREAM_TYPE_ARRAY_VEC_3_FLOAT64)
        VESK_STREAM_NAME(STREAM_TYPE_ARRAY_VEC_3_INT32)
        VESK_STREAM_NAME(STREAM_TYPE_ARRAY_VEC_3_UINT32)
#undef VESK_STREAM_NAME
    }
    // Reached by any value without a case, which can happen because MessageReader casts raw stream
    // bytes to StreamIDs. The number goes into the text so that a log line shows what arrived.
    return BasicString<char>("UNKNOWN Type ") + BasicString<char>(static_cast<unsigned int>(id));
}

// On success out receives the code of the matching type; otherwise it keeps its former value, so
// callers have to check the result before using it.
bool getStreamIDFromDatatypeID(StreamIDs& out, Reflection::Datatype::DatatypeID datatype) {
    // Asked without getDatatypeID<T>'s report: an unregistered type simply does not match.
    bool const found = visitDatatypeStreamType(
        datatype, [&](auto tag) { out = StreamType<typename decltype(tag)::Type>::ID; });
    if (!found) {
        SharedPtr<Reflection::Datatype::DatatypeManager> const& manager =
            Reflection::ReflectionInterface::getDatatypeManager();
        // The manager can be null, in which case the report is still made but without a name.
        BasicString<char> name = manager.isNull() ? BasicString<char>() : manager->getDatatypeName(datatype);
        VESK_ASSERT_ALWAYS("data type not supported yet: (" << name << ")");
    }
    return found;
}

}  // namespace Message
}  // namespace Network
}  // namespace Common
}  // namespace VESK
