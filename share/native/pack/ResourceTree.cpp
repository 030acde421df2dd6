/*
 * Reads a program's resource tree into a flat list of resources and lays out a new resource
 * section from such a list. `readResources` walks the three levels of type, name and language
 * through `TreeReader`, which bounds every read by the directory's declared size, and copies each
 * leaf's bytes out of the section holding them. `layoutResources` builds a sorted tree of `Node`s
 * that point into its own copy of the resources. It then writes the directory tables breadth
 * first, the data entries and the name strings into one buffer. Held resource bytes are appended
 * to that buffer, while streamed ones only get page-aligned offsets for the caller to write.
 */
#include "ResourceTree.h"

#include <algorithm>

#include "ErrorHandling.h"

namespace pack {

namespace {

// In an entry's id field this bit marks a name string offset; in its second field, a subdirectory
// offset.
const std::uint32_t highBit = 0x80000000u;
const std::size_t directoryHeaderSize = 16;
const std::size_t entrySize = 8;
const std::size_t dataEntrySize = 16;

struct TreeReader {
    const PeImage& image;
    PeDirectory root;
    std::size_t rootOffset;

    // Offsets are relative to the start of the resource directory; the 64-bit sum cannot wrap.
    void needInside(std::uint32_t offset, std::uint32_t size) const {
        if (std::uint64_t(offset) + size > root.size) {
            KX_THROW("the program's resource directory points outside itself");
        }
    }

    std::uint32_t u32(std::uint32_t offset) const {
        needInside(offset, 4);
        return get32(image.bytes(), rootOffset + offset);
    }

    std::uint16_t u16(std::uint32_t offset) const {
        needInside(offset, 2);
        return get16(image.bytes(), rootOffset + offset);
    }

    ResourceId id(std::uint32_t field) const {
        if ((field & highBit) == 0) {
            return ResourceId::fromNumber(static_cast<std::uint16_t>(field));
        }
        // A name is a 16-bit count of UTF-16 units followed by those units, with no terminator.
        const std::uint32_t at = field & ~highBit;
        ResourceId r;
        r.named = true;
        const std::uint16_t length = u16(at);
        for (std::uint16_t i = 0; i < length; ++i) {
            r.name += static_cast<char16_t>(u16(at + 2 + 2 * i));
        }
        return r;
    }

    // Calls f(id, field) for each entry of the directory at `offset`.
    template <class F>
    void entries(std::uint32_t offset, F f) const {
        // The header's 16 bytes end with the count of named entries at 12 and of numbered ones at
        // 14; the entries follow it, named ones first.
        const std::uint32_t count = u16(offset + 12) + std::uint32_t(u16(offset + 14));
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t entry = offset + directoryHeaderSize + entrySize * i;
            f(id(u32(entry)), u32(entry + 4));
        }
    }

