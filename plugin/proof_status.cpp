// The proof status object, its record list and the document evaluation.
#include "plugin/proof_status.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <vector>

#include "plugin/host_binding.h"
#include "plugin/plugin_startup.h"
#include "plugin/proof_gamut.h"
#include "plugin/proof_info.h"
#include "plugin/proof_monitor.h"
#include "plugin/proof_values.h"
#include "plugin/resource_module.h"
#include "plugin/stamp_tool.h"
#include "plugin/storage_watch.h"
#include "plugin/string_ids.h"
#include "rtl/text/text_encoding.h"

using namespace host_abi;

namespace {

// The values the signature covers, in the order they enter the sums. Proofs already made fix the list:
// a value added would break the signature of every such proof that carries it. The fixture builder
// (tests/fixtures/proof_builder) keeps a copy; a test holds both to frozen proofs' signatures.
constexpr std::array<const char*, 9> checksummed_keys{
    "Vrk_Lumora_OrigFileName",   "Vrk_Lumora_OrigTitle",        "Vrk_Lumora_OrigCreator",
    "Vrk_Lumora_OrigAuthor",     "Vrk_Lumora_OrigCreationDate", "Vrk_Lumora_PrintProfile",
    "Vrk_Lumora_HiRes_FileName", "Vrk_Lumora_ProfileDesc",      "Vrk_Lumora_PrintHotfolder",
};

// The buffer of the 8-bit reads of single values.
constexpr std::size_t value_buffer_size = 1024;

// Documents whose failed reads can be listed without taking storage at the time.
constexpr std::size_t unread_documents_room = 16;

// A value as 8-bit text, re-encoded, by fixed key or by string-table key.
bool read_value(Doc doc, const char* key, std::string* out)
{
    std::array<char, value_buffer_size> buffer{};
    if (!proof_info_text8(doc, key, buffer.data(), buffer.size(), true)) {
        return false;
    }
    out->assign(buffer.data());
    return true;
}

bool read_value(Doc doc, win::UINT key_id, std::string* out)
{
    std::array<char, value_buffer_size> buffer{};
    if (!proof_info_text8_by_id(doc, key_id, buffer.data(), buffer.size(), true)) {
        return false;
    }
    out->assign(buffer.data());
    return true;
}

// Walks a list of T, answering the first element that `match` accepts, or null.
template <typename T, typename Match>
T* find_in(Ptr_list& list, Match&& match)
{
    list.rewind();
    while (list.advance()) {
        auto* element = static_cast<T*>(list.current()->element);
        if (match(*element)) {
            return element;
        }
    }
    return nullptr;
}

// Deletes the elements that `match` accepts and unlinks them.
template <typename T, typename Match>
void remove_from(Ptr_list& list, Match&& match)
{
    list.rewind();
    while (list.advance()) {
        auto* element = static_cast<T*>(list.current()->element);
        if (match(*element)) {
            delete element;
            list.remove_current();
        }
    }
}

// Inserts an owned element at the front; the list owns it from then on.
template <typename T>
T* insert_front(Ptr_list& list, std::unique_ptr<T> element)
{
    list.insert_front(element.get());
    return element.release();
}

void insert_keyword(Proof_status* status, std::int32_t state, std::string keyword, std::string name, Doc doc)
{
    auto entry = std::make_unique<Approval_keyword>();
    entry->state = state;
    entry->keyword = std::move(keyword);
    entry->name = std::move(name);
    entry->document = doc;
    insert_front(status->keywords, std::move(entry));
}

const Approval_keyword* keyword_with_state(const Proof_status* status, std::int32_t state)
{
    return find_in<Approval_keyword>(status->keywords, [state](const Approval_keyword& k) { return k.state == state; });
}

// The values a document that is no proof leaves in the status.
void reset_values(Proof_status* status)
{
    status->max_difference = 0.0F;
    status->difference_unmeasured = false;
    status->current_document = nullptr;
    status->validity_days = proof_default_validity_days;
    status->minimum_gamut = proof_default_minimum_gamut;
    status->approved = 0;
    status->gamut_match = 0;
    status->tolerance = proof_default_tolerance;
    status->profile = nullptr;
}

// Lists a document whose read ran out of storage; called with that failure in flight, so it raises
// nothing. The list has room for a few documents from the start (Proof_status()), so listing one
// takes no storage.
void mark_unread(Proof_status* status, Doc doc) noexcept
{
    std::vector<Doc>& listed = status->unread_documents;
    if (std::find(listed.begin(), listed.end(), doc) != listed.end()) {
        return;
    }
    try {
        listed.push_back(doc);
    } catch (const std::bad_alloc&) {
        // More documents failed than there was room for: this one goes unlisted, its failure still
        // reaches the viewer.
    }
}

bool is_unread(const Proof_status* status, Doc doc)
{
    const std::vector<Doc>& listed = status->unread_documents;
    return std::find(listed.begin(), listed.end(), doc) != listed.end();
}

// Closes a stream opened for reading on every way out.
class Stream_holder {
public:
    explicit Stream_holder(Read_stream stream) noexcept : stream_(stream) {}
    ~Stream_holder()
    {
        if (stream_ != nullptr) {
            host_given_back([&] { host_call<Table_id::AcroSupport, acrosupport_close_stream>(stream_); });
        }
    }
    Stream_holder(const Stream_holder&) = delete;
    Stream_holder& operator=(const Stream_holder&) = delete;
    Read_stream get() const noexcept { return stream_; }

private:
    Read_stream stream_;
};

// The decoded data of the catalog's first output intent's "DestOutputProfile" stream, opened for
// reading; null when the document has none.
Read_stream open_output_intent(Doc doc)
{
    Read_stream stream = nullptr;
    host_guarded([&] {
        Cos_doc cos = host_call<Table_id::PDModel, pdmodel_cos_doc>(doc);
        if (cos == nullptr) {
            return;
        }
        Cos_obj catalog = host_call<Table_id::Cos, 34>(cos);
        if (host_call<Table_id::Cos, cos_object_type>(catalog) != cos_dict) {
            return;
        }
        Cos_obj intents =
            host_call<Table_id::Cos, cos_dict_get>(catalog, host_call<Table_id::Core, core_make_atom>("OutputIntents"));
        if (host_call<Table_id::Cos, cos_object_type>(intents) != cos_array ||
            host_call<Table_id::Cos, 29>(intents) < 1) {
            return;
        }
        Cos_obj first = host_call<Table_id::Cos, 25>(intents, 0);
        if (host_call<Table_id::Cos, cos_object_type>(first) != cos_dict) {
            return;
        }
        Cos_obj profile = host_call<Table_id::Cos, cos_dict_get>(
            first, host_call<Table_id::Core, core_make_atom>("DestOutputProfile"));
        if (host_call<Table_id::Cos, cos_object_type>(profile) != cos_stream) {
            return;
        }
        stream = host_call<Table_id::Cos, 32>(profile, 2);
    });
    return stream;
}

// Reads up to `count` bytes of the stream to `into`; the bytes read (0 at the end), or -1 on a host
// error or an answer outside 0..count.
std::int64_t read_stream(Read_stream stream, std::uint8_t* into, std::size_t count)
{
    std::int32_t got = 0;
    if (!host_guarded([&] {
            got = host_call<Table_id::AcroSupport, 43>(reinterpret_cast<char*>(into), 1,
                                                       static_cast<std::int32_t>(count), stream);
        }) ||
        got < 0 || static_cast<std::size_t>(got) > count) {
        return -1;
    }
    return got;
}

// The profile size an ICC header states (bytes 0-3, big-endian), as the first guess of the stream's
// length; proof_profile_initial when the bytes are no header or the size is out of range.
std::size_t first_capacity(std::span<const std::uint8_t> head)
{
    if (head.size() < Profile_block::header_size) {
        return proof_profile_initial;
    }
    const std::size_t stated = (std::size_t{head[0]} << 24U) | (std::size_t{head[1]} << 16U) |
                               (std::size_t{head[2]} << 8U) | std::size_t{head[3]};
    return stated < Profile_block::header_size || stated > proof_max_profile_bytes ? proof_profile_initial : stated;
}

// Reads the whole stream into one buffer. The ICC header's size field sizes the buffer, so a profile
// arrives with one host read and no copy; a stream longer than its header says (or no profile) grows
// the buffer by doubling. False on a host error or past proof_max_profile_bytes.
bool read_whole_stream(Read_stream stream, std::unique_ptr<std::uint8_t[]>* out, std::size_t* out_size)
{
    std::array<std::uint8_t, Profile_block::header_size> head{};
    std::size_t size = 0;
    for (std::int64_t got = 1; got > 0 && size < head.size(); size += static_cast<std::size_t>(got)) {
        got = read_stream(stream, head.data() + size, head.size() - size);
        if (got < 0) {
            return false;
        }
    }
    std::size_t capacity = std::max(first_capacity(std::span(head).first(size)), size);
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[capacity]);
    std::copy_n(head.begin(), size, buffer.get());
    for (;;) {
        if (size == capacity) {
            // Full: one byte more tells whether the stream goes on.
            std::uint8_t next = 0;
            const std::int64_t more = read_stream(stream, &next, 1);
            if (more <= 0) {
                if (more < 0) {
                    return false;
                }
                break;
            }
            if (capacity >= proof_max_profile_bytes) {
                return false;
            }
            const std::size_t grown = std::min(std::max(capacity * 2, proof_profile_initial), proof_max_profile_bytes);
            std::unique_ptr<std::uint8_t[]> larger(new std::uint8_t[grown]);
            std::copy_n(buffer.get(), size, larger.get());
            buffer = std::move(larger);
            capacity = grown;
            buffer[size++] = next;
            continue;
        }
        const std::int64_t got = read_stream(stream, buffer.get() + size, capacity - size);
        if (got <= 0) {
            if (got < 0) {
                return false;
            }
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    *out = std::move(buffer);
    *out_size = size;
    return true;
}

// Reads the output-intent profile into `profile` and its sum; refreshes the approved flag before the
// stream is closed. False without a profile stream, on a host error, or past the size limit.
bool read_output_intent(Proof_status* status, Doc doc, Proof_checksums* sums, Proof_profile* profile)
{
    Stream_holder stream(open_output_intent(doc));
    if (stream.get() == nullptr) {
        return false;
    }
    std::unique_ptr<std::uint8_t[]> buffer;
    std::size_t size = 0;
    if (!read_whole_stream(stream.get(), &buffer, &size)) {
        return false;
    }
    proof_add_profile(sums, {buffer.get(), size});
    profile->take(std::move(buffer), size);
    proof_refresh_approved(status, doc);
    return true;
}

// The reading itself, once the record is made: the version, the validity, the signed values, the
// profile and the signature over them. The values go to the status and the record, the profile to the
// record's, which the status refers to from then on.
bool read_into(Proof_status* status, Doc doc, Proof_record* record)
{
    std::string value;
    if (!read_value(doc, ids_key_version, &value) || value.empty() || value.front() != '1') {
        return false;
    }

    std::uint32_t validity = proof_default_validity_days;
    const bool judged =
        status->monitor_state == monitor_state_outdated || status->monitor_state == monitor_state_usable;
    if (judged && read_value(doc, ids_key_valid_time, &value)) {
        proof_parse_unsigned(value, &validity);
        status->validity_days = validity;
        proof_update_profile_age(status);
    } else {
        status->validity_days = validity;
    }

    Proof_checksums sums;
    for (const char* key : checksummed_keys) {
        String_desc units(dsc_type_w);
        if (!proof_info_text(doc, key, &units, false)) {
            continue;
        }
        proof_add_text16(&sums, &units);
        std::array<char, proof_info_buffer_size> raw{};
        if (proof_info_text8(doc, key, raw.data(), raw.size(), false)) {
            proof_add_text8(&sums, std::string_view(raw.data()));
        }
    }

    if (!read_output_intent(status, doc, &sums, &record->profile)) {
        return false;
    }
    status->profile = &record->profile;

    if (!read_value(doc, "Vrk_Lumora_ResolutionDpi", &value)) {
        return false;
    }
    record->resolution_dpi = proof_default_resolution_dpi;
    proof_parse_float(value, &record->resolution_dpi);

    std::int32_t tile_width = 0;
    std::int32_t tile_height = 0;
    float tile_dpi = 0.0F;
    if (read_value(doc, "Vrk_Lumora_TileSizeX", &value)) {
        proof_parse_positive(value, &tile_width);
    }
    if (read_value(doc, "Vrk_Lumora_TileSizeY", &value)) {
        proof_parse_positive(value, &tile_height);
    }
    if (read_value(doc, "Vrk_Lumora_TileResolutionDpi", &value) && proof_parse_float(value, &tile_dpi) &&
        tile_dpi < 0.0F) {
        tile_dpi = 0.0F;  // a resolution below zero means as little as none
    }
    std::string tile_location;
    read_value(doc, "Vrk_Lumora_TileLocationURL", &tile_location);

    status->minimum_gamut = proof_default_minimum_gamut;
    if (judged && read_value(doc, ids_key_minimum_gamut, &value)) {
        proof_parse_signed(value, &status->minimum_gamut);
    }
    status->tolerance = proof_default_tolerance;
    if (read_value(doc, "Vrk_Lumora_MaxDeltaE", &value) && !value.empty()) {
        proof_parse_float(value, &status->tolerance);
    }

    proof_measure_profile_match(status, doc);

    if (!read_value(doc, ids_key_signature, &value) || !proof_signature_matches(sums, value)) {
        return false;
    }

    record->valid = 1;
    record->approved = status->approved;
    record->validity_days = status->validity_days;
    record->minimum_gamut = status->minimum_gamut;
    if (tile_width != 0) {
        record->tile_width = tile_width;
    }
    if (tile_height != 0) {
        record->tile_height = tile_height;
    }
    if (tile_dpi != 0.0F) {
        record->tile_dpi = tile_dpi;
    }
    dsc_assign_cstr_n(&record->tile_location, tile_location.c_str());
    record->tile_location_refused = tile_location_leaves_folder(tile_location) ? 1 : 0;
    record->gamut_match = status->gamut_match;
    record->max_difference = status->max_difference;
    record->difference_unmeasured = status->difference_unmeasured;
    record->tolerance = status->tolerance;
    return true;
}

// The "Name" of an annotation as text; false when it cannot be read.
bool annot_name_text(Annot annot, std::string* out)
{
    return host_guarded([&] {
        Cos_obj dict = host_call<Table_id::PDModel, pdmodel_annot_dict>(annot);
        Cos_obj value = host_call<Table_id::Cos, cos_dict_get>(dict, host_call<Table_id::Core, core_make_atom>("Name"));
        const char* name = host_call<Table_id::Core, core_atom_name>(host_call<Table_id::Cos, cos_name_of>(value));
        out->assign(name != nullptr ? name : "");
    });
}

bool is_plugin_stamp(Annot annot)
{
    std::string name;
    return annot_name_text(annot, &name) && name.find(stamp_name_marker) != std::string::npos;
}

}  // namespace

// ---- The object.

Proof_status::Proof_status()
{
    try {
        unread_documents.reserve(unread_documents_room);
        insert_keyword(this, keyword_reject, "ONREJECT", "reject", nullptr);
        insert_keyword(this, keyword_release, "ONRELEASE", "release", nullptr);
        proof_color_management_on(this);
        proof_load_monitor_profile(this);
    } catch (...) {
        // The destructor does not run for a status never made: what the lists own goes here.
        remove_from<Approval_keyword>(keywords, [](const Approval_keyword&) { return true; });
        throw;
    }
}

Proof_status::~Proof_status()
{
    remove_from<Proof_record>(records, [](const Proof_record&) { return true; });
    remove_from<Approval_keyword>(keywords, [](const Approval_keyword&) { return true; });
}

void Proof_status::doc_opened(Doc doc)
{
    proof_read_approvals(this, doc);
}

void Proof_status::doc_closing(Doc doc)
{
    proof_drop_approvals(this, doc);
    proof_drop_record(this, doc);
    std::erase(unread_documents, doc);
    // The handle goes with the document.
    if (current_document == doc) {
        current_document = nullptr;
    }
}

std::int32_t Proof_status::evaluate(Doc doc)
{
    return proof_evaluate_document(this, doc);
}

void Proof_status::reread_color_management()
{
    proof_color_management_on(this);
}

void Proof_status::stamp_facts(Doc doc, Stamp_proof_facts* facts) const
{
    facts->server_url = proof_has_server_url(this, doc);
    facts->approved = approved != 0;
    facts->gamut_match = gamut_match;
    facts->minimum_gamut = minimum_gamut;
    facts->tolerance = static_cast<double>(tolerance);
    facts->max_difference = static_cast<double>(max_difference);
    report_monitor_state_line(this, &facts->monitor_state_line);
}

Proof_status* proof_status()
{
    return dynamic_cast<Proof_status*>(host_status());
}

// ---- Evaluation.

std::int32_t proof_evaluate_document(Proof_status* status, Doc doc)
{
    if (is_unread(status, doc)) {
        throw std::bad_alloc();
    }
    Proof_record* record = proof_find_record(status, doc);
    if (record == nullptr) {
        if (proof_read_metadata(status, doc)) {
            record = proof_find_record(status, doc);
        }
        if (record == nullptr) {
            reset_values(status);
            return proof_state_none;
        }
    }
    status->current_document = doc;
    status->validity_days = record->validity_days;
    status->minimum_gamut = record->minimum_gamut;
    status->approved = record->approved;
    status->gamut_match = record->gamut_match;
    status->max_difference = record->max_difference;
    status->difference_unmeasured = record->difference_unmeasured;
    status->tolerance = record->tolerance;
    status->profile = &record->profile;
    if (status->monitor_state == monitor_state_outdated || status->monitor_state == monitor_state_usable) {
        proof_update_profile_age(status);
    }
    return proof_get_state(status, doc);
}

bool proof_read_metadata(Proof_status* status, Doc doc)
{
    auto made = std::make_unique<Proof_record>();
    made->document = doc;
    Proof_record* record = insert_front(status->records, std::move(made));
    bool read = false;
    try {
        // A read that storage ran out under (raised, or swallowed on the way and so read as a missing
        // value or a damaged object) says nothing of the document: not that it is no proof, nor what
        // it holds. Its record goes, and the document is not read again while it is open, since the
        // PDF library may have lost objects of it on the way. The measurement settles its own
        // refusals as values not measured.
        const Storage_watch storage;
        read = read_into(status, doc, record);
        storage.raise_if_refused();
    } catch (...) {
        status->profile = nullptr;
        remove_from<Proof_record>(status->records, [record](const Proof_record& r) { return &r == record; });
        mark_unread(status, doc);
        throw;
    }
    if (!read) {
        // What the failed read took in goes with it.
        record->profile.clear();
        status->profile = nullptr;
        return false;
    }
    return true;
}

std::int32_t proof_get_state(const Proof_status* status, Doc doc)
{
    const Proof_record* record = proof_find_record(status, doc);
    if (record == nullptr || record->valid == 0) {
        return proof_state_none;
    }
    const bool approved = record->approved != 0;
    const bool display_trusted = status->color_management == 1 && status->monitor_state == monitor_state_usable &&
                                 record->gamut_match >= record->minimum_gamut;
    const bool difference_ok = !record->difference_unmeasured && record->max_difference <= record->tolerance;
    return (approved || display_trusted) && (approved || difference_ok) ? proof_state_ok : proof_state_attention;
}

Proof_record* proof_find_record(const Proof_status* status, Doc doc)
{
    return find_in<Proof_record>(status->records, [doc](const Proof_record& r) { return r.document == doc; });
}

std::int16_t proof_is_valid(const Proof_status* status, Doc doc)
{
    const Proof_record* record = proof_find_record(status, doc);
    return record != nullptr ? record->valid : std::int16_t{0};
}

bool proof_has_server_url(const Proof_status* status, Doc doc)
{
    if (proof_is_valid(status, doc) == 0) {
        return false;
    }
    char key[proof_info_key_size] = {};
    if (res_load_text8_into(ids_key_server_url, key, proof_info_key_size) <= 0) {
        return false;
    }
    String_desc url(dsc_type_w);
    return proof_info_display_text(doc, key, &url) && !dsc_is_empty_w(&url);
}

void proof_refresh_approved(Proof_status* status, Doc doc)
{
    status->approved = annot_page_kind_in_view(doc) == stamp_approved ? 1 : 0;
    proof_store_measurement(status, doc);
}

void proof_store_measurement(const Proof_status* status, Doc doc)
{
    if (Proof_record* record = proof_find_record(status, doc)) {
        record->gamut_match = status->gamut_match;
        record->max_difference = status->max_difference;
        record->difference_unmeasured = status->difference_unmeasured;
        record->approved = status->approved;
    }
}

void proof_drop_record(Proof_status* status, Doc doc)
{
    remove_from<Proof_record>(status->records, [doc](const Proof_record& r) { return r.document == doc; });
    status->profile = nullptr;
}

std::int32_t proof_color_management_on(Proof_status* status)
{
    std::string setting;
    host_guarded([&] {
        const char* text = host_call<Table_id::AcroView, acroview_preference>(pref_color_management);
        setting = text != nullptr ? text : "";
    });
    status->color_management = res_compare_nocase(setting.c_str(), "Color Management Off") == 0 ? 0 : 1;
    return status->color_management;
}

bool proof_gamut_ok(const Proof_status* status)
{
    return status->approved != 0 || status->gamut_match >= status->minimum_gamut;
}

bool proof_difference_ok(const Proof_status* status)
{
    return status->approved != 0 || (!status->difference_unmeasured && status->max_difference <= status->tolerance);
}

// ---- Approval keywords.

void proof_read_approvals(Proof_status* status, Doc doc)
{
    std::array<char, value_buffer_size> buffer{};
    std::string name;
    // A name not read for want of storage is no answer that the proof names none.
    bool named = false;
    try {
        const Storage_watch storage;
        named = proof_info_text8_by_id(doc, ids_key_server_approvals, buffer.data(), buffer.size(), true) &&
                proof_parse_release_but_name(buffer.data(), &name);
        storage.raise_if_refused();
    } catch (const std::bad_alloc&) {
        mark_unread(status, doc);
        throw;
    }
    if (named) {
        insert_keyword(status, keyword_release_but, "ONRELEASE_BUT", std::move(name), doc);
    }
}

void proof_drop_approvals(Proof_status* status, Doc doc)
{
    remove_from<Approval_keyword>(status->keywords, [doc](const Approval_keyword& k) {
        return k.document == doc && k.keyword == "ONRELEASE_BUT";
    });
}

bool proof_has_keyword_state(const Proof_status* status, std::int32_t state)
{
    return keyword_with_state(status, state) != nullptr;
}

void proof_keyword_name(const Proof_status* status, std::int32_t state, String_desc* out)
{
    const std::string name = proof_keyword_name_for_kind(status, static_cast<Stamp_kind>(state));
    dsc_decode_ansi_cstr_w(out, name.c_str());
}

std::string proof_keyword_name_for_kind(const Proof_status* status, Stamp_kind kind)
{
    const Approval_keyword* entry = keyword_with_state(status, kind);
    return entry != nullptr ? entry->name : std::string();
}

std::string proof_keyword_name_in_view(const Proof_status* status, Doc doc)
{
    return proof_keyword_name_for_kind(status, annot_page_kind_in_view(doc));
}

// ---- Deleting stamps.

void annot_delete_stamps(Proof_status* status)
{
    Doc doc = status->current_document;
    Page_view page_view = nullptr;
    Page page = nullptr;
    host_guarded([&] {
        Doc_view view = doc != nullptr ? host_call<Table_id::AcroView, acroview_view_of_doc>(doc)
                                       : host_call<Table_id::AcroView, acroview_active_view>();
        if (view == nullptr) {
            return;
        }
        if (doc == nullptr) {
            doc = host_call<Table_id::AcroView, acroview_doc_of_view>(view);
        }
        page_view = host_call<Table_id::AcroView, acroview_page_view>(view);
        page = host_call<Table_id::AcroView, acroview_page_of_page_view>(page_view);
    });
    if (page == nullptr) {
        return;
    }

    Annot current{};
    bool selected = false;
    host_guarded([&] {
        selected = host_call<Table_id::AcroView, 337>(page_view, &current) != 0 &&
                   host_call<Table_id::PDModel, pdmodel_annot_is_valid>(current) != 0;
    });
    if (selected && is_plugin_stamp(current)) {
        host_guarded([&] {
            const std::int32_t index = host_call<Table_id::PDModel, pdmodel_annot_index>(page, current);
            if (index >= 0) {
                host_call<Table_id::PDModel, pdmodel_remove_annot>(page, index);
            }
        });
        proof_refresh_approved(status, doc);
        return;
    }

    // From the last annotation to the first, so that a removal never moves one still to be looked at.
    std::int32_t count = 0;
    host_guarded([&] { count = host_call<Table_id::PDModel, pdmodel_annot_count>(page); });
    for (std::int32_t index = count - 1; index >= 0; --index) {
        Annot annot{};
        if (!host_guarded([&] { annot = host_call<Table_id::PDModel, pdmodel_annot_at>(page, index); }) ||
            !is_plugin_stamp(annot)) {
            continue;
        }
        host_guarded([&] { host_call<Table_id::PDModel, pdmodel_remove_annot>(page, index); });
        proof_refresh_approved(status, doc);
    }
}
