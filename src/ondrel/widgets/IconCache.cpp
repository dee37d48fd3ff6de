#include "ondrel/widgets/IconCache.h"

#include "util/Resources.h"

IconCache& IconCache::Instance()
{
    static IconCache cache;
    return cache;
}

std::shared_ptr<const IconImage> IconCache::Lookup(const std::string& name)
{
    // Held for the read too, so two threads asking at once read the icon once.
    std::lock_guard<std::recursive_mutex> hold(_lock);
    std::weak_ptr<const IconImage>& entry = _images[name];
    if (std::shared_ptr<const IconImage> image = entry.lock())
        return image;
    auto image = std::make_shared<const IconImage>(ReadSvgIcon(GetResource(IconFileName(name))));
    entry = image;
    return image;
}

std::string IconFileName(const std::string& name) { return name + ".svg"; }
