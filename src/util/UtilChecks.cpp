// Built-in checks of the containers, the concurrency utilities and the weak references.

#include "util/Assert.h"
#include "util/LightPipe.h"
#include "util/ObjectCount.h"
#include "util/Thread.h"
#include "util/WeakPtr.h"

#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// Alternating single pushes and pops, and then ten pushes before ten pops, checks first-in
// first-out order and that an emptied pipe gives nothing.
template <typename T>
void CheckLightPipeOnOneThread()
{
    LightPipe<T> pipe(1024);
    T value{};
    for (int i = 0; i < 10; ++i) {
        Assert(pipe.Push(T(i)));
        Assert(pipe.Pop(value));
        AssertEqual(value, T(i));
    }
    Assert(!pipe.Pop(value));
    for (int i = 0; i < 10; ++i)
        Assert(pipe.Push(T(i)));
    for (int i = 0; i < 10; ++i) {
        Assert(pipe.Pop(value));
        AssertEqual(value, T(i));
    }
}

// A 1024-slot pipe holds at most 1023 elements, so sending 100000 makes the producer meet a full
// ring and wraps the indices about 97 times.
constexpr int pipeCount = 100000;

template <typename T>
struct Producer : Thread {
    LightPipe<T>& pipe;
    explicit Producer(LightPipe<T>& p) : pipe(p) {}
    void Run() override
    {
        // Push fails while the ring is full; yielding lets the consumer drain it.
        for (int i = 0; i < pipeCount; ++i)
            while (!pipe.Push(T(i)))
                std::this_thread::yield();
    }
};

template <typename T>
struct Consumer : Thread {
    LightPipe<T>& pipe;
    bool inOrder = true;
    explicit Consumer(LightPipe<T>& p) : pipe(p) {}
    void Run() override
    {
        T value{};
        for (int i = 0; i < pipeCount; ++i) {
            while (!pipe.Pop(value))
                std::this_thread::yield();
            // Records the result instead of asserting off the main thread; it is checked after the
            // Join.
            inOrder = inOrder && value == T(i);
        }
    }
};

template <typename T>
void CheckLightPipeAcrossThreads()
{
    // Repeated a hundred times so that the two threads interleave in different ways.
    for (int round = 0; round < 100; ++round) {
        LightPipe<T> pipe(1024);
        Producer<T> producer(pipe);
        Consumer<T> consumer(pipe);
        producer.Start();
        consumer.Start();
        // Both threads are joined before the Producer and Consumer are destroyed, because their
        // Run uses their own members.
        producer.Join();
        consumer.Join();
        Assert(consumer.inOrder);
    }
}

struct Counted : ObjectCount<Counted> {
};

struct Target : WeakBase {
};

} // namespace

// Only builds and discards the map; nothing is asserted.
void testHashMap()
{
    std::unordered_map<std::string, int> days = {
        {"january", 31}, {"february", 28}, {"march", 31},     {"april", 30},   {"may", 31},      {"june", 30},
        {"july", 31},    {"august", 31},   {"september", 30}, {"october", 31}, {"november", 30}, {"december", 31},
    };
    (void)days;
}

void testIterator()
{
    const std::vector<int> source = {0, 1, 2};
    std::vector<int> copy;
    for (auto it = source.begin(); it != source.end(); ++it)
        copy.push_back(*it);
    AssertEqual(copy.size(), size_t(3));
    for (int i = 0; i < 3; ++i)
        AssertEqual(copy[size_t(i)], i);
}

void testLightPipe()
{
    CheckLightPipeOnOneThread<int>();
    CheckLightPipeOnOneThread<double>();
    CheckLightPipeAcrossThreads<int>();
    CheckLightPipeAcrossThreads<long long>();
    CheckLightPipeAcrossThreads<double>();
}

void testObjectCount()
{
    // No Counted may be alive here, so the numbering has restarted and the new object's id must be
    // 0.
    AssertEqual(Counted::GetCount(), 0);
    {
        Counted counted;
        AssertEqual(Counted::GetCount(), 1);
        AssertEqual(counted.GetId(), 0);
    }
    AssertEqual(Counted::GetCount(), 0);
}

void testWeakPtr()
{
    auto* first = new Target;
    auto* second = new Target;
    WeakPtr<Target> ref(first);
    Assert(ref.IsValid());
    WeakPtr<Target> copy = ref;
    // Reassigning copy to second and then back must leave it referring to first.
    copy = WeakPtr<Target>(second);
    copy = ref;
    Assert(copy.Get() == first);

    WeakPtr<Target> null(nullptr);
    Assert(!null.IsValid());
    Assert(null.Get() == nullptr);
    // The test expects a null reference to order before a live one, two references to one object
    // to compare equal under <, and two to different objects to order exactly one way.
    Assert(null < ref && !(ref < null));
    Assert(!(ref < WeakPtr<Target>(first)) && !(WeakPtr<Target>(first) < ref));
    Assert((ref < WeakPtr<Target>(second)) != (WeakPtr<Target>(second) < ref));

    auto* third = new Target;
    std::set<WeakPtr<Target>> refs = {WeakPtr<Target>(first), WeakPtr<Target>(second), WeakPtr<Target>(third)};
    // After first is deleted, ref must read as invalid and null, yet erase must still find the
    // set's entry made from first.
    delete first;
    Assert(!ref.IsValid());
    Assert(ref.Get() == nullptr);
    AssertEqual(refs.erase(ref), size_t(1));
    for (const WeakPtr<Target>& r : refs)
        Assert(r.IsValid());
    delete second;
    delete third;
    // copy still refers to first, which was deleted above.
    Assert(!copy.IsValid());
}
