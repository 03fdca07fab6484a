// Reading VRML 2.0 geometry as the navigation-mesh build does: parse a file, then turn the
// tree into an indexed mesh. The scene is made up at start: a terrain grid of quads in one
// IndexedFaceSet and rows of transformed boxes, written the way exporters write them
// (comma-separated points, six decimals). Bytes per second counts the file's bytes.
// BM_ImportLargeFaces reads and meshes another made-up file: 16 faces of 1024 corners in a
// set marked "convex FALSE", combs of 256 teeth of equal height, each face moved up by one.
#include <vesk/common/container/vector.h>
#include <vesk/common/interface.h>
#include <vesk/common/io/filesystem.h>
#include <vesk/common/parser/vrml2/meshgen.h>
#include <vesk/common/parser/vrml2/parser.h>

#include <benchmark/benchmark.h>

#include "support/benchmain.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

using namespace VESK::Common;
using Parser::VRML2::MeshGen;
using Parser::VRML2::SceneNode;

namespace {

constexpr int GRID = 200;   // (GRID + 1)^2 points, GRID^2 quads
constexpr int BOXES = 500;  // transformed box shapes

std::string makeScene() {
    std::string text = "#VRML V2.0 utf8\nShape {\n  geometry IndexedFaceSet {\n    coord Coordinate { point [\n";
    char line[128];
    for (int z = 0; z <= GRID; ++z) {
        for (int x = 0; x <= GRID; ++x) {
            std::snprintf(line, sizeof(line), "      %f %f %f,\n", x * 0.5, ((x * 7 + z * 3) % 11) * 0.1, z * 0.5);
            text += line;
        }
    }
    text += "    ] }\n    coordIndex [\n";
    for (int z = 0; z < GRID; ++z) {
        for (int x = 0; x < GRID; ++x) {
            int i = z * (GRID + 1) + x;
            std::snprintf(line, sizeof(line), "      %d, %d, %d, %d, -1,\n", i, i + GRID + 1, i + GRID + 2, i + 1);
            text += line;
        }
    }
    text += "    ]\n  }\n}\n";
    for (int b = 0; b < BOXES; ++b) {
        std::snprintf(line, sizeof(line),
                      "Transform { translation %d 0 %d rotation 0 1 0 %f children Shape { geometry Box { size 1 2 1 } } }\n",
                      b % 50, b / 50, b * 0.01);
        text += line;
    }
    return text;
}

// 16 comb-shaped faces of 1024 corners each that are not convex.
std::string makeLargeFaces() {
    constexpr int FACES = 16;
    constexpr int TEETH = 256;  // 4 corners each
    std::string text = "#VRML V2.0 utf8\nShape {\n  geometry IndexedFaceSet {\n    convex FALSE\n"
                       "    coord Coordinate { point [\n";
    char line[128];
    for (int f = 0; f < FACES; ++f) {
        auto corner = [&](double x, double z) {
            std::snprintf(line, sizeof(line), "      %f %f %f,\n", x, static_cast<double>(f), z);
            text += line;
        };
        double const pitch = 1.0625;  // teeth of width 1 with narrow gaps
        corner(0, 0);
        corner(pitch * (TEETH - 1) + 1, 0);
        for (int j = TEETH - 1; j >= 0; --j) {
            corner(pitch * j + 1, 5);
            corner(pitch * j, 5);
            if (j > 0) {
                corner(pitch * j, 1);
                corner(pitch * (j - 1) + 1, 1);
            }
        }
    }
    text += "    ] }\n    coordIndex [\n";
    for (int f = 0; f < FACES; ++f) {
        for (int i = 0; i < 4 * TEETH; ++i) {
            text += std::to_string(f * 4 * TEETH + i) + (i % 16 == 15 ? ",\n" : ", ");
        }
        text += "-1,\n";
    }
    text += "    ]\n  }\n}\n";
    return text;
}

class SceneFile {
public:
    explicit SceneFile(std::string const& text) {
        char pattern[] = "/tmp/vesk-vrml2bench-XXXXXX";
        int fd = ::mkstemp(pattern);
        if (fd < 0) {
            std::abort();
        }
        if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            std::abort();
        }
        ::close(fd);
        mPath = pattern;
        mSize = text.size();
    }
    ~SceneFile() { std::remove(mPath.c_str()); }

    std::string mPath;
    std::size_t mSize;
};

SceneFile const& scene() {
    static SceneFile file(makeScene());
    return file;
}

SceneFile const& largeFaces() {
    static SceneFile file(makeLargeFaces());
    return file;
}

void BM_ParseScene(benchmark::State& state) {
    IO::FileSystem fileSystem;
    for (auto _ : state) {
        std::unique_ptr<Parser::VRML2::Parser> parser(new (Interface::getGlobalAllocator()) Parser::VRML2::Parser());
        std::unique_ptr<SceneNode> root(parser->parse(scene().mPath.c_str(), &fileSystem));
        benchmark::DoNotOptimize(root.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * scene().mSize));
}
BENCHMARK(BM_ParseScene)->Unit(benchmark::kMillisecond);

void BM_CreateMesh(benchmark::State& state) {
    IO::FileSystem fileSystem;
    std::unique_ptr<Parser::VRML2::Parser> parser(new (Interface::getGlobalAllocator()) Parser::VRML2::Parser());
    std::unique_ptr<SceneNode> root(parser->parse(scene().mPath.c_str(), &fileSystem));
    for (auto _ : state) {
        Container::Vector<Math::Vec3<float>> vertices(Interface::getGlobalAllocator());
        Container::Vector<Geom::IndexedTriangle> triangles(Interface::getGlobalAllocator());
        MeshGen().createMesh(vertices, triangles, root.get());
        benchmark::DoNotOptimize(triangles.data());
    }
}
BENCHMARK(BM_CreateMesh)->Unit(benchmark::kMillisecond);

void BM_ImportLargeFaces(benchmark::State& state) {
    IO::FileSystem fileSystem;
    for (auto _ : state) {
        std::unique_ptr<Parser::VRML2::Parser> parser(new (Interface::getGlobalAllocator()) Parser::VRML2::Parser());
        std::unique_ptr<SceneNode> root(parser->parse(largeFaces().mPath.c_str(), &fileSystem));
        Container::Vector<Math::Vec3<float>> vertices(Interface::getGlobalAllocator());
        Container::Vector<Geom::IndexedTriangle> triangles(Interface::getGlobalAllocator());
        MeshGen().createMesh(vertices, triangles, root.get());
        benchmark::DoNotOptimize(triangles.data());
    }
}
BENCHMARK(BM_ImportLargeFaces)->Unit(benchmark::kMillisecond);

}  // namespace

VESK_BENCHMARK_MAIN()