    std::uint32_t subdirectory(std::uint32_t field) const {
        if ((field & highBit) == 0) {
            // A type or name entry that points straight at data leaves the tree too shallow for
            // this reader.
            KX_THROW("the program's resource directory is not three levels deep");
        }
        return field & ~highBit;
    }
};

// Only ASCII a to z are changed; every other byte is widened as it stands.
std::u16string upper(const std::string& ascii) {
    std::u16string out;
    for (char c : ascii) {
        out += static_cast<char16_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return out;
}

// Directory bytes are written in three passes over the same sorted tree, so offsets are known
// before they are needed.
struct Node {
    ResourceId id;
    std::vector<Node> children;
    const Resource* leaf = nullptr;
};

// Finds or adds the node for `path[depth]` and recurses. A second resource with the same three ids
// throws rather than replacing the first.
void addToTree(std::vector<Node>& level, const std::vector<ResourceId>& path, std::size_t depth, const Resource* r) {
    auto it = std::find_if(level.begin(), level.end(), [&](const Node& n) { return n.id == path[depth]; });
    if (it == level.end()) {
        level.push_back(Node{path[depth], {}, nullptr});
        it = level.end() - 1;
    }
    if (depth + 1 == path.size()) {
        if (it->leaf) {
            KX_THROW("two resources with the same type, name and language");
        }
        it->leaf = r;
    } else {
        addToTree(it->children, path, depth + 1, r);
    }
}

// Sorted with named ids before numbered ones, names by UTF-16 unit values and numbers ascending,
// at every level.
void sortTree(std::vector<Node>& level) {
    std::sort(level.begin(), level.end(), [](const Node& a, const Node& b) { return a.id < b.id; });
    for (Node& n : level) {
        sortTree(n.children);
    }
}

} // namespace

ResourceId ResourceId::fromNumber(std::uint16_t n) {
    ResourceId r;
    r.number = n;
    return r;
}

ResourceId ResourceId::fromName(const std::string& ascii) {
    ResourceId r;
    r.named = true;
    r.name = upper(ascii);
    return r;
}

bool ResourceId::operator==(const ResourceId& other) const {
    return named == other.named && (named ? name == other.name : number == other.number);
}

// Any named id sorts before any numbered one.
bool ResourceId::operator<(const ResourceId& other) const {
    if (named != other.named) {
        return named;
    }
    return named ? name < other.name : number < other.number;
}

std::vector<Resource> readResources(const PeImage& image) {
    std::vector<Resource> out;
    const PeDirectory root = image.directory(RESOURCE_DIRECTORY);
    // A program without a resource directory answers an empty list rather than failing.
    if (root.rva == 0 || root.size == 0) {
        return out;
    }
    const TreeReader tree{image, root, image.offsetOf(root.rva, root.size)};
    tree.entries(0, [&](const ResourceId& type, std::uint32_t typeField) {
        tree.entries(tree.subdirectory(typeField), [&](const ResourceId& name, std::uint32_t nameField) {
            tree.entries(tree.subdirectory(nameField), [&](const ResourceId& language, std::uint32_t dataField) {
                // At the third level the field must name a data entry; a set high bit would mean a
                // fourth level.
                if (dataField & highBit) {
                    KX_THROW("the program's resource directory is more than three levels deep");
                }
                // A data entry holds an address, a size and a code page, plus a reserved word. The
                // address is mapped through the sections, not taken relative to the directory.
                tree.needInside(dataField, dataEntrySize);
                Resource r;
                r.type = type;
                r.name = name;
                r.language = language.number;
                const std::uint32_t dataRva = tree.u32(dataField);
                const std::uint32_t size = tree.u32(dataField + 4);
                r.codePage = tree.u32(dataField + 8);
                const std::size_t at = image.offsetOf(dataRva, size);
                r.data.assign(image.bytes().begin() + at, image.bytes().begin() + at + size);
                out.push_back(r);
            });
        });
    });
    return out;
}

ResourceSectionLayout layoutResources(std::vector<Resource> resources, std::uint32_t sectionRva) {
    std::vector<Node> root;
    for (const Resource& r : resources) {
        addToTree(root, {r.type, r.name, ResourceId::fromNumber(r.language)}, 0, &r);
    }
    sortTree(root);

    // Pass 1: sizes of the directory tables, breadth first, and of the name strings.
    std::vector<const std::vector<Node>*> tables{&root};
    // Indexing, not iterators, because `tables` grows while it is walked. Child tables are
    // appended in the order their parents' entries appear, so pass 2 can hand them out in that
    // same order through `childTable`.
    for (std::size_t i = 0; i < tables.size(); ++i) {
        for (const Node& n : *tables[i]) {
            if (!n.leaf) {
                tables.push_back(&n.children);
            }
        }
    }
    std::size_t directoriesSize = 0;
    std::size_t leafCount = 0;
    std::size_t stringsSize = 0;
    for (const auto* t : tables) {
        // One type holding one name in one language gives three tables of 16 + 8 = 24 bytes each,
        // 72 in all. The single data entry then sits at 72 and the strings start at 88.
        directoriesSize += directoryHeaderSize + entrySize * t->size();
        for (const Node& n : *t) {
            leafCount += n.leaf ? 1 : 0;
            stringsSize += n.id.named ? 2 + 2 * n.id.name.size() : 0;
        }
    }
    const std::size_t dataEntriesStart = directoriesSize;
    const std::size_t stringsStart = dataEntriesStart + dataEntrySize * leafCount;

    // Pass 2: where each table, data entry and string goes.
    ResourceSectionLayout layout;
    Bytes& out = layout.head;
    // Zero-filled, so the fields never written (characteristics, timestamps, versions, reserved
    // words) stay zero.
    out.assign(stringsStart + stringsSize, 0);
    std::size_t nextTable = 0;
    std::size_t nextDataEntry = dataEntriesStart;
    std::size_t nextString = stringsStart;
    std::vector<std::pair<std::size_t, const Resource*>> dataEntries;
    std::vector<std::size_t> tableOffsets;
    for (const auto* t : tables) {
        tableOffsets.push_back(nextTable);
        nextTable += directoryHeaderSize + entrySize * t->size();
    }
    // Table 0 is the root, so the first subdirectory met is table 1.
    std::size_t childTable = 1;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const std::size_t at = tableOffsets[i];
        std::uint16_t namedCount = 0;
        for (const Node& n : *tables[i]) {
            namedCount += n.id.named ? 1 : 0;
        }
        put16(out, at + 12, namedCount);
        put16(out, at + 14, static_cast<std::uint16_t>(tables[i]->size() - namedCount));
        std::size_t entry = at + directoryHeaderSize;
        for (const Node& n : *tables[i]) {
            if (n.id.named) {
                // Each name string is written where its entry is written, so strings follow the
                // breadth-first entry order.
                put32(out, entry, static_cast<std::uint32_t>(nextString) | highBit);
                put16(out, nextString, static_cast<std::uint16_t>(n.id.name.size()));
                for (std::size_t k = 0; k < n.id.name.size(); ++k) {
                    put16(out, nextString + 2 + 2 * k, n.id.name[k]);
                }
                nextString += 2 + 2 * n.id.name.size();
            } else {
                put32(out, entry, n.id.number);
            }
            if (n.leaf) {
                put32(out, entry + 4, static_cast<std::uint32_t>(nextDataEntry));
                dataEntries.emplace_back(nextDataEntry, n.leaf);
                nextDataEntry += dataEntrySize;
            } else {
                // Valid because pass 1 and this loop meet non-leaf nodes in the same breadth-first
                // order.
                put32(out, entry + 4, static_cast<std::uint32_t>(tableOffsets[childTable++]) | highBit);
            }
            entry += entrySize;
        }
    }

