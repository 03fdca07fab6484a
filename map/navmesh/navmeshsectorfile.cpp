/*
 * Saves a navigation mesh sector to a binary stream and rebuilds it from one. The stream has no
 * index: its blocks are a header, vertices, nodes, links to other sectors and, in the newer
 * version, two height blocks, so the writer and the read methods must handle the same fields in
 * the same order and widths. Reading fills the sector's members directly, and later blocks are
 * validated against counts and ids that earlier ones stored. A failed check throws, and
 * initFromStream catches it in one place and empties the sector.
 */
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/exceptions/exception.h>
#include <vesk/common/library.h>
#include <vesk/common/serialize/binaryserializestorage.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include "memory/mapallocator.h"
#include "navmesh/storedcounts.h"

#include <cmath>
#include <memory>
#include <new>

namespace VESK {
namespace Map {

using Common::Serialize::BinarySerializeStorage;
using Common::Serialize::SerializeStorage;

namespace {

/// The version of sectors whose nodes are all flat: the file of the terraced mesh.
constexpr uint32_t SECTOR_VERSION = 26;
/// Sectors with nodes whose ground follows their corners (NavMeshSector::hasNodeCornerHeights)
/// or a height detail: a reader of flat nodes alone would misread their heights. Behind the
/// sector connections come the marks of corner heights, a bit per node (bit n % 8 of byte
/// n / 8), then the height details. The node flags are the host's in both versions: a
/// version 26 sector has flat nodes whatever its flags hold.
constexpr uint32_t SECTOR_VERSION_HEIGHTS = 27;

// The returned unique_ptr owns the storage, so it is released on early returns as well as when an
// exception leaves the caller.
std::unique_ptr<BinarySerializeStorage> makeStorage(Common::SharedPtr<Common::Memory::Allocator> const& allocator,
                                                    SerializeStorage::SerializeMode mode,
                                                    Common::Platform::Endian::Endiness byteOrder) {
    return std::unique_ptr<BinarySerializeStorage>(checkedNew(new (allocator) BinarySerializeStorage(mode, byteOrder)));
}

// One field name for each digest byte, because the digests are written byte by byte. The read side
// takes the bytes by position and does not compare these names.
char const* const UNIQUE_ID_NAMES[Common::Crypto::MD5Sum::SIZE] = {
    "uniqueid_0", "uniqueid_1", "uniqueid_2",  "uniqueid_3",  "uniqueid_4",  "uniqueid_5",  "uniqueid_6",  "uniqueid_7",
    "uniqueid_8", "uniqueid_9", "uniqueid_10", "uniqueid_11", "uniqueid_12", "uniqueid_13", "uniqueid_14", "uniqueid_15"};
char const* const CHECKSUM_NAMES[Common::Crypto::MD5Sum::SIZE] = {
    "checksuma_0",  "checksuma_1",  "checksuma_2",  "checksuma_3", "checksuma_4",  "checksuma_5",
    "checksuma_6",  "checksuma_7",  "checksuma_8",  "checksuma_9", "checksuma_10", "checksuma_11",
    "checksuma_12", "checksuma_13", "checksuma_14", "checksuma_15"};

}  // namespace

// Leaves the sector unchanged and returns without a result, so a caller cannot tell from this
// method that the stream failed to open. A new field here needs its counterpart at the same
// position in the matching read method.
void NavMeshSector::writeToStream(Common::IO::Stream* stream, Common::Platform::Endian::Endiness byteOrder) const {
    std::unique_ptr<BinarySerializeStorage> storage =
        makeStorage(allocatorOf(*this), SerializeStorage::SMODE_OUTPUT, byteOrder);
    storage->setFeatures(0);
    if (!storage->open(stream)) {
        return;
    }
    // Either kind of height data selects the newer version, and then both blocks are written, even
    // if one of them is empty. A sector with neither ends after its connections.
    bool const heights = hasCornerHeights() || hasHeightDetails();
    storage->writeClassEnter("Sector", "NavMeshSector", "NavMeshSector",
                             heights ? SECTOR_VERSION_HEIGHTS : SECTOR_VERSION);
    storage->write("sectorid", mGridInfo.mSectorID);
    storage->write("min_sector_x", mGridInfo.mMinX);
    storage->write("min_sector_y", mGridInfo.mMinY);
    storage->write("edgelen", mGridInfo.mEdgeLength);
    storage->write("bbox_min_x", mBounds.mMin.mX);
    storage->write("bbox_min_y", mBounds.mMin.mY);
    storage->write("bbox_min_z", mBounds.mMin.mZ);
    storage->write("bbox_max_x", mBounds.mMax.mX);
    storage->write("bbox_max_y", mBounds.mMax.mY);
    storage->write("bbox_max_z", mBounds.mMax.mZ);
    storage->write("cubesizedivide", mCubeSizeDivider);
    for (uint32_t i = 0; i < Common::Crypto::MD5Sum::SIZE; ++i) {
        storage->write(UNIQUE_ID_NAMES[i], mUniqueID.mDigest[i]);
    }
    for (uint32_t i = 0; i < Common::Crypto::MD5Sum::SIZE; ++i) {
        storage->write(CHECKSUM_NAMES[i], mInputChecksum.mDigest[i]);
    }
    storage->write("numvertices", mNumVertices);
    for (uint32_t i = 0; i < mNumVertices; ++i) {
        storage->write("pos_x", mVertices[i].mX);
        storage->write("pos_y", mVertices[i].mY);
        storage->write("pos_z", mVertices[i].mZ);
    }
    storage->write("numnodes", mNumNodes);
    for (uint32_t n = 0; n < mNumNodes; ++n) {
        NavMeshNode const& node = mNodes[n];
        storage->write("heightclass", node.mHeightClass);
        storage->write("surfacetypeid", node.mSurfaceTypeID);
        storage->write("flags", node.mFlags);
        storage->write("numpolygon", node.mNumEdges);
        for (uint32_t e = 0; e < node.mNumEdges; ++e) {
            // Works on a copy, so clearing a foreign link below changes the stored value and not
            // the live mesh.
            GlobalNodeID neighbour = node.mEdges[e].mNeighbour;
            // Links into other sectors live in the connection records; a loaded file gets
            // them only while both sectors are present.
            if (neighbour.isValid() && neighbour.getSectorID() != getID()) {
                neighbour = GlobalNodeID::INVALID_NODEID;
            }
            storage->write("vert_id", node.mEdges[e].mVertexID);
            storage->write("neighbour_id", static_cast<uint32_t>(neighbour));
        }
    }
    storage->write("numsectorconnects", static_cast<uint32_t>(mSectorConnections.size()));
    // Links that were blanked in the nodes are kept here as triples of own node, own edge and far
    // node.
    for (SectorConnection const* connection : mSectorConnections) {
        storage->write("sectora", connection->mSectorA);
        storage->write("sectorb", connection->mSectorB);
        storage->write("numedges", static_cast<uint32_t>(connection->mEdges.size()));
        for (SectorConnectionEdge const& link : connection->mEdges) {
            storage->write("fromnode", link.mNodeID);
            storage->write("frompolyedge", link.mEdgeID);
            storage->write("neighbour", static_cast<uint32_t>(link.mNeighbour));
        }
    }
    if (heights) {
        // Rounds up to whole bytes: 8 nodes take 1 byte, 9 take 2, and 0 take none. The reader
        // derives the same number from the node count, so it is not stored. Without marks the
        // bytes are still written as zeros, because the reader expects them in this version.
        for (uint32_t byte = 0; byte < (mNumNodes + 7) / 8; ++byte) {
            storage->write("cornerheights", mCornerHeights != nullptr ? mCornerHeights[byte] : uint8_t(0));
        }
        storage->write("numheightdetails", mNumHeightDetails);
        // Runs in ascending node order, which the reader insists on. The test of the detail count
        // keeps the loop from indexing mHeightDetails when there are no details, since the array
        // need not exist then.
        for (uint32_t n = 0; n < mNumNodes && mNumHeightDetails != 0; ++n) {
            StoredHeightDetail const& detail = mHeightDetails[n];
            // Zero triangles mark a node without a detail. The entries that pass here must add up
            // to mNumHeightDetails, written above, or the reader loses its place in the stream.
            if (detail.mNumTriangles == 0) {
                continue;
            }
            storage->write("node", n);
            storage->write("numpoints", detail.mNumPoints);
            for (uint32_t i = 0; i < detail.mNumPoints; ++i) {
                storage->write("pos_x", detail.mPoints[i].mX);
                storage->write("pos_y", detail.mPoints[i].mY);
                storage->write("pos_z", detail.mPoints[i].mZ);
            }
            storage->write("numtriangles", detail.mNumTriangles);
            // Three corners per triangle, so 2 triangles give 6 values, each an index into this
            // detail's own points.
            for (uint32_t i = 0; i < 3 * detail.mNumTriangles; ++i) {
                storage->write("corner", detail.mTriangles[i]);
            }
        }
    }
    storage->writeClassExit();
}

// Returns whether the two height blocks follow the connections. The names handed back by the
// storage are ignored; only the version and the values count.
bool NavMeshSector::readHeader(BinarySerializeStorage& storage) {
    char const* name = nullptr;
    char const* typeName = nullptr;
    char const* className = nullptr;
    uint32_t version = 0;
    storage.readClassEnter(name, typeName, className, version);
    checkStored(version == SECTOR_VERSION || version == SECTOR_VERSION_HEIGHTS, "Wrong sector version");

    storage.read(name, mGridInfo.mSectorID);
    // Checked first because the id is used later: readNodes and readSectorConnections compare
    // stored links with it. The container must therefore be set before a sector is loaded.
    checkStored(mGridInfo.mSectorID < mContainer->getNumSectors(), "Sector id outside the layout");
    storage.read(name, mGridInfo.mMinX);
    storage.read(name, mGridInfo.mMinY);
    storage.read(name, mGridInfo.mEdgeLength);
    storage.read(name, mBounds.mMin.mX);
    storage.read(name, mBounds.mMin.mY);
    storage.read(name, mBounds.mMin.mZ);
    storage.read(name, mBounds.mMax.mX);
    storage.read(name, mBounds.mMax.mY);
    storage.read(name, mBounds.mMax.mZ);
    storage.read(name, mCubeSizeDivider);
    for (uint8_t& byte : mUniqueID.mDigest) {
        storage.read(name, byte);
    }
    for (uint8_t& byte : mInputChecksum.mDigest) {
        storage.read(name, byte);
    }
    return version == SECTOR_VERSION_HEIGHTS;
}

// The stored count is checked against the stream before memory is requested for it, with 12 bytes
// as the size of one vertex. The other blocks treat their counts the same way.
void NavMeshSector::readVertices(BinarySerializeStorage& storage, Common::IO::Stream* stream) {
    char const* name = nullptr;
    uint32_t numVertices = 0;
    storage.read(name, numVertices);
    checkStoredCount(stream, numVertices, 3 * 4, "vertex");
    mVertices = allocateArray<Common::Math::Vec3<float>>(allocatorOf(*this).get(), numVertices);
    for (uint32_t i = 0; i < numVertices; ++i) {
        new (&mVertices[i]) Common::Math::Vec3<float>();
    }
    // Set only after the whole array is constructed, so the count never covers raw memory.
    // readNodes uses it as the limit for vertex indices.
    mNumVertices = numVertices;
    for (uint32_t i = 0; i < numVertices; ++i) {
        storage.read(name, mVertices[i].mX);
        storage.read(name, mVertices[i].mY);
        storage.read(name, mVertices[i].mZ);
    }
}

// Must run after readHeader and readVertices, whose sector id and vertex count it checks against.
// It counts mNumNodes up from its current value, so that has to be zero on entry.
void NavMeshSector::readNodes(BinarySerializeStorage& storage, Common::IO::Stream* stream) {
    Common::SharedPtr<Common::Memory::Allocator> allocator = allocatorOf(*this);
    char const* name = nullptr;
    uint32_t const sectorID = mGridInfo.mSectorID;
    uint32_t numNodes = 0;
    storage.read(name, numNodes);
    // The mask is also the highest node index, and indices start at zero, so one node more than
    // the mask's value still fits.
    checkStored(numNodes <= GlobalNodeID::NODE_INDEX_MASK + 1, "More nodes than node ids can address");
    // A node is at least its height class, surface type, flags and edge count.
    checkStoredCount(stream, numNodes, 4 + 2 + 2 + 4, "node");
    mNodes = allocateArray<NavMeshNode>(allocator.get(), numNodes);
    for (uint32_t n = 0; n < numNodes; ++n) {
        // Each node counts once it is constructed, so that a failure frees exactly those.
        NavMeshNode& node = *new (&mNodes[n]) NavMeshNode();
        ++mNumNodes;
        storage.read(name, node.mHeightClass);
        checkStored(node.mHeightClass < mContainer->getNumHeightClasses(), "Height class outside the table");
        storage.read(name, node.mSurfaceTypeID);
        storage.read(name, node.mFlags);
        uint32_t numEdges = 0;
        storage.read(name, numEdges);
        checkStored(numEdges >= 3, "Node with fewer than three corners");
        checkStoredCount(stream, numEdges, 4 + 4, "edge");
        node.mEdges = allocateArray<NodeEdge>(allocator.get(), numEdges);
        node.mNumEdges = numEdges;
        for (uint32_t e = 0; e < numEdges; ++e) {
            NodeEdge& edge = *new (&node.mEdges[e]) NodeEdge{0, GlobalNodeID::INVALID_NODEID};
            uint32_t neighbour = 0;
            storage.read(name, edge.mVertexID);
            storage.read(name, neighbour);
            edge.mNeighbour = neighbour;
            checkStored(edge.mVertexID < mNumVertices, "Vertex index outside the vertex array");
            // Compares with the stored total and not with mNumNodes, which is still growing: in a
            // sector of 10 nodes, node 2 may link to node 7 while only 3 nodes are counted. An
            // invalid id is accepted and means that the edge has no neighbour inside this sector.
            checkStored(!edge.mNeighbour.isValid() ||
                            (edge.mNeighbour.getSectorID() == sectorID && edge.mNeighbour.getNodeIndex() < numNodes),
                        "Neighbour outside the sector's nodes");
        }
    }
}

// Needs the nodes in place, because the near end of a link is checked against the edges of its
// node.
void NavMeshSector::readSectorConnections(BinarySerializeStorage& storage, Common::IO::Stream* stream) {
    Common::SharedPtr<Common::Memory::Allocator> allocator = allocatorOf(*this);
    char const* name = nullptr;
    uint32_t const sectorID = mGridInfo.mSectorID;
    uint32_t numConnections = 0;
    storage.read(name, numConnections);
    // The smallest connection is 12 bytes: two sector ids and an edge count of zero.
    checkStoredCount(stream, numConnections, 3 * 4, "sector connection");
    for (uint32_t c = 0; c < numConnections; ++c) {
        uint32_t sectorA = 0;
        uint32_t sectorB = 0;
        uint32_t numLinks = 0;
        storage.read(name, sectorA);
        storage.read(name, sectorB);
        // The first sector must be the one being loaded and the second a different one within the
        // layout, so a sector's file holds its links from its own side.
        checkStored(sectorA == sectorID && sectorB < mContainer->getNumSectors() && sectorB != sectorID,
                    "Sector connection between the wrong sectors");
        storage.read(name, numLinks);
        checkStoredCount(stream, numLinks, 3 * 4, "sector connection edge");
        SectorConnection* connection = checkedNew(new (allocator) SectorConnection(allocator, sectorA, sectorB));
        // Until push_back succeeds, nothing but this local pointer refers to the connection, so a
        // failure has to delete it here. Afterwards mSectorConnections holds it, and a failed
        // check further down leaves it to clearSectorConnections.
        try {
            connection->mEdges.resize(numLinks);
            mSectorConnections.push_back(connection);
        } catch (...) {
            delete connection;
            throw;
        }
        for (SectorConnectionEdge& link : connection->mEdges) {
            uint32_t neighbour = 0;
            storage.read(name, link.mNodeID);
            storage.read(name, link.mEdgeID);
            storage.read(name, neighbour);
            link.mNeighbour = neighbour;
            // The node index is tested first, since the second half uses it to index mNodes.
            checkStored(link.mNodeID < mNumNodes && link.mEdgeID < mNodes[link.mNodeID].mNumEdges,
                        "Sector connection from an edge that does not exist");
            checkStored(link.mNeighbour.isValid() && link.mNeighbour.getSectorID() == sectorB,
                        "Sector connection into another sector than its own");
        }
    }
}

// Fills the mark bits and counts them in mNumCornerHeights, which must be zero on entry. It relies
// on mNumNodes being final.
void NavMeshSector::readCornerHeights(BinarySerializeStorage& storage, Common::IO::Stream* stream) {
    char const* name = nullptr;
    uint32_t const bytes = (mNumNodes + 7) / 8;
    checkStoredCount(stream, bytes, 1, "corner height byte");
    // Leaves before the code below takes bytes - 1, which would wrap around for a sector without
    // nodes.
    if (bytes == 0) {
        return;
    }
    mCornerHeights = allocateArray<uint8_t>(allocatorOf(*this).get(), bytes);
    for (uint32_t i = 0; i < bytes; ++i) {
        storage.read(name, mCornerHeights[i]);
        // Clears the lowest set bit in each round, so the loop runs once per marked node: 0x16
        // becomes 0x14, then 0x10, then 0, which counts 3.
        for (uint8_t bits = mCornerHeights[i]; bits != 0; bits = static_cast<uint8_t>(bits & (bits - 1))) {
            ++mNumCornerHeights;
        }
    }
    // The bits of the last byte beyond the last node must be clear, so that one sector has
    // one stored form.
    uint32_t const used = mNumNodes - 8 * (bytes - 1);
    // With 10 nodes there are 2 bytes and 2 used bits in the last one, so only bits 0 and 1 may be
    // set. With 16 nodes all 8 bits are used, and the shift leaves zero for any value.
    checkStored((mCornerHeights[bytes - 1] >> used) == 0, "Corner heights marked beyond the last node");
    if (mNumCornerHeights == 0) {
        // A sector of flat nodes and height details holds no marks, as the one written did.
        releaseCornerHeights();
    }
}

// Details are stored sparsely but held in an array with one slot per node, so that a node's index
// finds its detail directly.
void NavMeshSector::readHeightDetails(BinarySerializeStorage& storage, Common::IO::Stream* stream) {
    Common::SharedPtr<Common::Memory::Allocator> allocator = allocatorOf(*this);
    char const* name = nullptr;
    uint32_t numDetails = 0;
    storage.read(name, numDetails);
    checkStored(numDetails <= mNumNodes, "More height details than nodes");
    // A detail is at least its node, a point count, one point, a triangle count, one triangle.
    checkStoredCount(stream, numDetails, 4 + 4 + 3 * 4 + 4 + 3, "height detail");
    // Without details the array stays unallocated, a case the writer allows for.
    if (numDetails == 0) {
        return;
    }
    mHeightDetails = allocateArray<StoredHeightDetail>(allocator.get(), mNumNodes);
    // All slots start out empty before the first detail is read, because nodes that the stream
    // does not mention keep this state and a failure may come at any point.
    for (uint32_t i = 0; i < mNumNodes; ++i) {
        new (&mHeightDetails[i]) StoredHeightDetail{nullptr, nullptr, 0, 0};
    }
    uint32_t previous = 0;
    for (uint32_t d = 0; d < numDetails; ++d) {
        uint32_t nodeID = 0;
        storage.read(name, nodeID);
        // Node ids must rise strictly, which rules out duplicates without a lookup: 0, 4, 9
        // passes, while 4, 4 and 9, 4 fail. The first detail is exempt from the comparison, since
        // node 0 would not be greater than the initial value.
        checkStored(nodeID < mNumNodes && (d == 0 || nodeID > previous),
                    "Height detail of a node that does not exist or comes twice");
        previous = nodeID;
        StoredHeightDetail& detail = mHeightDetails[nodeID];
        uint32_t numPoints = 0;
        storage.read(name, numPoints);
        checkStored(numPoints >= 3 && numPoints <= NodeHeightDetail::MAX_POINTS,
                    "Height detail point count out of range");
        checkStoredCount(stream, numPoints, 3 * 4, "height detail point");
        // Counted once its arrays are there, so that a failure frees exactly those.
        detail.mPoints = allocateArray<Common::Math::Vec3<float>>(allocator.get(), numPoints);
        detail.mNumPoints = numPoints;
        // Counts the details and not the slots; the writer stores this number ahead of them.
        ++mNumHeightDetails;
        for (uint32_t i = 0; i < numPoints; ++i) {
            Common::Math::Vec3<float>& point = *new (&detail.mPoints[i]) Common::Math::Vec3<float>();
            storage.read(name, point.mX);
            storage.read(name, point.mY);
            storage.read(name, point.mZ);
            checkStored(std::isfinite(point.mX) && std::isfinite(point.mY) && std::isfinite(point.mZ),
                        "Height detail point not finite");
        }
        uint32_t numTriangles = 0;
        storage.read(name, numTriangles);
        checkStored(numTriangles >= 1 && numTriangles <= NodeHeightDetail::MAX_TRIANGLES,
                    "Height detail triangle count out of range");
        checkStoredCount(stream, numTriangles, 3, "height detail triangle");
        detail.mTriangles = allocateArray<uint8_t>(allocator.get(), 3 * numTriangles);
        detail.mNumTriangles = numTriangles;
        for (uint32_t i = 0; i < 3 * numTriangles; ++i) {
            storage.read(name, detail.mTriangles[i]);
            // Corners index the points of this detail, not the sector's vertices: with 4 points,
            // only 0 to 3 are accepted.
            checkStored(detail.mTriangles[i] < numPoints, "Height detail triangle names a point that does not exist");
        }
    }
}

// Returns false with the present contents untouched if the stream is null or cannot be opened.
// Once reading has begun the old contents are gone, and a damaged stream leaves no geometry or
// connections behind.
bool NavMeshSector::initFromStream(Common::IO::Stream* stream) {
    std::unique_ptr<BinarySerializeStorage> storage = makeStorage(
        allocatorOf(*this), SerializeStorage::SMODE_INPUT, Common::Platform::Endian::getSystemEncoding());
    if (stream == nullptr || !storage->open(stream)) {
        return false;
    }
    // Has to come before the read methods, which overwrite the array pointers without freeing them
    // and count nodes and details upwards.
    releaseGeometry();
    clearSectorConnections();
    // One catch for every block: a damaged file leaves the sector empty, whichever block failed.
    try {
        bool const heights = readHeader(*storage);
        readVertices(*storage, stream);
        readNodes(*storage, stream);
        readSectorConnections(*storage, stream);
        if (heights) {
            readCornerHeights(*storage, stream);
            readHeightDetails(*storage, stream);
        }
        storage->readClassExit();
        // Runs when all blocks have been read, and inside the try, so an exception thrown here
        // empties the sector as well.
        makePointTables();
    } catch (Common::Exceptions::Exception* e) {
        VESK_LOG(Common::Library::getLogReporter(), Common::Debug::LT_ERROR,
                 "Damaged sector: " << e->mMessage.getCString());
        delete e;
        releaseGeometry();
        clearSectorConnections();
        // The grid data and both digests go back to their defaults, so an emptied sector does not
        // keep the identity that readHeader had already stored.
        mGridInfo = SectorGridInfo();
        mUniqueID = Common::Crypto::MD5Sum();
        mInputChecksum = Common::Crypto::MD5Sum();
        return false;
    }
    return true;
}

}  // namespace Map
}  // namespace VESK
