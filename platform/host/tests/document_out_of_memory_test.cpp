// Storage that runs out while a proof is opened or saved, at every request the open or the save makes.
// A refusal that the viewer's reserve covers costs nothing: the document opens and saves whole. One
// that it does not cover (the request tried again is refused too, as when storage stays short) fails
// the open ("out of memory"), and a document open when it happened is not written: a document that
// lost objects to it is never shown as opened nor written over its file.
//
// This test program's allocator (tests/support/replaced_allocator.h) refuses the requests a test asks
// for, counted from the start of the action; it asks the new-handler first, as the standard allocator
// does, so that the viewer's watch of refusals sees them.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "host/viewer.h"
#include "tests/fixtures/proof_builder/proof_builder.h"
#include "tests/support/replaced_allocator.h"
#include "tests/support/temp_folder.h"
#include "viewer_internal.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Which requests are refused: the n-th alone, or the n-th and the same request tried again.
enum class Refusal { one, with_its_retry };

std::atomic<bool> refusals_counting{false};
std::atomic<long> requests_counted{0};
std::atomic<long> refused_request{0};
std::atomic<bool> refusing_retry{false};
std::atomic<bool> refusal_happened{false};

}  // namespace

void* test_allocator::allocate(std::size_t size)
{
    for (;;) {
        bool refuse = false;
        if (refusals_counting.load(std::memory_order_relaxed)) {
            const long n = requests_counted.fetch_add(1) + 1;
            const long at = refused_request.load();
            refuse = n == at || (refusing_retry.load() && n == at + 1);
        }
        if (!refuse) {
            if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
        } else {
            refusal_happened.store(true);
        }
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// The PDF library leaks what it was building when an exception left it (its objects hold each other),
// which is not the viewer's to free: the leak check ignores what is allocated while this lives.
class Leaks_of_the_pdf_library {
public:
    Leaks_of_the_pdf_library() { __lsan_disable(); }
    ~Leaks_of_the_pdf_library() { __lsan_enable(); }
    Leaks_of_the_pdf_library(const Leaks_of_the_pdf_library&) = delete;
    Leaks_of_the_pdf_library& operator=(const Leaks_of_the_pdf_library&) = delete;
};
#else
class Leaks_of_the_pdf_library {};
#endif

// While it lives, the n-th request from now on is refused (and its retry, when asked).
class Refusing {
public:
    Refusing(long n, Refusal refusal) noexcept
    {
        refusal_happened.store(false);
        requests_counted.store(0);
        refused_request.store(n);
        refusing_retry.store(refusal == Refusal::with_its_retry);
        refusals_counting.store(true);
    }
    ~Refusing() { refusals_counting.store(false); }
    Refusing(const Refusing&) = delete;
    Refusing& operator=(const Refusing&) = delete;
};

// Text kept in room set aside beforehand, so that a message written while storage is refused needs
// none; what does not fit is dropped.
class Set_aside_text : public std::streambuf {
public:
    Set_aside_text() { clear(); }
    void clear() { setp(room_, room_ + sizeof room_); }
    std::string text() const { return std::string(pbase(), pptr()); }

private:
    char room_[16384];
};

constexpr int proof_pages = 3;

// What a reader finds in a proof: its pages, its information values and the output intent's profile.
struct Proof_contents {
    std::size_t pages = 0;
    std::vector<std::string> values;
    std::string profile;
    bool marked = false;

    bool operator==(const Proof_contents&) const = default;
};

Proof_contents contents_of(QPDF& pdf)
{
    Proof_contents found;
    found.pages = pdf.getAllPages().size();
    QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
    if (info.isDictionary()) {
        for (const std::string& key : info.getKeys()) {
            QPDFObjectHandle value = info.getKey(key);
            found.values.push_back(key + "=" + (value.isString() ? value.getStringValue() : value.unparse()));
        }
    }
    QPDFObjectHandle intents = pdf.getRoot().getKey("/OutputIntents");
    if (intents.isArray() && intents.getArrayNItems() > 0) {
        QPDFObjectHandle profile = intents.getArrayItem(0).getKey("/DestOutputProfile");
        if (profile.isStream()) found.profile = profile.getRawStreamData()->getSize() > 0 ? "present" : "empty";
    }
    found.marked = pdf.getRoot().getKey("/Marked").isBool();
    return found;
}

Proof_contents contents_of_file(const std::string& path)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.c_str());
    return contents_of(pdf);
}

std::vector<std::string> names_in_folder(const Temp_folder& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) names.push_back(entry.path().filename().string());
    return names;
}

class Document_out_of_memory : public ::testing::Test {
protected:
    Temp_folder folder{"lumora_out_of_memory"};
    Set_aside_text out_text;
    Set_aside_text err_text;
    std::ostream out{&out_text};
    std::ostream err{&err_text};
    host::Viewer viewer{host::Viewer_options{}, out, err};
    std::string path = (folder / "proof.pdf").string();
    std::string original;

    void SetUp() override
    {
        proof_fixture::Proof proof = proof_fixture::standard_proof(proof_fixture::linear_rgb_profile(3, 25.0));
        proof.pages = proof_pages;
        proof_fixture::write_proof(proof, path);
        original = folder.read("proof.pdf");
    }
    void clear_messages()
    {
        err_text.clear();
        err.clear();
    }
    host_abi::Doc_object& document() { return *host::state().views.at(0)->doc; }
};

