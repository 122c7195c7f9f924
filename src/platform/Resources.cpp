/*
 * Keeps one process-wide table from resource name to a span over embedded bytes; RegisterResource
 * fills it and FindResourceData reads it, each under the table's mutex. The spans point at the
 * registered bytes, which must outlive every lookup.
 */
#include "platform/Resources.h"

#include <map>
#include <mutex>

namespace {

struct TResourceTable {
    std::mutex Mutex;
    std::map<std::string, std::span<const std::uint8_t>, std::less<>> Entries;
};

// Built on first use: registrations run during static initialisation, in any order.
TResourceTable& Table()
{
    static TResourceTable table;
    return table;
}

} // namespace

std::span<const std::uint8_t> FindResourceData(const std::string& name)
{
    TResourceTable& table = Table();
    std::lock_guard lock(table.Mutex);
    const auto found = table.Entries.find(name);
    return found == table.Entries.end() ? std::span<const std::uint8_t>() : found->second;
}

void RegisterResource(const char* name, const std::uint8_t* data, std::size_t size)
{
    TResourceTable& table = Table();
    std::lock_guard lock(table.Mutex);
    // A name registered twice keeps the later span.
    table.Entries.insert_or_assign(name, std::span<const std::uint8_t>(data, size));
}
