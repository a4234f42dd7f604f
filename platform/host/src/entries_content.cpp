// Page content editing (PDFEditWrite, PDFEditRead, PagePDEContent): images made from encoded bytes
// and placed on a page, written back as Image XObjects drawn by a content stream appended to the
// page.
//
// Of the page's own content, the images it draws are modelled, each with the matrix it is drawn
// with, so that a plug-in can see what the page already shows; everything else stays as it is. What
// the plug-in adds comes after them, and writing the content back appends each added element once to
// the page's real content.
#include <qpdf/Buffer.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "stream_decoding.h"
#include "viewer_internal.h"
#include "win/memory.h"

namespace host_abi {

struct Pde_element_object {
    enum class Kind { color_space, image } kind = Kind::color_space;
    std::string color_space;        // colour space: its name
    Image_attributes attributes{};  // image
    Fixed matrix[6]{};
    Pde_element image_space = nullptr;
    // The encoded bytes, copied once from the plug-in's; the stream written for the image shares them.
    std::shared_ptr<Buffer> data;
    std::string filter;
    int references = 1;
};

struct Pde_content_object {
    Page_object* page = nullptr;
    int acquired = 0;
    std::vector<Pde_element> existing;  // the images the page's content draws, in drawing order
    std::vector<Pde_element> added;
    std::size_t written = 0;  // added[0, written) are on the page already
};

}  // namespace host_abi

namespace host {

namespace {

// How much of a page's own content is modelled: images beyond the first of these are not seen, and
// a save stack deeper than this stops the reading (the images found so far stay).
constexpr std::size_t max_existing_images = 4096;
constexpr std::size_t max_state_depth = 256;

// Decoded image sizes the viewer accepts: what one page image may reasonably be.
constexpr std::int32_t max_image_side = 65536;
constexpr std::uint32_t max_image_bytes = 256U * 1024U * 1024U;

// The objects handed out by these entries belong to the viewer whose tables are served; a new
// viewer starts with none.
struct Content_store {
    const Viewer_state* owner = nullptr;
    std::vector<std::unique_ptr<Pde_element_object>> elements;
    std::map<Page_object*, std::unique_ptr<Pde_content_object>> contents;
    int next_name = 1;
};

Content_store& store()
{
    static Content_store content;
    if (content.owner != &state()) {
        content = Content_store{};
        content.owner = &state();
    }
    return content;
}

Pde_element_object& checked_element(Pde_element element)
{
    return find_owned(store().elements, element);
}

void release_element(Pde_element element)
{
    auto& object = checked_element(element);
    if (--object.references > 0) return;
    Pde_element space = object.image_space;
    auto& list = store().elements;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& owned) { return owned.get() == element; }),
               list.end());
    if (space != nullptr) release_element(space);
}

Pde_element new_element(Pde_element_object object)
{
    auto& list = store().elements;
    list.push_back(std::make_unique<Pde_element_object>(std::move(object)));
    return list.back().get();
}

// ---- PDFEditWrite and PDFEditRead.
Pde_element edit_color_space(Atom name)
{
    const std::string& text = atom_text(name);
    if (text != "DeviceCMYK" && text != "DeviceRGB" && text != "DeviceGray") raise(error_bad_parameter);
    Pde_element_object space;
    space.color_space = text;
    return new_element(std::move(space));
}

Pde_element edit_image(const void* attributes, std::uint32_t attributes_size, const Fixed* matrix, std::uint32_t flags,
                       Pde_element color_space, const void*, const void* filters, std::uint32_t,
                       const std::uint8_t* data, std::uint32_t size)
{
    if (attributes == nullptr || attributes_size != image_attributes_size || matrix == nullptr || filters == nullptr ||
        data == nullptr || size == 0 || size > max_image_bytes || (flags & 1U) == 0) {
        raise(error_bad_parameter);
    }
    Image_attributes attrs{};
    std::memcpy(&attrs, attributes, sizeof attrs);
    if (attrs.width <= 0 || attrs.height <= 0 || attrs.width > max_image_side || attrs.height > max_image_side ||
        attrs.bits_per_component != 8) {
        raise(error_bad_parameter);
    }
    auto& space = checked_element(color_space);
    if (space.kind != Pde_element_object::Kind::color_space) raise(error_bad_parameter);
    const auto& list = *static_cast<const Filter_array*>(filters);
    // Only images that arrive encoded are made here, and the one encoding a placed tile has.
    if (list.count != 1 || atom_text(list.specs[0].name) != "DCTDecode") raise(error_bad_parameter);
    Pde_element_object image;
    image.kind = Pde_element_object::Kind::image;
    image.attributes = attrs;
    std::copy(matrix, matrix + 6, image.matrix);
    image.image_space = color_space;
    ++space.references;
    // The one copy of the plug-in's bytes: the document's stream takes this block as it is.
    image.data = std::make_shared<Buffer>(size);
    win::advise_large_pages(image.data->getBuffer(), size);
    std::memcpy(image.data->getBuffer(), data, size);
    image.filter = "DCTDecode";
    return new_element(std::move(image));
}

