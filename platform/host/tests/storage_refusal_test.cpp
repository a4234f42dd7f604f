// Storage running out while the viewer drives the plug-in: the watch whose reserve serves a lone
// refusal of operator new and counts those beyond it, and the actions that fail
// when storage ran out during them, whether the failure escaped the plug-in or the plug-in caught it
// and answered on. A refusal is made as operator new makes it, by calling the new-handler.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFSystemError.hh>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "entry_call.h"
#include "proof_viewer_fixture.h"
#include "tests/support/http_test_server.h"

namespace {

using host_abi::Table_id;
using lumora_test::Http_reply;
using lumora_test::Http_request;
using lumora_test::Http_test_server;

// What operator new does when it finds no storage.
void refuse_storage()
{
    std::get_new_handler()();
}

// Storage that stays short: the request and its retry refused, the first served from the reserve.
void refuse_storage_beyond_the_reserve()
{
    refuse_storage();
    refuse_storage();
}

// Plug-in code that meets a refusal: one lets the failure escape, the other catches it and goes on.
void hook_raising(host_abi::Page_view, void*, void*)
{
    refuse_storage_beyond_the_reserve();
}
void hook_swallowing(host_abi::Page_view, void*, void*)
{
    try {
        refuse_storage_beyond_the_reserve();
    } catch (const std::bad_alloc&) {
    }
}

// A lone refusal is served from the reserve and costs nothing; one with the reserve spent is counted
// and raised. The reserve is set aside again at each unfailing scope's ends.
TEST(Storage_watch, TheReserveServesOneRefusalAndOnlyRefusalsBeyondItCount)
{
    const host::Storage_watch watch;
    const std::uint64_t before = host::storage_refusals();
    EXPECT_NO_THROW(refuse_storage());  // the reserve let go: operator new tries again
    EXPECT_EQ(host::storage_refusals(), before);
    EXPECT_THROW(refuse_storage(), std::bad_alloc);
    EXPECT_EQ(host::storage_refusals() - before, 1U);
    {
        const host::Unfailing_scope scope("closing", "proof.pdf");
        EXPECT_TRUE(scope.storage_at_hand());
        EXPECT_NO_THROW(refuse_storage());
        EXPECT_FALSE(scope.storage_at_hand());
    }
    EXPECT_NO_THROW(refuse_storage());  // set aside again as the scope ended
    EXPECT_EQ(host::storage_refusals() - before, 1U);
    EXPECT_THROW(refuse_storage(), std::bad_alloc);
}

// Where no exception may leave (the PDF library's document being destroyed), a refusal the reserve no
// longer covers ends the run as a failed action that names what failed (the innermost scope's), where
// std::bad_alloc would end the process with the run-time's abort.
TEST(Storage_watch, ARefusalBeyondTheReserveInAnUnfailingScopeFailsTheRunNamingIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const host::Storage_watch watch;
            const host::Unfailing_scope outer("quitting", nullptr);
            const host::Unfailing_scope scope("closing", "/proofs/job 7.pdf");
            refuse_storage_beyond_the_reserve();
        },
        testing::ExitedWithCode(2), "^lumora-host: out of memory: closing /proofs/job 7\\.pdf failed\n$");
    EXPECT_EXIT(
        {
            const host::Storage_watch watch;
            const host::Unfailing_scope scope("quitting", nullptr);
            refuse_storage_beyond_the_reserve();
        },
        testing::ExitedWithCode(2), "^lumora-host: out of memory: quitting failed\n$");
}

