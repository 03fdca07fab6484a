// VRML 2.0 files read as build input through the map library's one call.

#include "support/tempdirectory.h"
#include "support/testsupport.h"

#include <vesk/common/container/vector.h>
#include <vesk/common/geom/indexedtriangle.h>
#include <vesk/common/math/vec3.h>
#include <vesk/map/interface.h>

#include <gtest/gtest.h>

#include <string>

using VESK::Common::Container::Vector;
using VESK::Common::Geom::IndexedTriangle;
using VESK::Common::Math::Vec3;

namespace {

// A square of side 2 in the plane y = 0. The indices count from 0 within the shape, and -1 ends
// the face.
std::string const QUAD =
    "Shape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 2 0 0, 2 0 2, 0 0 2] }"
    " coordIndex [0 1 2 3 -1] } }\n";

class VRML2ImporterTest : public ::testing::Test {
protected:
    VRML2ImporterTest()
        : mVertices(VESK::Map::Interface::getGlobalAllocator()), mTriangles(VESK::Map::Interface::getGlobalAllocator()) {
        // What the host held before: it must stay, and new triangles must index behind it.
        mVertices.push_back(Vec3<float>(9, 9, 9));
        IndexedTriangle held;
        // All three corners name the held vertex 0, so the host's data is consistent before the
        // import.
        held.mIndices[0] = held.mIndices[1] = held.mIndices[2] = 0;
        mTriangles.push_back(held);
    }

    /// Writes `text` as "level.wrl" and imports it.
    bool import(std::string const& text) {
        VeskTest::writeTextFile(mDirectory / "level.wrl", text);
        return VESK::Map::Interface::importVRML2Geometry(mVertices, mTriangles, (mDirectory / "level.wrl").c_str());
    }

    VeskTest::TempDirectory mDirectory;
    Vector<Vec3<float>> mVertices;
    Vector<IndexedTriangle> mTriangles;
};

}  // namespace

TEST_F(VRML2ImporterTest, UnknownNodesAreSkippedAndTheGeometryAppended) {
    // One held vertex plus the 4 of the square makes 5; the square becomes 2 triangles, which with
    // the held one makes 3. The light adds nothing.
    ASSERT_TRUE(import("#VRML V2.0 utf8\nPointLight { location 0 5 0 }\n" + QUAD));
    ASSERT_EQ(5u, mVertices.size());
    ASSERT_EQ(3u, mTriangles.size());
    EXPECT_EQ(9.0f, mVertices[0].mX);
    // Index 3 is the square's third point, (2, 0, 2), moved up by the held vertex.
    EXPECT_EQ(2.0f, mVertices[3].mX);
    EXPECT_EQ(2.0f, mVertices[3].mZ);
    for (std::size_t t = 1; t < 3; ++t) {
        // The file's indices 0 to 3 must arrive as 1 to 4. A 0 would tie the new geometry to the
        // host's own vertex.
        for (uint32_t index : mTriangles[t].mIndices) {
            EXPECT_TRUE(index >= 1 && index <= 4) << index;
        }
    }
}

TEST_F(VRML2ImporterTest, AFailureAssertsAnswersFalseAndLeavesTheVectorsAsTheyWere) {
    struct Case {
        char const* name;
        std::string text;      ///< the file's content; empty: no file at all
        std::string because;   ///< a part of the reason
    };
    Case const cases[] = {
        {"missing file", "", ""},
        {"parse error after a good shape", "#VRML V2.0 utf8\n" + QUAD + "Shape { geometry Box { size 1 1 } }\n", "no valid float value"},
        {"not VRML", "solid cube\n", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const name = mDirectory / "level.wrl";
        // Clears what an earlier case wrote, so that the missing file is missing wherever that
        // case stands in the table.
        std::remove(name.c_str());
        bool const imported = c.text.empty() ? VESK::Map::Interface::importVRML2Geometry(mVertices, mTriangles, name.c_str())
                                             : import(c.text);
        EXPECT_FALSE(imported);
        std::string const assertion = VeskTest::takeSingleAssertion();
        std::string const prefix = "\nError Message: Cannot parse VRML2 file: " + name + " because: ";
        EXPECT_EQ(prefix, assertion.substr(0, prefix.size())) << assertion;
        // Some reason must follow the prefix, also in the cases that do not say which.
        EXPECT_GT(assertion.size(), prefix.size());
        EXPECT_NE(std::string::npos, assertion.find(c.because, prefix.size())) << assertion;
        // The second case has a complete square before its error, so counts of 1 show that nothing
        // is appended until the whole file has been read.
        EXPECT_EQ(1u, mVertices.size());
        EXPECT_EQ(1u, mTriangles.size());
    }
}
