#include "label_table.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

#include "abort_assembly.hpp"
#include "source_lines.hpp"

namespace zelt {

namespace {

constexpr std::size_t EntryBlockSize = 1024;   // entries
constexpr std::size_t NameBlockSize = 1 << 16;  // characters
constexpr std::size_t FirstIndexSize = 1024;
// A label takes its entry, a name of about a dozen characters, two to
// three places of the index and a GOTO's link to it; the reading buffer
// shares the table's memory too.
constexpr std::size_t BytesPerLabel = 40;
constexpr std::size_t FirstMemorySize = 64 << 10;
// Name places are 32-bit numbers, entry numbers too.
constexpr std::size_t MostNameBlocks = (std::uint64_t{1} << 32) / NameBlockSize;
// A whole number of entry blocks, so that the limit is met where a block
// is added.
constexpr std::size_t MostEntries = std::numeric_limits<std::uint32_t>::max() / EntryBlockSize * EntryBlockSize;

constexpr std::uint64_t Spread = 0x9E3779B97F4A7C15ull;

// A product carries its factors' bits only upwards, so its top bits depend
// on every bit of the hash and the word.
constexpr std::uint64_t MixIn(std::uint64_t hash, std::uint64_t word) { return (hash ^ word) * Spread; }

// Clears the bit that tells a lower-case letter from its capital, in
// each of eight characters. Other characters lose it too ("[" meets "{"),
// which only makes a few more names hash alike.
constexpr std::uint64_t CaseBlind(std::uint64_t word) { return word & ~EveryByte(0x20); }

constexpr std::size_t Eight = sizeof(std::uint64_t);

// NoCaseHash, built into the look-up that every label line and GOTO makes.
[[gnu::always_inline]] inline std::uint64_t HashOfName(std::string_view name)
{
    // Eight characters at a time, the last eight overlapping the ones
    // before; the length is hashed too.
    const std::size_t size = name.size();
    const std::uint64_t hash = size;
    if (size < Eight) return MixIn(hash, CaseBlind(LoadShort(name.data(), size)));
    const std::uint64_t head = MixIn(hash, CaseBlind(LoadEight(name.data())));
    if (size <= 2 * Eight) return MixIn(head, CaseBlind(LoadEight(name.data() + size - Eight)));
    std::uint64_t mixed = head;
    for (std::size_t at = Eight;; at += Eight) {
        if (at + Eight > size) at = size - Eight;
        mixed = MixIn(mixed, CaseBlind(LoadEight(name.data() + at)));
        if (at + Eight == size) return mixed;
    }
}

LabelEntry& EntryAt(const LabelTable& table, std::size_t number)
{
    return table.entryBlocks[number / EntryBlockSize][number % EntryBlockSize];
}

// The first group of a hash comes from its top bits, its tag from the
// eight bits below them; a tag is never 0, which marks a free place.
std::size_t GroupOf(const LabelTable& table, std::uint64_t hash) { return static_cast<std::size_t>(hash >> table.groupShift); }
std::uint8_t TagOf(const LabelTable& table, std::uint64_t hash)
{
    return static_cast<std::uint8_t>(hash >> (table.groupShift - 8) | 1);
}

// The place in its group of the tag that the lowest bit set in `mask`
// marks, where the tags were loaded as one number.
constexpr std::size_t PlaceInGroup(std::uint64_t mask)
{
    const std::size_t byte = static_cast<std::size_t>(std::countr_zero(mask)) / 8;
    return std::endian::native == std::endian::little ? byte : 7 - byte;
}

std::string_view NameOf(const LabelTable& table, const LabelEntry& entry)
{
    return {table.nameBlocks[entry.nameAt / NameBlockSize] + entry.nameAt % NameBlockSize, entry.nameLength};
}

// Most names that meet are written alike; those of eight to sixteen
// characters are compared as their first and last eight first.
[[gnu::always_inline]] inline bool SameName(std::string_view stored, std::string_view name)
{
    const std::size_t size = name.size();
    if (stored.size() != size) return false;
    if (size >= Eight && size <= 2 * Eight && LoadEight(stored.data()) == LoadEight(name.data()) &&
        LoadEight(stored.data() + size - Eight) == LoadEight(name.data() + size - Eight))
        return true;
    return SameTextNoCase(stored, name);
}

// A place of the index: the one that holds a name's entry, or the free
// place where it belongs, whose tag is 0.
struct Place {
    IndexGroup* group;
    std::size_t slot;
};

[[gnu::always_inline]] inline Place FindPlace(const LabelTable& table, std::string_view name, std::uint64_t hash)
{
    const std::size_t groupMask = table.placeCount / 8 - 1;
    const std::uint8_t tag = TagOf(table, hash);
    for (std::size_t at = GroupOf(table, hash);; at = (at + 1) & groupMask) {
        IndexGroup& group = table.index[at];
        const std::uint64_t tags = LoadEight(reinterpret_cast<const char*>(group.tags.data()));
        for (std::uint64_t matches = ZeroBytes(tags ^ EveryByte(tag)); matches != 0; matches &= matches - 1) {
            const std::size_t slot = PlaceInGroup(matches);
            if (SameName(NameOf(table, EntryAt(table, group.entries[slot])), name)) return {&group, slot};
        }
        if (const std::uint64_t free = ZeroBytes(tags); free != 0) return {&group, PlaceInGroup(free)};
    }
}

bool IsFree(const Place& place) { return place.group->tags[place.slot] == 0; }

void Fill(const LabelTable& table, const Place& place, std::uint64_t hash, std::size_t number)
{
    place.group->tags[place.slot] = TagOf(table, hash);
    place.group->entries[place.slot] = static_cast<std::uint32_t>(number);
}

// Places the entries anew in an index of `size` places, in the order they
// were made. Rare, like ReserveLabels: both stay out of the loops that
// look labels up.
[[gnu::noinline]] void RebuildIndex(LabelTable& table, std::size_t size)
{
    // The old index stays in the pool, which never reuses memory: it is at
    // most as large as the new one.
    table.index = static_cast<IndexGroup*>(table.memory->pool.allocate(size / 8 * sizeof(IndexGroup), alignof(IndexGroup)));
    std::uninitialized_fill_n(table.index, size / 8, IndexGroup{});
    table.placeCount = size;
    table.groupShift = 64 - std::countr_zero(size / 8);
    for (std::size_t number = 0; number < table.entryCount; ++number) {
        const LabelEntry& entry = EntryAt(table, number);
        const std::uint64_t hash = NoCaseHash(NameOf(table, entry));
        Fill(table, FindPlace(table, NameOf(table, entry), hash), hash, number);
    }
}

// Most names are eight to sixteen characters long: they are copied as
// their first and their last eight, which may overlap.
void CopyName(std::string_view name, char* to)
{
    if (name.size() < Eight || name.size() > 2 * Eight) {
        std::copy(name.begin(), name.end(), to);
        return;
    }
    const std::uint64_t head = LoadEight(name.data());
    const std::uint64_t tail = LoadEight(name.data() + name.size() - Eight);
    std::memcpy(to, &head, Eight);
    std::memcpy(to + name.size() - Eight, &tail, Eight);
}

[[gnu::noinline]] void AddNameBlock(LabelTable& table)
{
    if (table.nameBlocks.size() == MostNameBlocks) throw std::length_error("too many label names");
    table.nameBlocks.push_back(static_cast<char*>(table.memory->pool.allocate(NameBlockSize, 1)));
    table.nameBlockUsed = 0;
}

std::uint32_t StoreName(LabelTable& table, std::string_view name)
{
    if (table.nameBlocks.empty() || table.nameBlockUsed + name.size() > NameBlockSize) AddNameBlock(table);
    const std::size_t at = (table.nameBlocks.size() - 1) * NameBlockSize + table.nameBlockUsed;
    CopyName(name, table.nameBlocks.back() + table.nameBlockUsed);
    table.nameBlockUsed += name.size();
    return static_cast<std::uint32_t>(at);
}

[[gnu::noinline]] void AddEntryBlock(LabelTable& table)
{
    if (table.entryCount == MostEntries) throw std::length_error("too many labels");
    table.entryBlocks.push_back(static_cast<LabelEntry*>(
        table.memory->pool.allocate(EntryBlockSize * sizeof(LabelEntry), alignof(LabelEntry))));
}

LabelEntry& NewEntry(LabelTable& table)
{
    if (table.entryCount % EntryBlockSize == 0) AddEntryBlock(table);
    return EntryAt(table, table.entryCount++);
}

}  // namespace

std::uint64_t NoCaseHash(std::string_view name) { return HashOfName(name); }

[[gnu::noinline]] void ReserveLabels(LabelTable& table, std::size_t count)
{
    if (table.memory == nullptr) table.memory = std::make_unique<WorkMemory>(std::max(count * BytesPerLabel, FirstMemorySize));
    std::size_t size = FirstIndexSize;
    while (3 * size < 4 * count) size *= 2;
    if (size > table.placeCount) RebuildIndex(table, size);
}

std::pmr::memory_resource& TableMemory(LabelTable& table)
{
    if (table.memory == nullptr) ReserveLabels(table, 0);
    return table.memory->pool;
}

std::string_view LabelName(const LabelTable& table, const LabelEntry& entry) { return NameOf(table, entry); }

LabelEntry* FindLabel(const LabelTable& table, std::string_view name)
{
    if (table.placeCount == 0) return nullptr;
    const Place place = FindPlace(table, name, NoCaseHash(name));
    if (IsFree(place)) return nullptr;
    LabelEntry& entry = EntryAt(table, place.group->entries[place.slot]);
    return entry.onlyJumpedTo ? nullptr : &entry;
}

namespace {

// The entry for `name` and its number; made as `made` when there is none.
struct EntryFound {
    LabelEntry* entry;
    std::uint32_t number;
    bool isNew;
};

[[gnu::always_inline]] inline EntryFound FindOrMakeEntry(LabelTable& table, std::string_view name,
                                                         const LabelEntry& made)
{
    if (name.size() > ShortTextCapacity) throw std::length_error("label name longer than a line");
    if (table.placeCount == 0) ReserveLabels(table, 0);
    const std::uint64_t hash = HashOfName(name);
    // A label line mostly names the label that the GOTO just before it
    // jumps to: the last entry looked up is tried before the index.
    if (hash == table.lastHash && table.entryCount != 0) {
        LabelEntry& last = EntryAt(table, table.lastNumber);
        if (SameName(NameOf(table, last), name)) return {&last, table.lastNumber, false};
    }
    table.lastHash = hash;
    Place place = FindPlace(table, name, hash);
    if (!IsFree(place)) {
        const std::uint32_t number = place.group->entries[place.slot];
        table.lastNumber = number;
        return {&EntryAt(table, number), number, false};
    }
    // The index is kept at most three quarters full: a new entry that
    // would fill it further first doubles it.
    if (4 * (table.entryCount + 1) > 3 * table.placeCount) {
        RebuildIndex(table, 2 * table.placeCount);
        place = FindPlace(table, name, hash);
    }
    table.lastNumber = static_cast<std::uint32_t>(table.entryCount);
    const std::size_t number = table.entryCount;
    LabelEntry& entry = NewEntry(table);
    entry = made;
    entry.nameAt = StoreName(table, name);
    entry.nameLength = static_cast<std::uint8_t>(name.size());
    Fill(table, place, hash, number);
    return {&entry, static_cast<std::uint32_t>(number), true};
}

}  // namespace

std::uint32_t NoteJumpTarget(LabelTable& table, std::string_view name)
{
    return FindOrMakeEntry(table, name, {0, 0, true, 0}).number;
}

const LabelEntry& LabelAt(const LabelTable& table, std::uint32_t number)
{
    return EntryAt(table, number);
}

LabelEntry& EnterLabel(LabelTable& table, std::string_view name, ImageOffset value, TextOutput& out)
{
    const EntryFound found = FindOrMakeEntry(table, name, {0, 0, false, value});
    LabelEntry& entry = *found.entry;
    if (found.isNew) return entry;
    if (entry.value != value && entry.value != 0) {
        Write(out, "Error: duplicate label: ");
        AbortAssembly(name);
    }
    entry.value = value;
    entry.onlyJumpedTo = false;
    return entry;
}

}  // namespace zelt
