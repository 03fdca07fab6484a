#ifndef VESK_TESTS_MAP_SUPPORT_MESHFILEREADER_H
#define VESK_TESTS_MAP_SUPPORT_MESHFILEREADER_H

// Reads the bytes of a navigation-mesh file without the kit's own readers, so that tests
// can check the layout of written files and damage chosen fields of them: the packed stream
// dictionary (big-endian header and name table), the settings object (item tags and names)
// and the sector objects (bare values), little-endian storages only.

#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace VeskTest {

typedef std::vector<uint8_t> Bytes;

/// One stored item: its name (empty for the bare values of a sector object), its storage
/// type tag, and where its value lies in the file.
struct StoredItem {
    std::string name;
    uint8_t tag;
    size_t offset;  ///< of the value, absolute in the file
    size_t size;
};

class MeshFileReader {
public:
    explicit MeshFileReader(Bytes const& file) : mFile(file) {
        expect(file.size() >= 21 && file[0] == 17 && be(1, 4) == 1, "dictionary header");
        size_t table = static_cast<size_t>(be(5, 8));
        uint32_t count = static_cast<uint32_t>(be(table, 4));
        size_t at = table + 4;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t length = static_cast<uint32_t>(be(at, 4));
            std::string name(reinterpret_cast<char const*>(&file.at(at + 4)), length);
            at += 4 + length;
            mResources[name] = std::make_pair(static_cast<size_t>(be(at, 8)), static_cast<size_t>(be(at + 8, 8)));
            mNames.push_back(name);
            at += 16;
        }
    }

    /// Resource names in table order.
    std::vector<std::string> const& names() const { return mNames; }
    /// [start, end) of a resource in the file.
    std::pair<size_t, size_t> resource(std::string const& name) const { return mResources.at(name); }
    Bytes resourceBytes(std::string const& name) const {
        auto range = resource(name);
        return Bytes(mFile.begin() + static_cast<long>(range.first), mFile.begin() + static_cast<long>(range.second));
    }

    /// The items of the tagged and named storage in resource `name`, class enters and exits
    /// included (the class enter's value is its version).
    std::vector<StoredItem> taggedItems(std::string const& name) const {
        size_t base = resource(name).first;
        expect(mFile.at(base) == 18 && mFile.at(base + 1) == 1 && le(base + 2, 4) == 3, "storage header");
        size_t table = base + static_cast<size_t>(le(base + 6, 8));
        expect(le(base + 14, 4) == 3, "tags and names");
        std::vector<std::string> instanceNames;
        size_t at = table;
        uint32_t count = static_cast<uint32_t>(le(at, 4));
        at += 4;
        for (uint32_t i = 0; i < count; ++i) {
            size_t length = static_cast<size_t>(le(at, 2));
            instanceNames.emplace_back(reinterpret_cast<char const*>(&mFile.at(at + 2)), length);
            at += 2 + length;
        }
        std::vector<StoredItem> items;
        at = base + 18;
        while (at < table) {
            uint8_t tag = mFile.at(at);
            if (tag == 15) {
                items.push_back(StoredItem{"", tag, at + 1, 0});
                at += 1;
                continue;
            }
            std::string itemName = instanceNames.at(static_cast<size_t>(le(at + 1, 4)));
            at += 5;
            size_t size = 0;
            switch (tag) {
                case 2: size = 1; break;
                case 4: size = 2; break;
                case 6: case 10: size = 4; break;
                case 9: size = 8; break;
                case 12: size = 2 + static_cast<size_t>(le(at, 2)); break;
                case 14: at += 8; size = 4; break;  // type and class name indices, then the version
                default: throw std::runtime_error("unexpected tag " + std::to_string(tag));
            }
            items.push_back(StoredItem{itemName, tag, at, size});
            at += size;
        }
        return items;
    }

    /// The bare values of the sector object in resource `name`, named by the writer's labels.
    std::vector<StoredItem> sectorItems(std::string const& name) const {
        size_t base = resource(name).first;
        expect(mFile.at(base) == 18 && le(base + 14, 4) == 0, "sector storage without tags or names");
        size_t at = base + 18 + 8;  // the class enter: type and class name indices
        std::vector<StoredItem> items;
        items.push_back(StoredItem{"version", 0, at, 4});
        at += 4;
        auto take = [&](char const* itemName, size_t size) {
            items.push_back(StoredItem{itemName, 0, at, size});
            at += size;
            return le(at - size, size);
        };
        for (char const* f : {"sectorid", "min_sector_x", "min_sector_y", "edgelen", "bbox_min_x", "bbox_min_y",
                              "bbox_min_z", "bbox_max_x", "bbox_max_y", "bbox_max_z", "cubesizedivide"}) {
            take(f, 4);
        }
        for (int i = 0; i < 16; ++i) take("uniqueid", 1);
        for (int i = 0; i < 16; ++i) take("checksuma", 1);
        uint64_t vertices = take("numvertices", 4);
        for (uint64_t v = 0; v < vertices * 3; ++v) take("pos", 4);
        uint64_t nodes = take("numnodes", 4);
        for (uint64_t n = 0; n < nodes; ++n) {
            take("heightclass", 4);
            take("surfacetypeid", 2);
            take("flags", 2);
            uint64_t edges = take("numpolygon", 4);
            for (uint64_t e = 0; e < edges; ++e) {
                take("vert_id", 4);
                take("neighbour_id", 4);
            }
        }
        uint64_t records = take("numsectorconnects", 4);
        for (uint64_t r = 0; r < records; ++r) {
            take("sectora", 4);
            take("sectorb", 4);
            uint64_t links = take("numedges", 4);
            for (uint64_t l = 0; l < links; ++l) {
                take("fromnode", 4);
                take("frompolyedge", 4);
                take("neighbour", 4);
            }
        }
        return items;
    }

    /// A little-endian value of the file.
    uint64_t le(size_t at, size_t size) const {
        uint64_t value = 0;
        for (size_t i = 0; i < size; ++i) {
            value |= static_cast<uint64_t>(mFile.at(at + i)) << (8 * i);
        }
        return value;
    }
    float leFloat(size_t at) const {
        uint32_t bits = static_cast<uint32_t>(le(at, 4));
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }

private:
    uint64_t be(size_t at, size_t size) const {
        uint64_t value = 0;
        for (size_t i = 0; i < size; ++i) {
            value = value << 8 | mFile.at(at + i);
        }
        return value;
    }
    static void expect(bool condition, char const* what) {
        if (!condition) {
            throw std::runtime_error(std::string("not a mesh file: ") + what);
        }
    }

    Bytes mFile;
    std::map<std::string, std::pair<size_t, size_t>> mResources;
    std::vector<std::string> mNames;
};

/// Writes the little-endian value into the file at `at`.
inline void putLE(Bytes& file, size_t at, uint64_t value, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        file.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
    }
}

}  // namespace VeskTest

#endif
