// The send and the proof's file, as a reviewer's day meets them: a proof that is read-only, one whose
// name another program has taken with a read-only file of its own, names the production system's
// address cannot carry, long paths, and a save refused after a delivery. Each is stamped and sent to a
// production system on 127.0.0.1; then what that system received, what the line answered, what the
// files on disk say and every file's mode.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <qpdf/QPDF.hh>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "proof_viewer_fixture.h"
#include "tests/support/http_test_server.h"
#include "tests/support/wide_path.h"

namespace {

namespace fs = std::filesystem;
using lumora_test::Http_reply;
using lumora_test::Http_request;
using lumora_test::Http_test_server;

Http_reply taken()
{
    Http_reply reply;
    reply.body = "<JMF><Response ReturnCode=\"0\"/></JMF>";
    return reply;
}

// The name as the production system receives it in the address: its Windows-1252 bytes, each but the
// unreserved letters as '%' and lower-case hexadecimal without a leading zero.
std::string encoded(const std::string& ansi)
{
    std::string out;
    for (const char c : ansi) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_') {
            out += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%x", byte);
            out += std::string("%") + hex;
        }
    }
    return out;
}

// Whether an annotation of the file is marked sent, read back by an independent reader.
bool marked_on_disk(const std::string& path)
{
    QPDF pdf;
    pdf.processFile(path.c_str());
    for (QPDFObjectHandle page : pdf.getAllPages()) {
        auto annots = page.getKey("/Annots");
        if (!annots.isArray()) continue;
        for (QPDFObjectHandle annot : annots.aitems()) {
            auto sent = annot.getKey("/CSFeedback");
            if (sent.isBool() && sent.getBoolValue()) return true;
        }
    }
    return false;
}