    // Pass 3: the held bytes after the strings, then each streamed resource on a page of its own.
    padTo(out, 8);
    // Finds a resource's data entry by pointer, a linear search per resource, and fills in its
    // address relative to the image, its size and its code page.
    auto fillEntry = [&](const Resource* r, std::uint64_t offset) {
        const auto found = std::find_if(dataEntries.begin(), dataEntries.end(),
                                        [&](const std::pair<std::size_t, const Resource*>& e) { return e.second == r; });
        put32(out, found->first, static_cast<std::uint32_t>(sectionRva + offset));
        put32(out, found->first + 4, r->size());
        put32(out, found->first + 8, r->codePage);
    };
    // Held bytes go in tree order, each padded to 8 bytes so the next one starts aligned.
    for (const auto& entry : dataEntries) {
        if (!entry.second->streamed) {
            const std::uint64_t offset = out.size();
            out.insert(out.end(), entry.second->data.begin(), entry.second->data.end());
            padTo(out, 8);
            fillEntry(entry.second, offset);
        }
    }
    // Streamed resources follow in the order of `resources`, not tree order. Each starts at the
    // next page boundary after the previous one ends. Their bytes are not in `head`;
    // `streamedOffsets` keeps their offsets in that same order.
    std::uint64_t end = out.size();
    for (const Resource& r : resources) {
        if (!r.streamed) {
            continue;
        }
        const std::uint64_t offset = alignUp(end, pageSize);
        end = offset + r.size();
        // Resource addresses are 32-bit, so the section's address plus the offset of the last byte
        // must stay below 4 GiB.
        if (sectionRva + end > 0xFFFFFFFFull) {
            KX_THROW("the resources do not fit in a program's 4 GiB address range");
        }
        layout.streamedOffsets.push_back(offset);
        fillEntry(&r, offset);
    }
    // A few bytes of slack after the last resource: some readers (binutils) take a resource that
    // ends exactly at the end of its section for a damaged one and stop reading the tree there.
    layout.size = alignUp(end, 8) + 8;
    return layout;
}

} // namespace pack
