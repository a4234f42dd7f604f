// Parsing: Expat over the whole input in one call, with handlers that build the element tree in the
// blocks of a node store (xml_node_store.h).
//
// Character data is kept as UTF-8 bytes per open element and decoded once, when the element ends:
// an element's text is then decoded in one piece whatever number of runs Expat delivered it in (a
// character split between two runs decodes whole), and mixed content costs no repeated copying.
// Likewise the children met inside an open element are collected and handed to it when it ends, in
// one array of exactly their number: a parent of a hundred thousand children never regrows its array.
//
// Names and attribute values are measured when Expat hands over their start tag, and character data
// as each run arrives, so a value past its limit stops the parse before the model decodes or stores it.
//
// Expat takes its storage through operator new, as the model does: the process's new-handler sees
// its refusals too (it may make room, and the request is tried again), and a parse that ran out of
// storage, Expat's or the model's, raises std::bad_alloc instead of reading as malformed input.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// The entity-amplification controls are declared only with the DTD support Debian's Expat is built with.
#define XML_DTD
#include <expat.h>

#include "rtl/system/xml/xml_element.h"
#include "rtl/system/xml/xml_internal.h"
#include "rtl/system/xml/xml_node_store.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/text_encoding.h"

namespace {

// Bytes of input shown on each side of the error position.
constexpr XML_Index error_context_bytes = 15;

// A line or column number of Expat's, saturated to 32 bits.
std::uint32_t position_number(XML_Size value) noexcept
{
    return static_cast<std::uint32_t>(std::min<XML_Size>(value, std::numeric_limits<std::uint32_t>::max()));
}

// The reason a parse stopped at a size limit: "attribute value longer than 4194304 bytes".
std::string xml_limit_reason(std::string_view what, std::size_t limit)
{
    return std::string(what) + " longer than " + std::to_string(limit) + " bytes";
}

// Expat's storage: blocks from operator new (nothrow: no exception may unwind through Expat's C
// frames), each behind a head that keeps its size for realloc.
struct alignas(std::max_align_t) Expat_block_head {
    std::size_t size;
};

void* XMLCALL expat_malloc(std::size_t size) noexcept
{
    if (size > std::numeric_limits<std::size_t>::max() - sizeof(Expat_block_head)) {
        return nullptr;
    }
    auto* head = static_cast<Expat_block_head*>(::operator new(sizeof(Expat_block_head) + size, std::nothrow));
    if (head == nullptr) {
        return nullptr;
    }
    head->size = size;
    return head + 1;
}

void XMLCALL expat_free(void* block) noexcept
{
    if (block != nullptr) {
        ::operator delete(static_cast<Expat_block_head*>(block) - 1);
    }
}

// A block of the new size with the old one's bytes; the old block stays as it was when none can be had.
void* XMLCALL expat_realloc(void* block, std::size_t size) noexcept
{
    if (block == nullptr) {
        return expat_malloc(size);
    }
    void* moved = expat_malloc(size);
    if (moved == nullptr) {
        return nullptr;
    }
    std::memcpy(moved, block, std::min(size, (static_cast<Expat_block_head*>(block) - 1)->size));
    expat_free(block);
    return moved;
}

constexpr XML_Memory_Handling_Suite expat_storage{expat_malloc, expat_realloc, expat_free};

struct Parser_deleter {
    void operator()(XML_Parser parser) const noexcept { XML_ParserFree(parser); }
};
using Parser_ptr = std::unique_ptr<std::remove_pointer_t<XML_Parser>, Parser_deleter>;

// One open element, the character data met inside it so far, and its children not yet handed to it.
struct Open_element {
    Xml_element* element = nullptr;
    std::string bytes;
    std::vector<Xml_element*> children;
};

class Xml_parse_context {
public:
    Xml_parse_context(Xml_document* document, Xml_element* parent, std::span<const char> input,
                      const Xml_parse_limits& limits) noexcept
        : document_(document), parent_(parent), input_(input), limits_(limits)
    {
    }

    void set_progress(Xml_parse_progress_fn progress, void* user_data) noexcept
    {
        progress_ = progress;
        user_data_ = user_data;
    }

    int parse(String_desc* error);

private:
    static void XMLCALL on_start_element(void* data, const XML_Char* name, const XML_Char** attributes);
    static void XMLCALL on_end_element(void* data, const XML_Char* name);
    static void XMLCALL on_char_data(void* data, const XML_Char* text, int length);

    // A handler's work, with anything it raises kept for after Expat has been left: an exception
    // must not unwind through Expat's C frames. Once the parse is being stopped, Expat may still
    // call a handler (the end of an empty element whose start stopped it); that call does nothing.
    template <class Work>
    static void guarded(void* data, Work work) noexcept
    {
        auto* context = static_cast<Xml_parse_context*>(data);
        if (!context->refusal_.empty() || context->failure_) {
            return;
        }
        try {
            work(*context);
        } catch (...) {
            context->failure_ = std::current_exception();
            XML_StopParser(context->parser_, XML_FALSE);
        }
    }

