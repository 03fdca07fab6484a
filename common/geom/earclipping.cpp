#include <vesk/common/memory/sharedptr.h>

#include "geom/earclipping.h"

#include <cmath>
#include <cstddef>

namespace VESK {
namespace Common {
namespace Geom {

namespace {

struct Corner {
    double mU;  ///< projected, relative to the first corner
    double mV;
    uint32_t mPrevious;
    uint32_t mNext;
    bool mReflex;  ///< not strictly convex: it may lie in another corner's triangle
    bool mListed;  ///< in the list of corners that may block an ear
    bool mEar;
};

class EarClipper {
public:
    EarClipper(Container::Vector<Math::Vec3<float>> const& vertices, Container::Vector<uint32_t> const& polygon,
               SharedPtr<Memory::Allocator> const& allocator)
        : mPolygon(polygon), mCorners(allocator), mBlockers(allocator), mSign(1.0) {
        project(vertices);
    }

    void clip(Container::Vector<uint32_t>& out) {
        uint32_t const count = static_cast<uint32_t>(mCorners.size());
        for (uint32_t i = 0; i < count; ++i) {
            classify(i);
        }
        for (uint32_t i = 0; i < count; ++i) {
            mCorners[i].mEar = isEar(i);
        }
        uint32_t current = 0;
        for (uint32_t remaining = count; remaining > 3; --remaining) {
            uint32_t const chosen = findEar(current, remaining);
            emit(chosen, out);
            Corner& removed = mCorners[chosen];
            removed.mReflex = false;  // no longer blocks anything
            removed.mEar = false;
            mCorners[removed.mPrevious].mNext = removed.mNext;
            mCorners[removed.mNext].mPrevious = removed.mPrevious;
            // Only the two neighbours change their triangles. For a simple polygon no other
            // corner's ear status changes: a corner that stops being reflex leaves no triangle
            // it lay in free of reflex corners.
            update(removed.mPrevious);
            update(removed.mNext);
            current = removed.mNext;
        }
        emit(current, out);
    }

private:
    static constexpr uint32_t NONE = 0xFFFFFFFFu;

    // The corners on the coordinate plane across the largest component of the Newell normal,
    // in double precision and relative to the first corner, so that faces far from the origin
    // keep their shape; mSign makes a turn in the polygon's own direction positive.
    void project(Container::Vector<Math::Vec3<float>> const& vertices) {
        std::size_t const count = mPolygon.size();
        Math::Vec3<float> const& origin = vertices[mPolygon[0]];
        auto relative = [&](std::size_t i, double out[3]) {
            Math::Vec3<float> const& p = vertices[mPolygon[i]];
            out[0] = static_cast<double>(p.mX) - origin.mX;
            out[1] = static_cast<double>(p.mY) - origin.mY;
            out[2] = static_cast<double>(p.mZ) - origin.mZ;
        };
        double normal[3] = {0.0, 0.0, 0.0};
        double a[3];
        double b[3];
        for (std::size_t i = 0; i < count; ++i) {
            relative(i, a);
            relative(i + 1 < count ? i + 1 : 0, b);
            normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
            normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
            normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
        }
        int axis = 2;
        if (std::fabs(normal[0]) > std::fabs(normal[1]) && std::fabs(normal[0]) > std::fabs(normal[2])) {
            axis = 0;
        } else if (std::fabs(normal[1]) > std::fabs(normal[2])) {
            axis = 1;
        }
        // The two other axes in cyclic order: the projected area then has the sign of the
        // normal's component along `axis`.
        int const u = (axis + 1) % 3;
        int const v = (axis + 2) % 3;
        mSign = normal[axis] < 0.0 ? -1.0 : 1.0;
        mCorners.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            relative(i, a);
            Corner& corner = mCorners[i];
            corner.mU = a[u];
            corner.mV = a[v];
            corner.mPrevious = static_cast<uint32_t>(i == 0 ? count - 1 : i - 1);
            corner.mNext = static_cast<uint32_t>(i + 1 < count ? i + 1 : 0);
            corner.mReflex = false;
            corner.mListed = false;
            corner.mEar = false;
        }
        mBlockers.reserve(count);  // a corner is listed once at most: no allocation later
    }

    // Positive when a, b, c turn in the polygon's direction.
    double turn(uint32_t a, uint32_t b, uint32_t c) const {
        Corner const& p = mCorners[a];
        Corner const& q = mCorners[b];
        Corner const& r = mCorners[c];
        return mSign * ((q.mU - p.mU) * (r.mV - p.mV) - (q.mV - p.mV) * (r.mU - p.mU));
    }

    void classify(uint32_t i) {
        Corner& corner = mCorners[i];
        corner.mReflex = !(turn(corner.mPrevious, i, corner.mNext) > 0.0);
        if (corner.mReflex && !corner.mListed) {
            corner.mListed = true;
            mBlockers.push_back(i);
        }
    }

    void update(uint32_t i) {
        classify(i);
        mCorners[i].mEar = isEar(i);
    }

    // A convex corner whose triangle holds no reflex corner, not even on its sides. Only
    // reflex corners are tried: in a simple polygon a triangle that holds any corner holds a
    // reflex one.
    bool isEar(uint32_t i) const {
        Corner const& corner = mCorners[i];
        if (corner.mReflex) {
            return false;
        }
        uint32_t const a = corner.mPrevious;
        uint32_t const c = corner.mNext;
        for (uint32_t r : mBlockers) {
            if (!mCorners[r].mReflex || r == a || r == c) {
                continue;
            }
            if (turn(a, i, r) >= 0.0 && turn(i, c, r) >= 0.0 && turn(c, a, r) >= 0.0) {
                return false;
            }
        }
        return true;
    }

    // The first ear from `current` on; without one (a polygon that is not simple), the first
    // convex corner, else `current`.
    uint32_t findEar(uint32_t current, uint32_t remaining) const {
        uint32_t convex = NONE;
        uint32_t i = current;
        for (uint32_t step = 0; step < remaining; ++step) {
            Corner const& corner = mCorners[i];
            if (corner.mEar) {
                return i;
            }
            if (convex == NONE && !corner.mReflex) {
                convex = i;
            }
            i = corner.mNext;
        }
        return convex != NONE ? convex : current;
    }

    void emit(uint32_t i, Container::Vector<uint32_t>& out) const {
        out.push_back(mPolygon[mCorners[i].mPrevious]);
        out.push_back(mPolygon[i]);
        out.push_back(mPolygon[mCorners[i].mNext]);
    }

    Container::Vector<uint32_t> const& mPolygon;
    Container::Vector<Corner> mCorners;
    Container::Vector<uint32_t> mBlockers;  ///< corners that were reflex at some time
    double mSign;
};

}  // namespace

void clipEars(Container::Vector<Math::Vec3<float>> const& vertices, Container::Vector<uint32_t> const& polygon,
              Container::Vector<uint32_t>& out) {
    if (polygon.size() < 3) {
        return;
    }
    EarClipper(vertices, polygon, out.get_allocator().getAllocator()).clip(out);
}

}  // namespace Geom
}  // namespace Common
}  // namespace VESK
