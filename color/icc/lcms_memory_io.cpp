#include "color/icc/lcms_memory_io.h"

#include <lcms2_plugin.h>

#include <cstring>
#include <new>
#include <utility>

#include "color/icc/lcms_backend_internal.h"
#include "platform/common/lcms_storage.h"

namespace {

// The handler and what keeps its bytes alive. Little CMS owns it once the profile is open and ends it
// through Close; `closed`, while set, tells the opener whether that already happened.
struct Memory_reader {
    cmsIOHANDLER io{};
    std::span<const std::uint8_t> bytes;
    std::uint32_t position = 0;
    Profile_block_ptr block;
    std::unique_ptr<std::uint8_t[]> buffer;
    bool* closed = nullptr;
};

Memory_reader& reader_of(cmsIOHANDLER* io) noexcept
{
    return *static_cast<Memory_reader*>(io->stream);
}

// Reads whole items only, as Little CMS's own memory handler does: a read past the end reads nothing.
cmsUInt32Number reader_read(cmsIOHANDLER* io, void* buffer, cmsUInt32Number size, cmsUInt32Number count)
{
    Memory_reader& r = reader_of(io);
    const std::uint32_t left = static_cast<std::uint32_t>(r.bytes.size()) - r.position;
    if (size != 0 && count > left / size) {
        cmsSignalError(io->ContextID, cmsERROR_READ, "Read past the end of a profile in memory");
        return 0;
    }
    const std::uint32_t length = size * count;
    if (length != 0) {
        std::memcpy(buffer, r.bytes.data() + r.position, length);
    }
    r.position += length;
    return count;
}

cmsBool reader_seek(cmsIOHANDLER* io, cmsUInt32Number offset)
{
    Memory_reader& r = reader_of(io);
    if (offset > r.bytes.size()) {
        cmsSignalError(io->ContextID, cmsERROR_SEEK, "Seek past the end of a profile in memory");
        return FALSE;
    }
    r.position = offset;
    return TRUE;
}

cmsUInt32Number reader_tell(cmsIOHANDLER* io)
{
    return reader_of(io).position;
}

cmsBool reader_write(cmsIOHANDLER* io, cmsUInt32Number, const void*)
{
    cmsSignalError(io->ContextID, cmsERROR_WRITE, "A profile in memory is opened for reading only");
    return FALSE;
}

cmsBool reader_close(cmsIOHANDLER* io)
{
    Memory_reader* r = &reader_of(io);
    if (r->closed != nullptr) {
        *r->closed = true;
    }
    delete r;
    return TRUE;
}

// Opens the profile in the back end's context. A profile Little CMS read on storage it did not get is
// closed again: its header and tag directory may be anything.
cmsHPROFILE open_reader(Memory_reader* made) noexcept
{
    cmsContext context = lcms_backend_context();
    if (context == nullptr) {
        delete made;
        return nullptr;
    }
    made->io.stream = made;
    made->io.ContextID = context;
    made->io.ReportedSize = static_cast<cmsUInt32Number>(made->bytes.size());
    made->io.Read = reader_read;
    made->io.Seek = reader_seek;
    made->io.Close = reader_close;
    made->io.Tell = reader_tell;
    made->io.Write = reader_write;
    bool closed = false;
    made->closed = &closed;
    const lcms_storage::Watch storage;
    cmsHPROFILE profile = cmsOpenProfileFromIOhandlerTHR(context, &made->io);
    if (profile != nullptr && storage.refused()) {
        cmsCloseProfile(profile);  // closes the handler as well
        return nullptr;
    }
    if (profile != nullptr) {
        made->closed = nullptr;
        return profile;
    }
    // Little CMS closes the handler when the header fails, but not when it had no memory to start.
    if (!closed) {
        delete made;
    }
    return nullptr;
}

}  // namespace

cmsHPROFILE lcms_open_block(const Profile_block_ptr& block) noexcept
{
    if (!block) {
        return nullptr;
    }
    auto* made = new (std::nothrow) Memory_reader;
    if (made == nullptr) {
        return nullptr;
    }
    made->bytes = block->bytes();
    made->block = block;
    return open_reader(made);
}

cmsHPROFILE lcms_open_buffer(std::unique_ptr<std::uint8_t[]> buffer, std::uint32_t size) noexcept
{
    auto* made = new (std::nothrow) Memory_reader;
    if (made == nullptr || buffer == nullptr) {
        delete made;
        return nullptr;
    }
    made->bytes = std::span<const std::uint8_t>(buffer.get(), size);
    made->buffer = std::move(buffer);
    return open_reader(made);
}

cmsHPROFILE lcms_open_static(std::span<const std::uint8_t> image) noexcept
{
    auto* made = new (std::nothrow) Memory_reader;
    if (made == nullptr) {
        return nullptr;
    }
    made->bytes = image;
    return open_reader(made);
}
