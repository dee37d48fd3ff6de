// The keyed hash of identifiers beside the unkeyed one it replaced: one hash, and a
// registry of 100,000 fresh identifiers filled and each found once.

#include "CollidingUUIDs.h"
#include "util/UUID.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

// Built on the first call and kept, so every benchmark hashes the same 100,000 identifiers and
// their making stays out of every timing.
const std::vector<UUID>& FreshIDs()
{
    static const std::vector<UUID> ids = [] {
        std::vector<UUID> made(100000);
        std::generate(made.begin(), made.end(), NewUUID);
        return made;
    }();
    return ids;
}

// Fits UnkeyedUUIDHash to the hasher shape std::unordered_set takes, its result cast to size_t.
struct UnkeyedHash {
    size_t operator()(const UUID& id) const { return size_t(UnkeyedUUIDHash(id)); }
};

template <typename Hash>
void HashOne(benchmark::State& state)
{
    const std::vector<UUID>& ids = FreshIDs();
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Hash()(ids[next]));
        // Wraps from the last index back to 0, so the timed loop cycles through all 100,000
        // identifiers instead of hashing one value over and over.
        next = next + 1 == ids.size() ? 0 : next + 1;
    }
}

template <typename Hash>
void FillAndFind(benchmark::State& state)
{
    const std::vector<UUID>& ids = FreshIDs();
    for (auto _ : state) {
        // The set is built anew in each iteration, so the time covers every insertion and rehash
        // as well as the lookups that follow.
        std::unordered_set<UUID, Hash> registry(ids.begin(), ids.end());
        size_t found = 0;
        for (const UUID& id : ids)
            found += registry.count(id);
        benchmark::DoNotOptimize(found);
    }
    // Items are identifiers: 5 iterations report 500,000 items, so the rate is per identifier for
    // both hashes.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ids.size()));
}

} // namespace

BENCHMARK(HashOne<UUIDHash>)->Name("UUIDHashKeyed");
BENCHMARK(HashOne<UnkeyedHash>)->Name("UUIDHashUnkeyed");
BENCHMARK(FillAndFind<UUIDHash>)->Name("UUIDRegistryKeyed")->Unit(benchmark::kMillisecond);
BENCHMARK(FillAndFind<UnkeyedHash>)->Name("UUIDRegistryUnkeyed")->Unit(benchmark::kMillisecond);