// The PDF library words zlib's running short of storage as a stream that failed to decode; the viewer
// raises it as a refusal instead of answering that the stream is damaged, and leaves the document's
// warnings as they were.
TEST(Storage_watch, TheCompressionLibraryRunningShortIsARefusalNotDamage)
{
    const struct {
        const char* text;
        bool refusal;
    } cases[] = {{"stream inflate: inflate: zlib memory error", true},
                 {"stream inflate: inflate: insufficient memory", true},
                 {"gnutls: MD5 error: Internal error in memory allocation.", true},
                 {"filesystem error: cannot make absolute path: Cannot allocate memory", true},
                 {"stream inflate: inflate: data: invalid stored block lengths", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QPDF pdf;
        pdf.emptyPDF();
        pdf.setSuppressWarnings(true);
        pdf.warn(QPDFExc(qpdf_e_damaged_pdf, "proof.pdf", "object 1 0", 0, "an older warning"));
        const std::size_t before = pdf.numWarnings();
        const QPDFExc failure(qpdf_e_damaged_pdf, "proof.pdf", "object 7 0", 0, c.text);
        pdf.warn(failure);
        const std::uint64_t refusals = host::storage_refusals();
        if (c.refusal) {
            EXPECT_THROW(host::raise_if_pdf_storage_failure(pdf, before, host::Read_warnings::keep), std::bad_alloc);
            EXPECT_THROW(host::raise_if_pdf_storage_failure(failure), std::bad_alloc);
            EXPECT_EQ(host::storage_refusals() - refusals, 2U);
        } else {
            EXPECT_NO_THROW(host::raise_if_pdf_storage_failure(pdf, before, host::Read_warnings::keep));
            EXPECT_NO_THROW(host::raise_if_pdf_storage_failure(failure));
            EXPECT_EQ(host::storage_refusals(), refusals);
        }
        EXPECT_EQ(pdf.numWarnings(), before + 1);
        // A read that reports its failure itself takes its warnings off the list; the older stay.
        EXPECT_EQ(c.refusal, [&] {
            try {
                host::raise_if_pdf_storage_failure(pdf, before, host::Read_warnings::drop);
                return false;
            } catch (const std::bad_alloc&) {
                return true;
            }
        }());
        EXPECT_EQ(pdf.numWarnings(), before);
    }
}

// A call of the standard library's whose C library call ran short says so by its error code, in
// whatever words the system's locale gives it.
TEST(Storage_watch, ASystemErrorOfStorageIsARefusal)
{
    EXPECT_TRUE(host::tells_of_storage_running_out(std::filesystem::filesystem_error(
        "cannot make absolute path", std::make_error_code(std::errc::not_enough_memory))));
    EXPECT_FALSE(host::tells_of_storage_running_out(std::filesystem::filesystem_error(
        "cannot make absolute path", std::make_error_code(std::errc::no_such_file_or_directory))));
}

// A proof's or a folder's name is the user's: named with the words the libraries give for storage
// running short, damage in the proof and a file that is missing stay damage and a missing file. The
// system's error number says what it is, and the PDF library's words come after the file's name.
TEST(Storage_watch, WordsInAFilesNameAreNoRefusal)
{
    const std::string name = std::string("/proofs/bad_alloc memory error ") + std::strerror(ENOMEM) + ".pdf";
    QPDF pdf;
    pdf.emptyPDF();
    pdf.setSuppressWarnings(true);
    const std::size_t before = pdf.numWarnings();
    const QPDFExc damage(qpdf_e_damaged_pdf, name, "object 7 0", 0,
                         "stream inflate: inflate: data: invalid stored block lengths");
    pdf.warn(damage);
    const std::uint64_t refusals = host::storage_refusals();
    EXPECT_NO_THROW(host::raise_if_pdf_storage_failure(pdf, before, host::Read_warnings::keep));
    EXPECT_NO_THROW(host::raise_if_pdf_storage_failure(damage));
    EXPECT_EQ(host::storage_refusals(), refusals);
    EXPECT_FALSE(host::tells_of_storage_running_out(QPDFSystemError("open " + name, ENOENT)));
    EXPECT_TRUE(host::tells_of_storage_running_out(QPDFSystemError("open " + name, ENOMEM)));
    EXPECT_FALSE(host::tells_of_storage_running_out(std::filesystem::filesystem_error(
        "cannot open", name, std::make_error_code(std::errc::no_such_file_or_directory))));
}

// The plug-in pushes exception frames in its destructors (releasing a host object), where a
// std::bad_alloc would end the process: the frames' room is set aside with the viewer, and a frame
// past it is refused with the host's error instead of growing the stack.
TEST(Storage_watch, PushingAnExceptionFrameNeverAllocates)
{
    std::ostringstream out;
    std::ostringstream err;
    const host::Viewer viewer(host::Viewer_options{}, out, err);
    auto& frames = host::state().frames;
    const auto* room = frames.data();
    std::vector<host_abi::Exception_frame> pushed(host::max_exception_frames + 1);
    for (std::size_t i = 0; i < host::max_exception_frames; ++i) call<Table_id::Core, 2>(&pushed[i], nullptr);
    EXPECT_EQ(frames.data(), room);
    try {
        call<Table_id::Core, 2>(&pushed.back(), nullptr);
        ADD_FAILURE() << "a frame past the room was pushed";
    } catch (const host_abi::Host_error& e) {
        EXPECT_EQ(e.code, host_abi::error_out_of_range);
    }
    EXPECT_EQ(frames.size(), host::max_exception_frames);
    for (std::size_t i = 0; i < host::max_exception_frames; ++i) call<Table_id::Core, 3>();
}

class Storage_refusal : public Proof_viewer {};

TEST_F(Storage_refusal, AnActionDuringWhichStorageRanOutFailsWhereverTheFailureWent)
{
    const struct {
        const char* name;
        host_abi::Draw_hook_fn hook;
    } cases[] = {{"escaping the plug-in", hook_raising}, {"caught by the plug-in", hook_swallowing}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        err.str("");
        host::Viewer& viewer = load();
        ASSERT_TRUE(viewer.open(write(proof())));
        call<Table_id::AcroView, 397>(c.hook, nullptr);
        EXPECT_FALSE(viewer.draw());
        EXPECT_NE(err.str().find("lumora-host: out of memory: drawing failed"), std::string::npos) << err.str();
        EXPECT_EQ(run("draw\n"), 2);
        EXPECT_NE(err.str().find("line 1: the action failed"), std::string::npos) << err.str();
        // The next action that gets its storage succeeds.
        call<Table_id::AcroView, 545>(c.hook, nullptr);
        EXPECT_TRUE(viewer.draw()) << err.str();
        EXPECT_TRUE(viewer.quit()) << err.str();
    }
}

// Storage that runs out in the process while the production system answers (the viewer's watch
// counts every refusal, whoever met it) leaves what the plug-in judged of the answer unsure, and the
// document, which may have lost parts, is not written. Once the message went out, the send's line
// says what is sure: delivered when the plug-in marked the stamps (which the file on disk does not
// say), and otherwise that whether it was delivered is not known, never that it was not.
TEST_F(Storage_refusal, StorageRunningOutAfterTheMessageWentOutLeavesItsDeliveryToldAsKnown)
{
    const struct {
        const char* what;
        std::string answer;
        std::string line;
    } cases[] = {
        {"the production system took it", "<JMF><Response ReturnCode=\"0\"/></JMF>",
         "lumora-host: the send was delivered, but the document could not be saved with what it marked sent: the "
         "file on disk does not say it was sent\n"},
        {"the production system refused it", "<JMF><Response ReturnCode=\"6\"/></JMF>",
         "lumora-host: whether the send was delivered is not known: the message went out, but storage ran out in "
         "the command; the file on disk does not say it was sent. Check with the production system before sending "
         "again\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        err.str("");
        Http_test_server server([&](const Http_request&) {
            host::note_storage_refused();
            Http_reply reply;
            reply.body = c.answer;
            return reply;
        });
        proof_fixture::Proof p = proof();
        proof_fixture::set_entry(&p, "Vrk_Lumora_ColorServerURL", server.url("/jmf"));
        const std::string path = write(p);
        load();
        ASSERT_EQ(run("open " + script_word(path) + "\ntool rejected\nclick 100 100\nsave\n"), 0) << err.str();
        EXPECT_EQ(run("command 105\n"), 2);
        EXPECT_EQ(server.requests().size(), 1U);
        EXPECT_NE(err.str().find(c.line + "lumora-host: out of memory: command 105 failed\n"), std::string::npos)
            << err.str();
        EXPECT_EQ(err.str().find("not delivered"), std::string::npos) << err.str();
        const auto saved = read_back(path);
        auto stamps = pdf_builder::annotations(*saved, 0);
        ASSERT_EQ(stamps.size(), 1U);
        EXPECT_FALSE(stamps[0].getKey("/CSFeedback").isBool() && stamps[0].getKey("/CSFeedback").getBoolValue());
        EXPECT_TRUE(started->quit()) << err.str();
    }
}

// Storage that runs out while the plug-in starts says nothing of the plug-in file: the load fails as
// out of memory (lumora-host exits 2 for it, not 3), whatever the plug-in made of the failure.
TEST_F(Storage_refusal, AStartUpThatRanShortOfStorageIsNoRefusingPlugin)
{
    using New_callback = host_abi::Entry<Table_id::Core, 8>::Fn;
    const struct {
        const char* name;
        New_callback entry;
    } cases[] = {
        {"the failure escaping into the plug-in",
         [](host_abi::Extension, host_abi::Proc) -> host_abi::Callback {
             refuse_storage_beyond_the_reserve();
             return nullptr;
         }},
        {"the plug-in told of a failure the viewer caught",
         [](host_abi::Extension, host_abi::Proc) -> host_abi::Callback {
             try {
                 refuse_storage_beyond_the_reserve();
             } catch (const std::bad_alloc&) {
             }
             host::raise(host_abi::error_general);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::Viewer viewer(host::Viewer_options{}, out, err);
        host::serve<Table_id::Core, 8>(c.entry);
        const host::Load_result loaded = viewer.load_plugin(LUMORA_PLUGIN_PATH);
        EXPECT_EQ(loaded.status, host::Load_status::out_of_memory) << loaded.reason;
        EXPECT_NE(loaded.reason.find("out of memory"), std::string::npos) << loaded.reason;
        EXPECT_FALSE(viewer.plugin_loaded());
    }
}

}  // namespace