struct stat stat_of(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

class Send_files : public Proof_viewer {
protected:
    Http_test_server server{[](const Http_request&) { return taken(); }};

    std::string proof_named(const std::string& relative)
    {
        proof_fixture::Proof p = proof();
        proof_fixture::set_entry(&p, "Vrk_Lumora_ColorServerURL", server.url("/jmf?file={lumorafilename}"));
        fs::create_directories((folder / relative).parent_path());
        return write(p, relative);
    }
    // A relative name that makes the proof's path exactly `bytes` long, in folders of at most 200
    // bytes; nothing when the test's folder is already too long for it.
    std::optional<std::string> name_of_length(std::size_t bytes) const
    {
        const std::size_t base = folder.path().size() + 1;
        if (base + 5 > bytes) return std::nullopt;
        std::string relative;
        std::size_t left = bytes - base - 4;  // ".pdf"
        while (left > 200) {
            relative += std::string(199, 'd') + "/";
            left -= 200;
        }
        return relative + std::string(left, 'p') + ".pdf";
    }
    // What a send line that sent nothing leaves: no request since `requests`, the alert's text, and the
    // line failed as one that marked nothing.
    void expect_nothing_sent(std::size_t requests, const std::string& alert)
    {
        EXPECT_EQ(server.requests().size(), requests) << "nothing is sent";
        EXPECT_NE(out.str().find(alert + "\n"), std::string::npos) << out.str();
        EXPECT_NE(err.str().find("lumora-host: the send was not delivered: it marked nothing sent\n"),
                  std::string::npos)
            << err.str();
    }
};

// An address that passes the message on (a redirect) received it, though it took nothing: a proof
// found changed before the message went on to the new address is told as not delivered, never as
// nothing sent, and nothing reaches the new address.
TEST_F(Send_files, AProofChangedWhileTheMessageWasPassedOnIsNotDeliveredThoughItWentOut)
{
    if (!text_test::ansi_path(folder.path())) GTEST_SKIP() << "the test folder has no Windows-1252 name";
    proof_fixture::Proof newer_version = proof();
    proof_fixture::set_entry(&newer_version, "Title", "the newer version");
    const std::string newer = bytes_of(write(newer_version, "newer.pdf"));
    const std::string path = (folder / "passed on.pdf").string();
    Http_test_server passing_on([&](const Http_request&) {
        // A newer version delivered over the proof while the message was on its way.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << newer;
        Http_reply reply;
        reply.status = 307;
        reply.headers = {{"Location", server.url("/jmf")}};
        return reply;
    });
    load();
    proof_fixture::Proof p = proof();
    proof_fixture::set_entry(&p, "Vrk_Lumora_ColorServerURL", passing_on.url("/jmf"));
    ASSERT_EQ(write(p, "passed on.pdf"), path);
    ASSERT_EQ(run("open " + script_word(path) + "\ntool rejected\nclick 100 100\n"), 0) << err.str();
    const std::size_t requests = server.requests().size();
    EXPECT_EQ(run("command 105\n"), 2);
    EXPECT_EQ(passing_on.requests().size(), 1U);
    expect_nothing_sent(requests,
                        "The message was not delivered: the address it went to passed it on to another, and before "
                        "it went on, the proof on disk was no longer the version you reviewed (it was replaced, or "
                        "saved by another session, since it was opened). Open it again and review the version now "
                        "there: " +
                            path);
    EXPECT_FALSE(marked_on_disk(path));
    ASSERT_EQ(run("quit\n"), 0) << err.str();
}

// A read-only proof is made writable by the send, on the file the session opened, and the stamp is
// saved marked sent; a name the address cannot carry sends nothing, marks nothing and leaves the file
// as it was; a path longer than the 256 bytes first offered is asked for again and sent whole.
TEST_F(Send_files, TheNameSentIsTheProofsAndOnlyTheProofsFileIsMadeWritable)
{
    if (!text_test::ansi_path(folder.path())) GTEST_SKIP() << "the test folder has no Windows-1252 name";
    struct Case {
        const char* what;
        std::optional<std::string> name;
        bool read_only;
        bool delivered;  // the production system received the message, and the proof is marked
    };
    const Case cases[] = {
        {"read-only", "ro.pdf", true, true},
        {"named outside Windows-1252", "\xC5\x81\xC3\xB3\x64\xC5\xBA \xE6\x9D\xB1\xE4\xBA\xAC/p.pdf", true, false},
        {"named in Cyrillic", "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB1\xD0\xB0.pdf", false, false},
        {"K\xC3\xB6ln", "K\xC3\xB6ln/p.pdf", true, true},
        {"255 bytes", name_of_length(255), false, true},
        {"256 bytes", name_of_length(256), false, true},
        {"1000 bytes", name_of_length(1000), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.name) continue;  // the test's folder is already longer
        const std::string path = proof_named(*c.name);
        ASSERT_EQ(::chmod(path.c_str(), c.read_only ? 0444 : 0644), 0);
        const struct stat before = stat_of(path);
        const std::size_t requests = server.requests().size();
        load();
        out.str("");
        err.str("");
        const int status = run("open " + script_word(path) + "\ntool rejected\nclick 100 100\ncommand 105\nquit\n");
        const struct stat after = stat_of(path);
        if (c.delivered) {
            EXPECT_EQ(status, 0) << err.str();
            ASSERT_EQ(server.requests().size(), requests + 1);
            EXPECT_EQ(server.requests().back().target, "/jmf?file=" + encoded(*text_test::ansi_path(path)));
            EXPECT_TRUE(marked_on_disk(path));
            // As the send leaves a read-only proof: the owner may write it.
            EXPECT_EQ(after.st_mode & 07777, (before.st_mode & 07777) | S_IWUSR);
        } else {
            EXPECT_EQ(status, 2);
            expect_nothing_sent(requests,
                                "Nothing was sent: the production system receives the file name as "
                                "Windows-1252 text, which cannot hold every character of this one: " +
                                    path);
            EXPECT_FALSE(marked_on_disk(path));
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
            EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
        }
    }
}

// The proof is re-delivered or saved by someone else between the session's open and its send: in place
// over its bytes (as cp does), as a new read-only file renamed over its name, or by another review
// session that stamps the page too and saves. The message is not posted: the production system would
// apply the verdicts to a version nobody reviewed. The reviewer is told to open the proof again, the
// line fails and the file stays as the other left it (mode, inode and bytes). The unchanged proof is
// sent and saved.
TEST_F(Send_files, AProofChangedSinceItWasOpenedGetsNoVerdict)
{
    if (!text_test::ansi_path(folder.path())) GTEST_SKIP() << "the test folder has no Windows-1252 name";
    enum class Change { none, copied_over, renamed_over, saved_by_another_session };
    struct Case {
        const char* what;
        Change change;
    };
    const Case cases[] = {
        {"unchanged", Change::none},
        {"a newer version copied over its bytes", Change::copied_over},
        {"a newer version renamed over its name", Change::renamed_over},
        {"saved by another review session", Change::saved_by_another_session},
    };
    const fs::path registry = folder / "other_registry";
    fs::create_directories(registry);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load();  // also the display profile the other session measures against
        proof_fixture::Proof p = proof();
        proof_fixture::set_entry(&p, "Vrk_Lumora_ColorServerURL", server.url("/jmf?file={lumorafilename}"));
        const std::string path = write(p, std::to_string(static_cast<int>(c.change)) + ".pdf");
        proof_fixture::set_entry(&p, "Title", "the newer version");
        const std::string newer = write(p, "newer.pdf");
        ASSERT_EQ(::chmod(newer.c_str(), 0444), 0);
        out.str("");
        err.str("");
        ASSERT_EQ(run("open " + script_word(path) + "\ntool rejected\nclick 100 100\n"), 0) << err.str();
        switch (c.change) {
        case Change::none:
            break;
        case Change::copied_over:
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes_of(newer);
            break;
        case Change::renamed_over:
            fs::rename(newer, path);
            break;
        case Change::saved_by_another_session: {
            folder.write("other.txt", "open " + script_word(path) + "\ntool approved\nclick 300 300\nsave\n");
            const std::string other =
                "ASAN_OPTIONS=detect_leaks=0 '" LUMORA_HOST_PROGRAM "' --plugin '" LUMORA_PLUGIN_PATH "' --registry '" +
                registry.string() + "' --display-profile '" + (folder / "display.icc").string() + "' run '" +
                (folder / "other.txt").string() + "' >/dev/null 2>'" + (folder / "other_err.txt").string() + "'";
            const int status = std::system(other.c_str());
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << bytes_of((folder / "other_err.txt").string());
            break;
        }
        }
        const std::string as_left = bytes_of(path);
        const struct stat left = stat_of(path);
        const std::size_t requests = server.requests().size();
        const int status = run("command 105\n");
        if (c.change == Change::none) {
            EXPECT_EQ(status, 0) << err.str();
            EXPECT_EQ(server.requests().size(), requests + 1);
            EXPECT_TRUE(marked_on_disk(path));
        } else {
            EXPECT_EQ(status, 2);
            expect_nothing_sent(requests,
                                "Nothing was sent: the proof on disk is no longer the version you reviewed (it "
                                "was replaced, or saved by another session, since it was opened). Open it "
                                "again and review the version now there: " +
                                    path);
            EXPECT_TRUE(bytes_of(path) == as_left) << "the file stays as the other left it";
            const struct stat now = stat_of(path);
            EXPECT_EQ(now.st_ino, left.st_ino);
            EXPECT_EQ(now.st_mode, left.st_mode);
            EXPECT_FALSE(marked_on_disk(path));
            // A save is refused as well, saying what to do.
            EXPECT_EQ(run("save\n"), 2);
            EXPECT_NE(
                err.str().find("the file changed since it was opened, and is left as it is now: open it again and "
                               "review the version now there"),
                std::string::npos)
                << err.str();
        }
        ASSERT_EQ(run("quit\n"), 0) << err.str();
        fs::remove(newer);
    }
}