    void refuse(std::string reason);
    [[nodiscard]] bool within_limits(const XML_Char* name, const XML_Char** attributes);
    void start_element(const XML_Char* name, const XML_Char** attributes);
    void end_element();
    void char_data(const XML_Char* text, int length);
    void settle_text(Open_element& open);
    void settle_open_elements();
    void abandon_collected() noexcept;
    void error_text(String_desc* error) const;

    Xml_document* document_;
    Xml_element* parent_;
    std::span<const char> input_;
    Xml_parse_limits limits_;
    XML_Parser parser_ = nullptr;
    Xml_node_store* store_ = nullptr;
    std::vector<Open_element> open_;  // entries past depth_ are kept for their byte buffers
    std::size_t depth_ = 0;
    std::int32_t count_ = 0;
    Xml_parse_progress_fn progress_ = nullptr;
    void* user_data_ = nullptr;
    std::int64_t threshold_ = xml_parse_progress_step;
    std::string refusal_;  // why the model stopped the parse at one of its limits; empty otherwise
    std::exception_ptr failure_;
};

// Parsing replaces a document's content, even when the input is refused: nothing of the former
// tree stays, its root text included.
void reset_document(Xml_document* document) noexcept
{
    if (document != nullptr) {
        document->root.clear();
        dsc_clear_w(&document->root.text);
        document->element_count = 0;
    }
}

// An input Expat cannot be given: its length would not fit Expat's int.
int refuse_input(Xml_document* document, String_desc* error)
{
    reset_document(document);
    if (error != nullptr) {
        fao_format_w(error, u"Error detected by XML parser: the input is larger than !UL bytes!/",
                     static_cast<std::uint32_t>(xml_max_input_bytes));
    }
    return 0;
}

// Hands the children collected for an open element to it, in one array of exactly their number.
// Out of memory leaves them collected (and the element's children as they were).
void link_children(Open_element& open)
{
    std::vector<Xml_element*>& collected = open.children;
    if (collected.empty()) {
        return;
    }
    Ptr_array_of<Xml_element>& children = open.element->children;
    const std::int32_t before = children.size();
    children.set_size(before + static_cast<std::int32_t>(collected.size()));
    std::copy(collected.begin(), collected.end(), children.begin() + before);
    collected.clear();
}

bool is_xml_blank(char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Stops the parse at a limit of the model; the error text gives the reason.
void Xml_parse_context::refuse(std::string reason)
{
    refusal_ = std::move(reason);
    XML_StopParser(parser_, XML_FALSE);
}

// Expat hands over a start tag whole, so its names and values are measured before anything of the
// element is built.
bool Xml_parse_context::within_limits(const XML_Char* name, const XML_Char** attributes)
{
    if (depth_ >= static_cast<std::size_t>(xml_max_depth)) {
        refuse("elements nested too deeply");
        return false;
    }
    if (std::strlen(name) > limits_.name_bytes) {
        refuse(xml_limit_reason("name", limits_.name_bytes));
        return false;
    }
    for (const XML_Char** pair = attributes; pair[0] != nullptr; pair += 2) {
        if (std::strlen(pair[0]) > limits_.name_bytes) {
            refuse(xml_limit_reason("name", limits_.name_bytes));
            return false;
        }
        if (std::strlen(pair[1]) > limits_.attribute_bytes) {
            refuse(xml_limit_reason("attribute value", limits_.attribute_bytes));
            return false;
        }
    }
    return true;
}

void Xml_parse_context::start_element(const XML_Char* name, const XML_Char** attributes)
{
    if (!within_limits(name, attributes)) {
        return;
    }
    Xml_element* element = nullptr;
    if (depth_ > 0) {
        // The slot first: once the element exists, keeping it cannot fail.
        std::vector<Xml_element*>& siblings = open_[depth_ - 1].children;
        siblings.push_back(nullptr);
        element = store_->new_element();
        siblings.back() = element;
        ++count_;
    } else if (document_ != nullptr) {
        element = &document_->root;
    } else {
        element = parent_->add_child(nullptr, nullptr);
        if (element == nullptr) {
            throw std::bad_alloc();
        }
        store_ = &Xml_node_store::attach(element);
        ++count_;
    }
    store_->set_name(&element->name, name);
    element->line = position_number(XML_GetCurrentLineNumber(parser_));

    std::int32_t pairs = 0;
    while (attributes[2 * pairs] != nullptr) {
        ++pairs;
    }
    if (pairs > 0) {
        element->attribute_names.set_size(pairs);
        element->attribute_values.set_size(pairs);
        for (std::int32_t i = 0; i < pairs; ++i) {
            store_->set_name(&element->attribute_names[i], attributes[2 * i]);
            store_->set_text(&element->attribute_values[i], attributes[2 * i + 1]);
        }
    }

    if (open_.size() <= depth_) {
        open_.emplace_back();
    }
    open_[depth_].element = element;
    open_[depth_].bytes.clear();
    ++depth_;
}

void Xml_parse_context::settle_text(Open_element& open)
{
    if (!open.bytes.empty()) {
        store_->set_text(&open.element->text, open.bytes);
    }
}

void Xml_parse_context::end_element()
{
    if (depth_ == 0) {
        return;
    }
    settle_text(open_[depth_ - 1]);
    link_children(open_[depth_ - 1]);
    --depth_;
    if (progress_ != nullptr) {
        const std::int64_t offset = XML_GetCurrentByteIndex(parser_);
        if (offset > threshold_) {
            progress_(user_data_, offset, static_cast<std::int64_t>(input_.size()));
            threshold_ += xml_parse_progress_step;
        }
    }
}

// After a parse that stopped: the elements still open get the text and the children met so far.
void Xml_parse_context::settle_open_elements()
{
    for (std::size_t i = 0; i < depth_; ++i) {
        settle_text(open_[i]);
        link_children(open_[i]);
    }
}

// After running out of memory: the elements collected but not handed to a parent are taken apart,
// so that nothing is left that no tree holds.
void Xml_parse_context::abandon_collected() noexcept
{
    for (Open_element& open : open_) {
        for (Xml_element* child : open.children) {
            Xml_node_store::dispose(child);
        }
        open.children.clear();
    }
}

void Xml_parse_context::char_data(const XML_Char* text, int length)
{
    if (depth_ == 0 || length <= 0) {
        return;
    }
    std::string& bytes = open_[depth_ - 1].bytes;
    const std::span<const char> run(text, static_cast<std::size_t>(length));
    // Line breaks and indentation between tags: white space met while the element has no text yet.
    if (bytes.empty() && std::all_of(run.begin(), run.end(), is_xml_blank)) {
        return;
    }
    if (run.size() > limits_.text_bytes - bytes.size()) {
        refuse(xml_limit_reason("element text", limits_.text_bytes));
        return;
    }
    bytes.append(run.data(), run.size());
}

void XMLCALL Xml_parse_context::on_start_element(void* data, const XML_Char* name, const XML_Char** attributes)
{
    guarded(data, [name, attributes](Xml_parse_context& c) { c.start_element(name, attributes); });
}

void XMLCALL Xml_parse_context::on_end_element(void* data, const XML_Char* /*name*/)
{
    guarded(data, [](Xml_parse_context& c) { c.end_element(); });
}

void XMLCALL Xml_parse_context::on_char_data(void* data, const XML_Char* text, int length)
{
    guarded(data, [text, length](Xml_parse_context& c) { c.char_data(text, length); });
}

// "Error detected by XML parser: error number N: message", then the line, the column and up to
// error_context_bytes of input on each side of the error, control characters shown as \r \n \t.
void Xml_parse_context::error_text(String_desc* error) const
{
    const XML_Error code = XML_GetErrorCode(parser_);
    const char* message = refusal_.empty() ? XML_ErrorString(code) : refusal_.c_str();
    const XML_Index size = static_cast<XML_Index>(input_.size());
    XML_Index index = XML_GetCurrentByteIndex(parser_);
    index = index < 0 ? 0 : (index > size ? size : index);
    const XML_Index from = index > error_context_bytes ? index - error_context_bytes : 0;
    const XML_Index to = size - index > error_context_bytes ? index + error_context_bytes : size;

    std::string near;
    for (XML_Index i = from; i < to; ++i) {
        const char c = input_[static_cast<std::size_t>(i)];
        if (c == '\r') {
            near += "\\r";
        } else if (c == '\n') {
            near += "\\n";
        } else if (c == '\t') {
            near += "\\t";
        } else {
            near += c;
        }
    }
    String_desc near_text(dsc_type_n);
    dsc_view_buf_n(&near_text, near.data(), near.size());
    String_desc message_text(dsc_type_n);
    dsc_view_cstr_n(&message_text, message != nullptr ? message : "");
    fao_format_w(error, u"Error detected by XML parser: error number !UL: !AS!/line !UL, column !UL, near ...!AS...!/",
                 static_cast<std::uint32_t>(code), &message_text, position_number(XML_GetCurrentLineNumber(parser_)),
                 position_number(XML_GetCurrentColumnNumber(parser_)), &near_text);
}

int Xml_parse_context::parse(String_desc* error)
{
    if (error != nullptr) {
        dsc_clear_w(error);
    }
    if (input_.size() > xml_max_input_bytes) {
        return refuse_input(document_, error);
    }
    reset_document(document_);

    // Expat needs nothing but storage to make a parser.
    const Parser_ptr parser(XML_ParserCreate_MM(nullptr, &expat_storage, nullptr));
    if (parser == nullptr) {
        throw std::bad_alloc();
    }
    parser_ = parser.get();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, on_start_element, on_end_element);
    XML_SetCharacterDataHandler(parser_, on_char_data);
    // Hostile input: no parameter entities or external DTD subsets are read (and, with no external
    // entity handler set, no external entity is ever resolved), and entity expansion stays bounded.
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser_, xml_max_amplification);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser_, xml_amplification_threshold);

    if (document_ != nullptr) {
        store_ = &Xml_node_store::attach(&document_->root);
    }

    // Expat wants a pointer even for no bytes.
    const char* bytes = input_.empty() ? "" : input_.data();
    const XML_Status status = XML_Parse(parser_, bytes, static_cast<int>(input_.size()), XML_TRUE);
    if (failure_) {
        abandon_collected();
        std::rethrow_exception(failure_);
    }
    // Expat ran out of storage: that is no verdict on the input.
    if (status != XML_STATUS_OK && XML_GetErrorCode(parser_) == XML_ERROR_NO_MEMORY) {
        abandon_collected();
        throw std::bad_alloc();
    }
    if (document_ != nullptr) {
        document_->element_count = count_;
    }
    if (status == XML_STATUS_OK) {
        return 1;
    }
    // The tree built so far stays, with the text and the children its open elements had reached.
    try {
        settle_open_elements();
    } catch (...) {
        abandon_collected();
        throw;
    }
    if (error != nullptr) {
        error_text(error);
    }
    return 0;
}

}  // namespace

