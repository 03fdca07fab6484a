/*
 * Describes a kind of entity, read from an XML element: its hard and soft size, priority, motion
 * limits and whether it moves on the ground or in the air. The object owns both size shapes.
 */
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/common/parser/xml/xmltreereader.h>
#include <vesk/map/path/compiledsearchconfig.h>
#include <vesk/veskmove2/geom/creategeomfromname.h>
#include <vesk/veskmove2/geom/geom.h>
#include <vesk/veskmove2/typeinfo.h>

#include <vesk/common/parser/xml/xmltreereader.h>

#include <cfloat>
#include <cstring>

namespace VESK {
namespace VeskMove2 {

using Common::Parser::XML::XMLTreeReader::readRequired;

using Common::Parser::XML::XMLNodeElements;

// Search type 0 and length FLT_MAX mean "not set"; PathManager::requestPath then uses its own
// defaults.
TypeInfo::TypeInfo()
    : mTypeID(0),
      mHardSize(nullptr),
      mSoftSize(nullptr),
      mPriority(0),
      mMaxSpeed(0.0f),
      mMaxRotationSpeed(0.0f),
      mMaxAcceleration(0.0f),
      mMaxBreak(0.0f),
      mMoveType(0),
      mPathSearchType(PathSearchType(0)),
      mSubdivisionLength(FLT_MAX) {}

TypeInfo::~TypeInfo() {
    delete mHardSize;
    delete mSoftSize;
}

// Leaves `size` alone until the new shape exists, so a missing element or unknown shape word keeps
// the old one.
bool TypeInfo::readSize(XMLNodeElements* entityTypeElement, char const* name, Geom*& size) {
    XMLNodeElements* sizeElement = nullptr;
    if (!Common::Parser::XML::XMLTreeReader::ReadNodeElementsReq(sizeElement, entityTypeElement, name)) {
        return false;
    }
    char const* shapeWord = nullptr;
    if (!readRequired(sizeElement, "geom", shapeWord)) {
        return false;
    }
    Geom* shape = createGeomFromName(shapeWord);
    if (shape == nullptr) {
        return false;
    }
    delete size;
    size = shape;
    XMLNodeElements* parameters = nullptr;
    if (Common::Parser::XML::XMLTreeReader::ReadNodeElementsOpt(parameters, sizeElement, "parameters")) {
        // The parameters are optional; without them the shape stays as createGeomFromName made it.
        shape->initFromXML(parameters);
    }
    return true;
}

// Reads in the order written and stops at the first failure, so a false result can leave the
// earlier fields already overwritten.
bool TypeInfo::initFromXML(XMLNodeElements* entityTypeElement) {
    XMLNodeElements* const e = entityTypeElement;
    char const* moveType = nullptr;
    if (!readRequired(e, "id", mTypeID) || !readSize(e, "hard_size", mHardSize) ||
        !readSize(e, "soft_size", mSoftSize) || !readRequired(e, "priority", mPriority) ||
        !readRequired(e, "max_speed", mMaxSpeed) || !readRequired(e, "max_roation_speed", mMaxRotationSpeed) ||
        !readRequired(e, "max_acceleration", mMaxAcceleration) || !readRequired(e, "max_break", mMaxBreak) ||
        !readRequired(e, "move_type", moveType)) {
        return false;
    }
    if (std::strcmp(moveType, "GROUND") == 0) {
        mMoveType = MOVE_TYPE_GROUND;
    } else if (std::strcmp(moveType, "AIR") == 0) {
        mMoveType = MOVE_TYPE_AIR;
    } else {
        // A missing move type returns false above, but an unknown word throws, again as a pointer.
        // The comparison is exact, so "ground" ends here.
        throw new Common::Exceptions::ArgumentOutOfRangeException(moveType, "unknown move type");
    }
    return true;
}

}  // namespace VeskMove2
}  // namespace VESK