// A PDF transformation matrix [a b c d e f] (ISO 32000-1 clause 8.3.3).
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// `first` applied, then `then`: the CTM after "first cm" when `then` is the CTM before it.
Matrix concat(const Matrix& first, const Matrix& then)
{
    return Matrix{first.a * then.a + first.b * then.c,          first.a * then.b + first.b * then.d,
                  first.c * then.a + first.d * then.c,          first.c * then.b + first.d * then.d,
                  first.e * then.a + first.f * then.c + then.e, first.e * then.b + first.f * then.d + then.f};
}

Fixed to_fixed_clamped(double value)
{
    const double scaled = std::round(value * 65536.0);
    if (!(scaled > -2147483648.0)) return std::numeric_limits<Fixed>::min();
    if (!(scaled < 2147483647.0)) return std::numeric_limits<Fixed>::max();
    return static_cast<Fixed>(scaled);
}

// Finds the images a page's content streams draw ("Do" of an Image XObject of the page's resources)
// and the current transformation matrix each is drawn with, following q, Q and cm (ISO 32000-1
// clauses 8.4.2 and 8.8). Form XObjects are not entered.
class Image_finder final : public QPDFObjectHandle::ParserCallbacks {
public:
    explicit Image_finder(QPDFObjectHandle xobjects) : xobjects_(std::move(xobjects)) {}
    std::vector<Matrix> images;

    void handleObject(QPDFObjectHandle object) override
    {
        if (!object.isOperator()) {
            if (operands_.size() < 6) operands_.push_back(object);
            return;
        }
        const std::string op = object.getOperatorValue();
        if (op == "q") {
            if (saved_.size() >= max_state_depth) throw std::length_error("graphics state nesting too deep");
            saved_.push_back(ctm_);
        } else if (op == "Q") {
            if (!saved_.empty()) {
                ctm_ = saved_.back();
                saved_.pop_back();
            }
        } else if (op == "cm" && operands_.size() == 6) {
            double v[6];
            bool numbers = true;
            for (std::size_t i = 0; i < 6; ++i) numbers = numbers && operands_[i].getValueAsNumber(v[i]);
            if (numbers) ctm_ = concat(Matrix{v[0], v[1], v[2], v[3], v[4], v[5]}, ctm_);
        } else if (op == "Do" && operands_.size() == 1 && operands_[0].isName() && xobjects_.isDictionary()) {
            auto xobject = xobjects_.getKey(operands_[0].getName());
            if (xobject.isStream() && xobject.getDict().getKey("/Subtype").isNameAndEquals("/Image") &&
                images.size() < max_existing_images) {
                images.push_back(ctm_);
            }
        }
        operands_.clear();
    }
    void handleEOF() override {}

private:
    QPDFObjectHandle xobjects_;
    std::vector<QPDFObjectHandle> operands_;
    std::vector<Matrix> saved_;
    Matrix ctm_;
};

