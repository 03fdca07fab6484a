#ifndef VESK_MAP_BUILD_INSTRUCTIONSETS_H
#define VESK_MAP_BUILD_INSTRUCTIONSETS_H

#include <vesk/map/api.h>

namespace VESK {
namespace Map {
namespace Build {

/// The instruction sets the mesh build chooses between at run time. Its one such choice is
/// the octree's eight-child cube test (ChildCubeTest): an SSE2 build, which every x86-64
/// processor runs, and an AVX build for the processors and systems that run AVX. Both give
/// the same answers bit for bit, so the mesh files do not depend on the choice.
///
/// A processor without AVX takes the SSE2 builds alone. forceBaseline makes any processor
/// do so, so that the tests compare the mesh files of both builds on one machine; hosts do
/// not see it (this header is private to the library and its tests).
///
/// Any thread may ask useAvx at any time. forceBaseline is meant to be called while no build
/// runs; a build that runs meanwhile takes either build per octree node, with the same
/// answers.
class VESKMAP_API InstructionSets {
public:
    /// Whether the build takes its AVX builds: the processor and system run AVX (asked once)
    /// and forceBaseline(true) is not in force.
    static bool useAvx();

    /// With `baseline` true, every run-time choice takes the SSE2 build from the next ask on,
    /// as on a processor without AVX; with false, the processor's choice again. For tests.
    static void forceBaseline(bool baseline);
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
