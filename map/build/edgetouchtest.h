#ifndef VESK_MAP_BUILD_EDGETOUCHTEST_H
#define VESK_MAP_BUILD_EDGETOUCHTEST_H

#include <vesk/common/math/vec2.h>
#include <vesk/map/build/navmeshconnector.h>

#include <cmath>
#include <cstddef>

#include <emmintrin.h>

namespace VESK {
namespace Map {
namespace Build {

/// Whether a listed edge touches the edge the connector tests: an end of either lies on
/// the other, as Common::Geom::Utility::PointOnLine2DTest::contains answers it, bit for
/// bit, for edges of non-zero length (the only ones whose unit direction passes the
/// connector's parallel test, which comes first). The four point tests are made together,
/// one per SSE2 lane, each with the scalar test's operations on the same operands and in
/// its order, and joined without a branch: which of them passes follows no pattern a
/// branch predictor could learn, and most candidates fail all four.
///
/// A value on the stack of the thread that tests, made once per tested edge and asked once
/// per candidate; it keeps pointers to nothing.
class EdgeTouchTest {
public:
    /// The tested edge from `start` to `end` (in, plane coordinates, of non-zero length) with
    /// `delta` = end - start, `lengthSquared` = delta.lengthSquared() and `length` =
    /// std::sqrt(lengthSquared) as the caller formed them, and the distance `epsilon` (in,
    /// >= 0, the same units) within which an end touches.
    EdgeTouchTest(Common::Math::Vec2<float> const& start, Common::Math::Vec2<float> const& end,
                  Common::Math::Vec2<float> const& delta, float lengthSquared, float length, float epsilon)
        : mEnds(_mm_setr_ps(start.mX, end.mX, start.mY, end.mY)),
          mStart(_mm_setr_ps(start.mX, start.mY, start.mX, start.mY)),
          mLine(_mm_setr_ps(delta.mX, delta.mY, lengthSquared, length)),
          mEpsilon(_mm_set1_ps(epsilon)) {}

    /// True when the candidate's start or end lies within epsilon of the tested edge, or the
    /// tested edge's start or end lies within epsilon of the candidate. `candidate` (in,
    /// eight floats) holds the candidate's values as a ConnectorEdge holds them from mStart
    /// on: start x, y, end x, y, delta x, y, squared length (> 0), length. `t1` and `t2`
    /// (out) are the candidate's start and end as parameters along the tested edge, (p -
    /// start) . delta / lengthSquared, unclamped: the values the tests of the candidate's
    /// ends form on their way.
    bool touches(float const* candidate, float& t1, float& t2) const {
        // Lanes 0 and 1: the candidate's start and end against the tested edge; lanes 2 and
        // 3: the tested edge's start and end against the candidate.
        __m128 const ends = _mm_loadu_ps(candidate);      // start x, y, end x, y
        __m128 const line = _mm_loadu_ps(candidate + 4);  // delta x, y, length^2, length
        __m128 const px = _mm_shuffle_ps(ends, mEnds, _MM_SHUFFLE(1, 0, 2, 0));
        __m128 const py = _mm_shuffle_ps(ends, mEnds, _MM_SHUFFLE(3, 2, 3, 1));
        __m128 const ax = _mm_shuffle_ps(mStart, ends, _MM_SHUFFLE(0, 0, 0, 0));
        __m128 const ay = _mm_shuffle_ps(mStart, ends, _MM_SHUFFLE(1, 1, 1, 1));
        __m128 const dx = _mm_shuffle_ps(mLine, line, _MM_SHUFFLE(0, 0, 0, 0));
        __m128 const dy = _mm_shuffle_ps(mLine, line, _MM_SHUFFLE(1, 1, 1, 1));
        __m128 const lengthSquared = _mm_shuffle_ps(mLine, line, _MM_SHUFFLE(2, 2, 2, 2));
        __m128 const length = _mm_shuffle_ps(mLine, line, _MM_SHUFFLE(3, 3, 3, 3));
        __m128 const sign = _mm_set1_ps(-0.0f);
        // |d.x * (a.y - p.y) - d.y * (a.x - p.x)| / length, not above epsilon (NaN passes,
        // as the scalar test goes on past `distance > epsilon`)
        __m128 const cross = _mm_sub_ps(_mm_mul_ps(dx, _mm_sub_ps(ay, py)), _mm_mul_ps(dy, _mm_sub_ps(ax, px)));
        __m128 const distance = _mm_div_ps(_mm_andnot_ps(sign, cross), length);
        __m128 const near = _mm_cmpngt_ps(distance, mEpsilon);
        // s = (d.x * (p.x - a.x) + d.y * (p.y - a.y)) / length^2 within [-e, 1 + e], e =
        // epsilon / length
        __m128 const s = _mm_div_ps(_mm_add_ps(_mm_mul_ps(dx, _mm_sub_ps(px, ax)), _mm_mul_ps(dy, _mm_sub_ps(py, ay))),
                                    lengthSquared);
        __m128 const e = _mm_div_ps(mEpsilon, length);
        __m128 const within = _mm_and_ps(_mm_cmpge_ps(s, _mm_xor_ps(e, sign)),
                                         _mm_cmple_ps(s, _mm_add_ps(_mm_set1_ps(1.0f), e)));
        t1 = _mm_cvtss_f32(s);
        t2 = _mm_cvtss_f32(_mm_shuffle_ps(s, s, _MM_SHUFFLE(1, 1, 1, 1)));
        return _mm_movemask_ps(_mm_and_ps(near, within)) != 0;
    }

private:
    // A record's eight values lie in a row, as touches() reads them.
    static_assert(sizeof(Common::Math::Vec2<float>) == 2 * sizeof(float), "Vec2<float> is two floats");
    static_assert(offsetof(ConnectorEdge, mEnd) == offsetof(ConnectorEdge, mStart) + 8 &&
                      offsetof(ConnectorEdge, mDelta) == offsetof(ConnectorEdge, mStart) + 16 &&
                      offsetof(ConnectorEdge, mLengthSquared) == offsetof(ConnectorEdge, mStart) + 24 &&
                      offsetof(ConnectorEdge, mLength) == offsetof(ConnectorEdge, mStart) + 28,
                  "a record's segment values lie in a row");

    __m128 mEnds;   ///< start x, end x, start y, end y: the points of lanes 2 and 3
    __m128 mStart;  ///< start x, y, x, y: the line's origin in lanes 0 and 1
    __m128 mLine;   ///< delta x, y, length^2, length of the tested edge
    __m128 mEpsilon;
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
