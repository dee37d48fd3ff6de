#pragma once

// The hand-over of MIDI events from the thread that receives them to the audio thread:
// one producer, one consumer, room for a fixed count of records allocated up front.
// A push into a full queue drops the record; nothing waits and nothing allocates.

#include "audio2/MidiEvent.h"

#include <boost/lockfree/spsc_queue.hpp>

#include <cstddef>

class MidiEventQueue {
public:
    static constexpr size_t Capacity = 1024;

    MidiEventQueue() : _queue(Capacity) {}
    MidiEventQueue(const MidiEventQueue&) = delete;
    MidiEventQueue& operator=(const MidiEventQueue&) = delete;

    // False when the queue is full and the record was dropped; producer thread only; no allocation.
    bool Push(const MidiEvent& event) { return _queue.push(event); }

    // Hands every queued record, oldest first, to `take`, and returns how many; consumer
    // thread only; no allocation.
    template <typename Take>
    size_t ConsumeAll(Take&& take)
    {
        return _queue.consume_all(take);
    }

private:
    boost::lockfree::spsc_queue<MidiEvent> _queue;
};