TEST_F(Document_out_of_memory, AnOpenIsWholeOrFailsSayingStorageRanOut)
{
    const Proof_contents expected = contents_of_file(path);
    ASSERT_EQ(expected.pages, static_cast<std::size_t>(proof_pages));
    ASSERT_FALSE(expected.values.empty());
    for (const Refusal refusal : {Refusal::one, Refusal::with_its_retry}) {
        SCOPED_TRACE(refusal == Refusal::one ? "one request refused" : "a request and its retry refused");
        bool failed_any = false;
        for (long n = 1;; ++n) {
            SCOPED_TRACE("request " + std::to_string(n));
            ASSERT_LT(n, 100000) << "the refusals never ended";
            clear_messages();
            bool opened = false;
            bool refused = false;
            {
                // Only an exception leaves the PDF library with what it was building.
                std::optional<Leaks_of_the_pdf_library> leaks;
                if (refusal == Refusal::with_its_retry) leaks.emplace();
                const Refusing refusing(n, refusal);
                opened = viewer.open(path);
                refused = refusal_happened.load();
            }
            if (opened) {
                EXPECT_TRUE(contents_of(*document().pdf) == expected)
                    << "a document opened without what its file holds";
                EXPECT_EQ(document().pages.size(), expected.pages);
                ASSERT_TRUE(viewer.close());
            } else {
                failed_any = true;
                EXPECT_NE(err_text.text().find("out of memory"), std::string::npos) << err_text.text();
                // A read that ran out opens nothing. Storage running out in the notifications after a
                // whole read fails the open all the same; that document holds what its file holds.
                if (!host::state().views.empty()) {
                    EXPECT_TRUE(contents_of(*document().pdf) == expected)
                        << "a document kept without what its file holds";
                    ASSERT_TRUE(viewer.close());
                }
            }
            // The reserve covers a single refusal.
            if (refusal == Refusal::one) {
                EXPECT_TRUE(opened) << err_text.text();
            }
            if (!refused) break;
        }
        EXPECT_EQ(failed_any, refusal == Refusal::with_its_retry);
    }
}

// One refusal at any request of a save costs nothing: the reserve covers it, even where the PDF
// library's writer allocates in clean-up that no exception may leave (one that did would end the
// program), and the proof is written whole with nothing left beside it.
TEST_F(Document_out_of_memory, OneRefusalInASaveCostsNothing)
{
    Proof_contents expected = contents_of_file(path);
    expected.marked = true;
    for (long n = 1;; ++n) {
        SCOPED_TRACE("request " + std::to_string(n));
        ASSERT_LT(n, 100000) << "the refusals never ended";
        folder.write("proof.pdf", original);
        clear_messages();
        // Opened with storage to spare: what the document has not read yet, the writer reads.
        ASSERT_TRUE(viewer.open(path)) << err_text.text();
        document().pdf->getRoot().replaceKey("/Marked", QPDFObjectHandle::newBool(true));
        bool saved = false;
        bool refused = false;
        {
            const Refusing refusing(n, Refusal::one);
            saved = viewer.save("");
            refused = refusal_happened.load();
        }
        ASSERT_TRUE(viewer.close());
        EXPECT_TRUE(saved) << err_text.text();
        EXPECT_TRUE(contents_of_file(path) == expected) << "a save wrote a document that lost parts";
        EXPECT_EQ(names_in_folder(folder), std::vector<std::string>{"proof.pdf"}) << "nothing is left beside the proof";
        if (!refused) break;
    }
}

// Storage that ran out beyond the reserve while the document was open (as the new-handler sees it when
// a request and its retry are refused): the PDF library may have taken it for damage and left empty
// objects, so the document is not written, neither over its file nor elsewhere, for as long as it is
// open. Read again with storage to spare, it saves.
TEST_F(Document_out_of_memory, ADocumentThatMayHaveLostPartsIsNotWritten)
{
    ASSERT_TRUE(viewer.open(path)) << err_text.text();
    document().pdf->getRoot().replaceKey("/Marked", QPDFObjectHandle::newBool(true));
    const std::new_handler on_refusal = std::get_new_handler();
    ASSERT_NE(on_refusal, nullptr);
    on_refusal();  // the reserve covers the request
    EXPECT_THROW(on_refusal(), std::bad_alloc);
    for (const std::string& target : {std::string(), (folder / "copy.pdf").string()}) {
        clear_messages();
        EXPECT_FALSE(viewer.save(target));
        EXPECT_NE(err_text.text().find(": storage ran out while the document was in use, and it may have lost parts "
                                       "of it; it is not written\n"),
                  std::string::npos)
            << err_text.text();
    }
    EXPECT_TRUE(folder.read("proof.pdf") == original);
    EXPECT_EQ(names_in_folder(folder), std::vector<std::string>{"proof.pdf"});
    ASSERT_TRUE(viewer.close());

    clear_messages();
    ASSERT_TRUE(viewer.open(path)) << err_text.text();
    document().pdf->getRoot().replaceKey("/Marked", QPDFObjectHandle::newBool(true));
    EXPECT_TRUE(viewer.save("")) << err_text.text();
    EXPECT_TRUE(contents_of_file(path).marked);
}

}  // namespace
