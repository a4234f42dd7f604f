#include "plugin/host_binding.h"

using namespace host_abi;

Host_binding& host_binding()
{
    static Host_binding binding;
    return binding;
}

Proc host_entry(Table_id table, int entry)
{
    Table t = host_binding().tables[static_cast<std::size_t>(table)];
    if (t == nullptr || entry < 0 || static_cast<std::uint32_t>(entry) >= t->entry_count ||
        t->entries[entry] == nullptr) {
        throw Host_error{error_no_such_entry};
    }
    return t->entries[entry];
}

Host_frame::Host_frame()
{
    host_call<Table_id::Core, 2>(&frame_, nullptr);
}

Host_frame::~Host_frame()
{
    // Popping cannot fail in a way the block could act on; never let it escape a destructor.
    try {
        host_call<Table_id::Core, 3>();
    } catch (...) {
        // A host error, or storage running out: the frame stays with the viewer.
    }
}