int xml_parse(Xml_document* document, Xml_element* parent, std::span<const char> bytes, Xml_parse_progress_fn progress,
              void* user_data, String_desc* error, const Xml_parse_limits& limits)
{
    Xml_parse_context context(document, parent, bytes, limits);
    context.set_progress(progress, user_data);
    return context.parse(error);
}

int xml_parse_utf16(Xml_document* document, Xml_element* parent, const String_desc* text16, String_desc* error)
{
    const std::span<const char16_t> units = xml_units(text16);
    if (units.size() > xml_max_input_bytes / 2) {
        return refuse_input(document, error);
    }
    std::string bytes(units.size() * 2, '\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        bytes[2 * i] = static_cast<char>(units[i] & 0xFFU);
        bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    return xml_parse(document, parent, bytes, nullptr, nullptr, error);
}

int xml_parse_text(Xml_document* document, Xml_element* parent, const String_desc* text16, String_desc* error)
{
    String_desc utf8(dsc_type_n);
    if (xml_encode_utf8(text16, &utf8) != 1) {
        return refuse_input(document, error);
    }
    const std::size_t length = dsc_length_n(&utf8);
    return xml_parse(document, parent, std::span<const char>(utf8.text_n(), length), nullptr, nullptr, error);
}

int Xml_document::parse_utf8(const String_desc* text8, String_desc* error)
{
    return parse_utf8_progress(text8, nullptr, nullptr, error);
}

int Xml_document::parse_utf8_progress(const String_desc* text8, Xml_parse_progress_fn progress, void* user_data,
                                      String_desc* error)
{
    const std::size_t length = text8 == nullptr || text8->pointer == nullptr ? 0 : dsc_length_n(text8);
    const char* bytes = length == 0 ? nullptr : text8->text_n();
    return xml_parse(this, nullptr, std::span<const char>(bytes, length), progress, user_data, error);
}

int Xml_document::parse_utf16(const String_desc* text16, String_desc* error)
{
    return xml_parse_utf16(this, nullptr, text16, error);
}

int Xml_document::parse_text(const String_desc* text16, String_desc* error)
{
    return xml_parse_text(this, nullptr, text16, error);
}

int Xml_element::parse_into_utf16(const String_desc* text16, String_desc* error)
{
    return xml_parse_utf16(nullptr, this, text16, error);
}

int Xml_element::parse_into_utf8(const String_desc* text8, String_desc* error)
{
    const std::size_t length = text8 == nullptr || text8->pointer == nullptr ? 0 : dsc_length_n(text8);
    const char* bytes = length == 0 ? nullptr : text8->text_n();
    return xml_parse(nullptr, this, std::span<const char>(bytes, length), nullptr, nullptr, error);
}

int Xml_element::parse_into_text(const String_desc* text16, String_desc* error)
{
    return xml_parse_text(nullptr, this, text16, error);
}
