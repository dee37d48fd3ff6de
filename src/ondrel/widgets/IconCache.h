#pragma once

// The icons compiled into the program, each read once and shared while any widget
// shows it: the cache holds them weakly, so the last widget to go frees the image and
// the next one to ask reads the resource again. Safe from any thread.

#include "ondrel/widgets/IconImage.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class IconCache {
public:
    static IconCache& Instance();

    // The image of the named icon ("mic"); never null: an unknown name or text that holds
    // no icon gives an empty image. Any thread; may allocate.
    std::shared_ptr<const IconImage> Lookup(const std::string& name);

private:
    std::recursive_mutex _lock;
    std::unordered_map<std::string, std::weak_ptr<const IconImage>> _images;
};

// The resource file of an icon: its name followed by ".svg".
std::string IconFileName(const std::string& name);