// The images the page already draws, as elements of the content.
void model_existing_images(Pde_content_object& content)
{
    QPDFPageObjectHelper helper(page_dict(*content.page));
    QPDFObjectHandle resources = helper.getAttribute("/Resources", false);
    Image_finder finder(resources.isDictionary() ? resources.getKey("/XObject") : QPDFObjectHandle::newNull());
    QPDF* pdf = content.page->doc->pdf.get();
    const std::size_t warnings_before = pdf->numWarnings();
    try {
        helper.parseContents(&finder);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        // A damaged or too deeply nested content stream, or one that decodes past the viewer's bound:
        // the images found before it stay. Storage that ran out is no damage, and the content is not
        // modelled without them. Content past the bound is no damage either.
        raise_if_pdf_storage_failure(e);
        const std::vector<QPDFExc> added = take_warnings_since(*pdf, warnings_before);
        raise_if_pdf_storage_failure(added);
        if (!tells_of_decoding_bound(added)) {
            for (const QPDFExc& warning : added) pdf->warn(warning);
        }
    }
    for (const Matrix& m : finder.images) {
        Pde_element_object image;
        image.kind = Pde_element_object::Kind::image;
        const double values[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
        for (std::size_t i = 0; i < 6; ++i) image.matrix[i] = to_fixed_clamped(values[i]);
        content.existing.push_back(new_element(std::move(image)));
    }
}

// ---- PagePDEContent.
Pde_content_object& checked_content(Pde_content content)
{
    for (auto& [page, owned] : store().contents) {
        if (owned.get() == content && content != nullptr) return *owned;
    }
    raise(error_bad_object);
}

Pde_content content_acquire(Page page, Extension)
{
    auto& object = checked_page(page);
    auto& slot = store().contents[&object];
    if (!slot) {
        slot = std::make_unique<Pde_content_object>();
        slot->page = &object;
        model_existing_images(*slot);
    }
    ++slot->acquired;
    return slot.get();
}

void content_release(Page page, Extension)
{
    auto& object = checked_page(page);
    auto& contents = store().contents;
    auto found = contents.find(&object);
    if (found == contents.end()) raise(error_bad_object);
    if (--found->second->acquired > 0) return;
    auto added = std::move(found->second->added);
    auto existing = std::move(found->second->existing);
    contents.erase(found);
    for (Pde_element element : existing) release_element(element);
    for (Pde_element element : added) release_element(element);
}

// ---- Reading a content: its page's own images first, then what was added.
std::int32_t content_element_count(Pde_content content)
{
    const auto& object = checked_content(content);
    return static_cast<std::int32_t>(object.existing.size() + object.added.size());
}

Pde_element content_element(Pde_content content, std::int32_t index)
{
    const auto& object = checked_content(content);
    if (index < 0) raise(error_out_of_range);
    const auto at = static_cast<std::size_t>(index);
    if (at < object.existing.size()) return object.existing[at];
    if (at - object.existing.size() < object.added.size()) return object.added[at - object.existing.size()];
    raise(error_out_of_range);
}

std::int32_t element_type(Pde_element element)
{
    return checked_element(element).kind == Pde_element_object::Kind::image ? pde_image : pde_other;
}

void element_matrix(Pde_element element, Fixed* matrix)
{
    const auto& object = checked_element(element);
    if (matrix == nullptr) raise(error_bad_parameter);
    std::copy(object.matrix, object.matrix + 6, matrix);
}

void edit_add_element(Pde_content content, std::int32_t after, Pde_element element)
{
    auto& object = checked_content(content);
    auto& image = checked_element(element);
    if (image.kind != Pde_element_object::Kind::image) raise(error_bad_parameter);
    // The content holds only what was added, so every index at or past its end appends.
    auto at = after < 0 ? std::size_t{0} : std::min(static_cast<std::size_t>(after) + 1, object.added.size());
    if (at < object.written) raise(error_out_of_range);  // what was written back stays where it is
    object.added.insert(object.added.begin() + static_cast<std::ptrdiff_t>(at), element);
    ++image.references;
}

std::string number_text(Fixed value)
{
    return fixed_number(value).unparse();
}

// Appends the image to the page as an Image XObject and draws it with its matrix.
void write_image(Page_object& page, const Pde_element_object& image)
{
    QPDF& pdf = *page.doc->pdf;
    const auto& space = checked_element(image.image_space);
    const auto& attrs = image.attributes;
    auto dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(attrs.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(attrs.height));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(attrs.bits_per_component));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/" + space.color_space));
    if ((attrs.flags & image_has_decode) != 0) {
        const int components = space.color_space == "DeviceCMYK" ? 4 : space.color_space == "DeviceRGB" ? 3 : 1;
        auto decode = QPDFObjectHandle::newArray();
        for (int i = 0; i < 2 * components; ++i) decode.appendItem(fixed_number(attrs.decode[i]));
        dict.replaceKey("/Decode", decode);
    }
    auto stream = QPDFObjectHandle::newStream(&pdf);
    // The bytes stay as encoded, in the element's block (not copied); the stream declares the filter
    // that decodes them.
    stream.replaceStreamData(image.data, QPDFObjectHandle::newName("/" + image.filter), QPDFObjectHandle::newNull());
    for (const auto& key : dict.getKeys()) stream.getDict().replaceKey(key, dict.getKey(key));

    QPDFPageObjectHelper helper(page_dict(page));
    auto resources = helper.getAttribute("/Resources", true);
    if (!resources.isDictionary()) {
        resources = QPDFObjectHandle::newDictionary();
        page_dict(page).replaceKey("/Resources", resources);
    }
    auto xobjects = resources.getKey("/XObject");
    if (!xobjects.isDictionary()) {
        xobjects = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
    }
    auto& s = store();
    std::string name;
    do {
        name = "/LumoraTile" + std::to_string(s.next_name++);
    } while (xobjects.hasKey(name));
    xobjects.replaceKey(name, stream);

    std::ostringstream ops;
    ops << "q ";
    for (Fixed value : image.matrix) ops << number_text(value) << ' ';
    ops << "cm " << name << " Do Q\n";
    helper.addPageContents(QPDFObjectHandle::newStream(&pdf, ops.str()), false);
}

void content_write_back(Page page, Extension)
{
    auto& object = checked_page(page);
    auto& contents = store().contents;
    auto found = contents.find(&object);
    if (found == contents.end()) raise(error_bad_object);
    auto& content = *found->second;
    for (; content.written < content.added.size(); ++content.written) {
        write_image(object, checked_element(content.added[content.written]));
    }
    object.doc->dirty = true;
}

}  // namespace

void serve_content_entries()
{
    serve<Table_id::PDFEditRead, 1>(element_type);
    serve<Table_id::PDFEditRead, 2>(content_element_count);
    serve<Table_id::PDFEditRead, 3>(content_element);
    serve<Table_id::PDFEditRead, 4>(element_matrix);
    serve<Table_id::PDFEditRead, 52>(release_element);
    serve<Table_id::PDFEditWrite, 4>(edit_add_element);
    serve<Table_id::PDFEditWrite, 22>(edit_image);
    serve<Table_id::PDFEditWrite, 37>(edit_color_space);
    serve<Table_id::PagePDEContent, 1>(content_acquire);
    serve<Table_id::PagePDEContent, 2>(content_release);
    serve<Table_id::PagePDEContent, 3>(content_write_back);
}

}  // namespace host