// What changes after the last look, while the production system answers, is told after the
// delivery: another program renames a read-only file of its own over the proof's name, or writes the
// proof. The message went out; the send leaves the other file as it was (mode, bytes, inode), and
// the line fails since the proof could not be saved with what it marked sent.
TEST_F(Send_files, ASendWhoseMarksCannotBeSavedFailsAndTouchesNoOtherFile)
{
    if (!text_test::ansi_path(folder.path())) GTEST_SKIP() << "the test folder has no Windows-1252 name";
    std::string appended_to;   // the file another program appends to while the production system answers
    std::string renamed_from;  // the file another program renames over the proof meanwhile
    std::string renamed_to;
    Http_test_server writing([&](const Http_request&) {
        if (!appended_to.empty()) std::ofstream(appended_to, std::ios::binary | std::ios::app) << "% theirs\n";
        if (!renamed_from.empty()) fs::rename(renamed_from, renamed_to);
        return taken();
    });
    for (const bool replaced : {true, false}) {
        SCOPED_TRACE(replaced ? "another program's file took the name" : "another program wrote the proof");
        proof_fixture::Proof p = proof();
        proof_fixture::set_entry(&p, "Vrk_Lumora_ColorServerURL", writing.url("/jmf"));
        const std::string path = write(p, replaced ? "taken.pdf" : "written.pdf");
        ASSERT_EQ(::chmod(path.c_str(), replaced ? 0444 : 0644), 0);
        appended_to = replaced ? std::string() : path;
        const std::string theirs = (folder / "theirs.pdf").string();
        pdf_builder::write(theirs, {{}});
        ASSERT_EQ(::chmod(theirs.c_str(), 0444), 0);
        renamed_from = replaced ? theirs : std::string();
        renamed_to = path;
        const std::string their_bytes = bytes_of(theirs);
        const ino_t their_inode = stat_of(theirs).st_ino;
        load();
        out.str("");
        err.str("");
        ASSERT_EQ(run("open " + script_word(path) + "\ntool rejected\nclick 100 100\n"), 0) << err.str();
        const std::size_t requests = writing.requests().size();
        EXPECT_EQ(run("command 105\n"), 2);
        // The message went out; the alert and the line say that the proof is not marked.
        EXPECT_EQ(writing.requests().size(), requests + 1);
        EXPECT_NE(out.str().find("Unable to save file: " + path), std::string::npos) << out.str();
        EXPECT_NE(err.str().find("lumora-host: the send was delivered, but the document could not be saved with what "
                                 "it marked sent: the file on disk does not say it was sent\n"),
                  std::string::npos)
            << err.str();
        EXPECT_FALSE(marked_on_disk(path));
        if (replaced) {
            const struct stat now = stat_of(path);
            EXPECT_EQ(now.st_ino, their_inode);
            EXPECT_EQ(now.st_mode & 07777, 0444U);
            EXPECT_TRUE(bytes_of(path) == their_bytes);
        }
        ASSERT_EQ(run("quit\n"), 0) << err.str();
    }
}

}  // namespace
