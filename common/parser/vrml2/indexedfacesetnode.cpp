#include <vesk/common/parser/vrml2/coordinateprop.h>
#include <vesk/common/parser/vrml2/indexedfacesetnode.h>
#include <vesk/common/parser/vrml2/parseinterface.h>

#include "parser/vrml2/nodehelpers.h"

#include <cstdint>
#include <sstream>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

IndexedFaceSetNode::IndexedFaceSetNode()
    : GeometryNode(GEOMETRY_INDEXEDFACESET),
      mColor(nullptr),
      mCoord(nullptr),
      mNormal(nullptr),
      mTexCoord(nullptr),
      mCcw(true),
      mColorIndex(getNodeAllocator()),
      mColorPerVertex(true),
      mConvex(true),
      mCoordIndex(getNodeAllocator()),
      mCreaseAngle(0.0f),
      mNormalIndex(getNodeAllocator()),
      mNormalPerVertex(true),
      mSolid(true),
      mTexCoordIndex(getNodeAllocator()) {}

IndexedFaceSetNode::IndexedFaceSetNode(IndexedFaceSetNode const& other)
    : GeometryNode(other),
      mColor(nullptr),
      mCoord(nullptr),
      mNormal(nullptr),
      mTexCoord(nullptr),
      mCcw(other.mCcw),
      mColorIndex(getNodeAllocator()),
      mColorPerVertex(other.mColorPerVertex),
      mConvex(other.mConvex),
      mCoordIndex(getNodeAllocator()),
      mCreaseAngle(other.mCreaseAngle),
      mNormalIndex(getNodeAllocator()),
      mNormalPerVertex(other.mNormalPerVertex),
      mSolid(other.mSolid),
      mTexCoordIndex(getNodeAllocator()) {
    mColorIndex.assign(other.mColorIndex.begin(), other.mColorIndex.end());
    mCoordIndex.assign(other.mCoordIndex.begin(), other.mCoordIndex.end());
    mNormalIndex.assign(other.mNormalIndex.begin(), other.mNormalIndex.end());
    mTexCoordIndex.assign(other.mTexCoordIndex.begin(), other.mTexCoordIndex.end());
}

IndexedFaceSetNode::~IndexedFaceSetNode() {
    delete mColor;
    delete mCoord;
    delete mNormal;
    delete mTexCoord;
}

void IndexedFaceSetNode::parseFields(ParseInterface* pi) {
    MemberDescription description(getNodeAllocator());
    description.addMember("color", &mColor, FIELD_SFPROPERTYNODE);
    description.addMember("coord", &mCoord, FIELD_SFPROPERTYNODE);
    description.addMember("normal", &mNormal, FIELD_SFPROPERTYNODE);
    description.addMember("texCoord", &mTexCoord, FIELD_SFPROPERTYNODE);
    description.addMember("ccw", &mCcw, FIELD_SFBOOL);
    description.addMember("colorIndex", &mColorIndex, FIELD_MFINT32);
    description.addMember("colorPerVertex", &mColorPerVertex, FIELD_SFBOOL);
    description.addMember("convex", &mConvex, FIELD_SFBOOL);
    description.addMember("coordIndex", &mCoordIndex, FIELD_MFINT32);
    description.addMember("creaseAngle", &mCreaseAngle, FIELD_SFFLOAT);
    description.addMember("normalIndex", &mNormalIndex, FIELD_MFINT32);
    description.addMember("normalPerVertex", &mNormalPerVertex, FIELD_SFBOOL);
    description.addMember("solid", &mSolid, FIELD_SFBOOL);
    description.addMember("texCoordIndex", &mTexCoordIndex, FIELD_MFINT32);
    pi->parseMemberDescription(description);

    // The fields may come in any order, so the checks wait for the whole body.
    if (mColor != nullptr && mColor->mType != PROPERTY_COLOR) {
        pi->throwParseError("color is not a ColorProperty");
    }
    if (mCoord != nullptr && mCoord->mType != PROPERTY_COORDINATE) {
        pi->throwParseError("coord is not a CoordProperty");
    }
    if (mNormal != nullptr && mNormal->mType != PROPERTY_NORMAL) {
        pi->throwParseError("normal is not a NormalProperty");
    }
    if (mTexCoord != nullptr && mTexCoord->mType != PROPERTY_TEXCOORD) {
        pi->throwParseError("texcoord is not a TexCoordProperty");
    }
    CoordinateProp const* coordinate = getCoordinate();
    if (coordinate == nullptr) {
        return;
    }
    int64_t pointCount = static_cast<int64_t>(coordinate->mPoint.size());
    for (int index : mCoordIndex) {
        if (index >= pointCount) {
            std::ostringstream message;
            message << "index '" << index << "' in the coordIndex field are to big for the coord field";
            pi->throwParseError(message.str().c_str());
        }
    }
}

GeometryNode* IndexedFaceSetNode::clone(SharedPtr<Memory::Allocator> const& allocator) const {
    return Detail::cloneWith(*this, allocator, [&](IndexedFaceSetNode& copy) {
        copy.mColor = Detail::cloneNode(mColor, allocator);
        copy.mCoord = Detail::cloneNode(mCoord, allocator);
        copy.mNormal = Detail::cloneNode(mNormal, allocator);
        copy.mTexCoord = Detail::cloneNode(mTexCoord, allocator);
    });
}

char const* IndexedFaceSetNode::getNodeName() const { return "IndexedFaceSet"; }

CoordinateProp const* IndexedFaceSetNode::getCoordinate() const {
    if (mCoord == nullptr || mCoord->mType != PROPERTY_COORDINATE) {
        return nullptr;
    }
    return dynamic_cast<CoordinateProp const*>(mCoord);
}

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
