#pragma once
// A table of the definition store that holds only the records in use. The readers index it as the fixed
// arrays of the store's first form: every index below the capacity is a record, zero until written, so a
// reader may still look one past the count for the empty name that ends a list. Records live in
// zero-filled chunks allocated when a record in them is first reached through a non-const reference and
// never moved, so a reference to a record stays valid while the table grows; a const read of a record
// never written yields an empty record and allocates nothing. An index outside the capacity reads an
// empty record, and what is written there is dropped.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace definitions {

template <class T, int Capacity>
class StoreTable {
    // One record per slot; T may itself be an array type (a table of names).
    struct Slot {
        T value;
    };
    static constexpr std::size_t kChunkBytes = 32 * 1024;
    static constexpr int kPerChunk =
        std::clamp<int>(static_cast<int>(kChunkBytes / sizeof(Slot)), 1, Capacity);
    static constexpr int kChunks = (Capacity + kPerChunk - 1) / kPerChunk;
    struct Chunk {
        Slot records[kPerChunk];
    };

  public:
    static constexpr int capacity = Capacity;

    StoreTable() = default;
    ~StoreTable() { Clear(); }
    StoreTable(const StoreTable& other) { CopyFrom(other); }
    StoreTable& operator=(const StoreTable& other) {
        if (this != &other) {
            Clear();
            CopyFrom(other);
        }
        return *this;
    }

    T& operator[](std::ptrdiff_t i) {
        if (i < 0 || i >= Capacity) {
            thread_local Slot scratch;
            scratch = Slot{};
            return scratch.value;
        }
        return ChunkAt(static_cast<int>(i) / kPerChunk).records[i % kPerChunk].value;
    }
    const T& operator[](std::ptrdiff_t i) const {
        static const Slot empty{};
        if (i < 0 || i >= Capacity) return empty.value;
        const Chunk* c = chunks_[i / kPerChunk].load(std::memory_order_acquire);
        return c ? c->records[i % kPerChunk].value : empty.value;
    }

    // Drops every record: the table reads as all zero again and holds no storage.
    void Clear() {
        for (auto& c : chunks_) delete c.exchange(nullptr, std::memory_order_acq_rel);
    }

    // Records 0..count-1 side by side, for helpers that take an array.
    std::vector<T> CopyOut(int count) const {
        std::vector<T> out;
        for (int i = 0; i < std::clamp(count, 0, Capacity); ++i) out.push_back((*this)[i]);
        return out;
    }

    // Records the table holds storage for (a multiple of the chunk size).
    int HeldRecords() const {
        int n = 0;
        for (const auto& c : chunks_) n += c.load(std::memory_order_acquire) ? kPerChunk : 0;
        return n;
    }

  private:
    // The chunk, allocated when first reached; two threads reaching it together keep one of theirs.
    Chunk& ChunkAt(int c) {
        Chunk* p = chunks_[c].load(std::memory_order_acquire);
        if (p) return *p;
        auto fresh = std::make_unique<Chunk>();
        if (chunks_[c].compare_exchange_strong(p, fresh.get(), std::memory_order_acq_rel))
            return *fresh.release();
        return *p;
    }
    void CopyFrom(const StoreTable& other) {
        for (int c = 0; c < kChunks; ++c)
            if (const Chunk* p = other.chunks_[c].load(std::memory_order_acquire))
                chunks_[c].store(new Chunk(*p), std::memory_order_release);
    }

    std::atomic<Chunk*> chunks_[kChunks] = {};
};

}  // namespace definitions
