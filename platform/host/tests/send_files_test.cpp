// The send and the proof's file, as a reviewer's day meets them: a proof that is read-only, one whose
// name another program has taken with a read-only file of its own, names the production system's
// address cannot carry, long paths, and a save refused after a delivery. Each is stamped and sent to a
// production system on 127.0.0.1; then what that system received, what the line answered, what the
// files on disk say and every file's mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <qpdf/QPDF.hh>

#include <cstdio>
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
};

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
            EXPECT_EQ(server.requests().size(), requests) << "nothing is sent";
            EXPECT_NE(out.str().find("Nothing was sent: the production system receives the file name as "
                                     "Windows-1252 text, which cannot hold every character of this one: " +
                                     path + "\n"),
                      std::string::npos)
                << out.str();
            EXPECT_NE(err.str().find("lumora-host: the send was not delivered: it marked nothing sent\n"),
                      std::string::npos)
                << err.str();
            EXPECT_FALSE(marked_on_disk(path));
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
            EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
        }
    }
}

// Another program renames a read-only file of its own over the proof's name during the session: the
// send leaves that file as it was (mode, bytes, inode), and the line fails since the proof could not
// be saved with what it marked sent. So does a send whose save is refused because another program
// wrote the proof while the production system answered.
TEST_F(Send_files, ASendWhoseMarksCannotBeSavedFailsAndTouchesNoOtherFile)
{
    if (!text_test::ansi_path(folder.path())) GTEST_SKIP() << "the test folder has no Windows-1252 name";
    std::string appended_to;  // the file another program appends to while the production system answers
    Http_test_server writing([&](const Http_request&) {
        if (!appended_to.empty()) std::ofstream(appended_to, std::ios::binary | std::ios::app) << "% theirs\n";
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
        std::string their_bytes;
        {
            std::ifstream in(theirs, std::ios::binary);
            their_bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        const ino_t their_inode = stat_of(theirs).st_ino;
        load();
        out.str("");
        err.str("");
        ASSERT_EQ(run("open " + script_word(path) + "\ntool rejected\nclick 100 100\n"), 0) << err.str();
        if (replaced) fs::rename(theirs, path);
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
            std::ifstream in(path, std::ios::binary);
            EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == their_bytes);
        }
        ASSERT_EQ(run("quit\n"), 0) << err.str();
    }
}

}  // namespace
