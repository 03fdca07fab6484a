#ifndef VESK_MAP_PATH_SEARCHCONFIG_H
#define VESK_MAP_PATH_SEARCHCONFIG_H

#include <vesk/common/container/vector.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/map/api.h>
#include <vesk/map/mapmemorypool.h>
#include <vesk/map/path/compiledsearchconfigptr.h>
#include <vesk/map/path/multistatecharacter.h>

namespace VESK {
namespace Map {

class NavMeshContainer;

namespace Path {

/// Who must be able to follow a path: a list of agents (MultiStateCharacter), every one of
/// which must manage every step of it. compile() turns it into the cost tables and step
/// limits that searches and ray traces use on one mesh.
///
/// A plain value: copies are deep. Lives in the map allocator. One thread at a time.
class VESKMAP_API SearchConfig : public MapMemoryManaged {
public:
    /// No characters: compiles to unlimited steps and factor 1.0 everywhere.
    SearchConfig();
    ~SearchConfig() override;

    /// Appends a copy of `character`.
    void addCharacter(MultiStateCharacter const& character);
    /// Appends an agent whose only state is a copy of `character`.
    void addCharacter(CharacterConfig const& character);
    /// Appends an agent whose only state is the mesh character `name` with factor 1.0 on
    /// every surface.
    void addCharacter(Common::BasicString<char> const& name);
    Common::Container::Vector<MultiStateCharacter> const& getCharacters() const { return mCharacters; }

    /// Whether the searches straighten the paths they find (off at first): pulled tight
    /// through the edges the path crosses, so that only the start, the corners it bends
    /// round and the goal are left (PathStraightener). The path still crosses exactly the
    /// nodes the search chose. The midpoint search also chooses them otherwise when on: its
    /// nodes stand where the way crosses into them instead of at their middle points, which
    /// picks the corridor whose straightened path is short where nodes are large (see
    /// MidpointPathSearch). Off, the searches answer as they always have. A caller that
    /// pulls paths tight itself asks a request for that corridor alone
    /// (SearchRequest::setCorridorForStraightening).
    void setStraightPaths(bool straight) { mStraightPaths = straight; }
    bool getStraightPaths() const { return mStraightPaths; }

    /// How far, in metres, straightened paths keep off the corners of the mesh's border (0
    /// at first: the line bends right at the corner). A body of this radius following the
    /// path then passes a wall's corner at about this distance instead of grazing it
    /// (PathStraightener). Only corners where the walkable mesh ends are kept off; a corner
    /// inside the mesh, where other nodes go on round it, is passed as closely as before.
    /// Where an edge the path crosses is too narrow to keep the clearance from both its
    /// ends, the path crosses it in the middle. Below 0, or not a number: 0.
    void setStraightPathClearance(float metres) { mStraightPathClearance = metres > 0.0f ? metres : 0.0f; }
    float getStraightPathClearance() const { return mStraightPathClearance; }

    /// The most setHeuristicWeight takes.
    static constexpr float MAX_HEURISTIC_WEIGHT = 4.0f;
    /// The weight AUTOMATIC_HEURISTIC_WEIGHT takes on a mesh that holds nodes whose ground
    /// follows their corners (the coarse mesh's; NavMeshSector::hasCornerHeights): there
    /// the nodes are many and irregular, and on the public scenes and a rolling terrain it
    /// spares 2 to 6 in 7 expansions while the straightened paths stay about as long.
    static constexpr float COARSE_MESH_HEURISTIC_WEIGHT = 1.5f;
    /// setHeuristicWeight's value for the weight by the mesh.
    static constexpr float AUTOMATIC_HEURISTIC_WEIGHT = 0.0f;
    /// How much the searches weigh their estimate of the way still to go (the straight line
    /// to the goal) against the cost already paid. Weight 1 finds the cheapest path, as the
    /// searches always have. Above 1 a search heads for the goal more eagerly and expands
    /// fewer nodes, and the path it finds may cost up to that many times the cheapest one;
    /// with straight paths the line is pulled tight through the corridor afterwards, and of
    /// corridors that cost nearly the same through node middles, the one the search takes
    /// hardly changes it; but surface costs weigh less against the estimate, so a path may
    /// cross dearer ground (mud) that a detour would have spared. 1 at first: the cheapest
    /// path, on every mesh. AUTOMATIC_HEURISTIC_WEIGHT: 1, or COARSE_MESH_HEURISTIC_WEIGHT
    /// when the mesh the configuration is compiled for holds a node that follows its corners
    /// in a sector loaded then. Any other value below 1, or not a number: 1; above
    /// MAX_HEURISTIC_WEIGHT: that.
    void setHeuristicWeight(float weight) {
        mHeuristicWeight = weight == AUTOMATIC_HEURISTIC_WEIGHT
                               ? AUTOMATIC_HEURISTIC_WEIGHT
                               : (weight > 1.0f ? (weight < MAX_HEURISTIC_WEIGHT ? weight : MAX_HEURISTIC_WEIGHT) : 1.0f);
    }
    /// The weight as set (AUTOMATIC_HEURISTIC_WEIGHT, or 1 to MAX_HEURISTIC_WEIGHT); the
    /// compiled configuration knows the one the searches take.
    float getHeuristicWeight() const { return mHeuristicWeight; }

    /// The configuration compiled for `navMesh`, in a new shared pointer; empty when memory
    /// ran out. The result is only valid on that mesh, while it lives and its height
    /// classes, characters and surface types stay as they were. A null mesh raises the
    /// assertion "navMesh" and gives the empty pointer.
    virtual CompiledSearchConfigPtr compile(NavMeshContainer const* navMesh) const;

private:
    Common::Container::Vector<MultiStateCharacter> mCharacters;
    bool mStraightPaths;
    float mStraightPathClearance;
    float mHeuristicWeight;
};

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
