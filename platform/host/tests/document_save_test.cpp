// Saving a document: what reaches the disk when it succeeds, and that a failure leaves the original
// as it was, byte for byte.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "document_source.h"
#include "host/viewer.h"
#include "tests/support/other_user.h"
#include "tests/support/temp_folder.h"
#include "viewer_internal.h"

namespace {

namespace fs = std::filesystem;

// A one-page document carrying `blob_bytes` of incompressible stream data, so that its saved form is
// about that large.
std::string write_document_with_blob(const Temp_folder& folder, const std::string& name, std::size_t blob_bytes)
{
    QPDF pdf;
    pdf.emptyPDF();
    auto page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] >>"));
    page.replaceKey("/Parent", pdf.getRoot().getKey("/Pages"));
    auto pages = pdf.getRoot().getKey("/Pages");
    pages.replaceKey("/Kids", QPDFObjectHandle::parse("[]"));
    pages.getKey("/Kids").appendItem(page);
    pages.replaceKey("/Count", QPDFObjectHandle::newInteger(1));
    std::string blob(blob_bytes, '\0');
    std::mt19937 random(7);
    for (char& c : blob) c = static_cast<char>(random());
    pdf.getRoot().replaceKey("/Blob", pdf.newStream(blob));
    const std::string path = (folder / name).string();
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
    return path;
}

// The process may write files no larger than `bytes` while this lives; writes past that fail with
// EFBIG instead of raising SIGXFSZ.
class File_size_limit {
public:
    explicit File_size_limit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~File_size_limit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    File_size_limit(const File_size_limit&) = delete;
    File_size_limit& operator=(const File_size_limit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

std::size_t files_in(const Temp_folder& folder)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path())) ++count;
    return count;
}

class Document_save : public ::testing::Test {
protected:
    Temp_folder folder{"lumora_save"};
    std::ostringstream out;
    std::ostringstream err;
    host::Viewer viewer{host::Viewer_options{}, out, err};

    host_abi::Doc_object& open(const std::string& path)
    {
        EXPECT_TRUE(viewer.open(path)) << err.str();
        return *host::state().views.at(0)->doc;
    }
};

TEST_F(Document_save, AFailedWriteLeavesTheOriginalByteForByteAndSaysWhy)
{
    const std::string path = write_document_with_blob(folder, "proof.pdf", 140 * 1024);
    const std::string original = folder.read("proof.pdf");
    auto& doc = open(path);
    // What a save writes, measured on a copy.
    ASSERT_TRUE(host::write_document(doc, (folder / "measure.pdf").string())) << err.str();
    const auto saved_size = static_cast<rlim_t>(fs::file_size(folder / "measure.pdf"));
    fs::remove(folder / "measure.pdf");

    // Room for a part of the document only, as on a nearly full disk; and room for all but its last
    // byte, so that only the final flush fails.
    for (const rlim_t room : {rlim_t{28 * 1024}, saved_size - 1}) {
        SCOPED_TRACE(room);
        doc.dirty = true;
        err.str("");
        {
            File_size_limit limit(room);
            EXPECT_FALSE(host::write_document(doc, path));
        }
        EXPECT_EQ(folder.read("proof.pdf"), original);
        EXPECT_NE(err.str().find("cannot save " + path), std::string::npos) << err.str();
        EXPECT_TRUE(doc.dirty);
        EXPECT_EQ(files_in(folder), 1u) << "the temporary file is removed";
    }

    // The same document saves once there is room.
    EXPECT_TRUE(viewer.save(""));
    EXPECT_FALSE(doc.dirty);
    QPDF saved;
    saved.processFile(path.c_str());
    EXPECT_EQ(saved.getRoot().getKey("/Blob").getStreamData()->getSize(), 140u * 1024u);
}

TEST_F(Document_save, SavingThroughALinkWritesTheTargetAndKeepsItsPermissions)
{
    const std::string path = write_document_with_blob(folder, "real.pdf", 1024);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    fs::create_directory(folder / "links");
    const fs::path link = folder / "links" / "proof.pdf";
    fs::create_symlink("../real.pdf", link);
    auto& doc = open(link.string());
    doc.pdf->getRoot().replaceKey("/Marked", QPDFObjectHandle::newBool(true));

    ASSERT_TRUE(viewer.save("")) << err.str();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), fs::path("../real.pdf"));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    QPDF saved;
    saved.processFile(path.c_str());
    EXPECT_TRUE(saved.getRoot().getKey("/Marked").isBool());
    EXPECT_EQ(files_in(folder), 2u);  // real.pdf and the links folder
}

TEST_F(Document_save, ANewFileGetsTheUsualPermissions)
{
    const std::string path = write_document_with_blob(folder, "proof.pdf", 1024);
    open(path);
    const mode_t mask = ::umask(022);
    const bool saved = viewer.save((folder / "copy.pdf").string());
    ::umask(mask);
    ASSERT_TRUE(saved) << err.str();
    struct stat info {};
    ASSERT_EQ(::stat((folder / "copy.pdf").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// A proof with a second name is saved under both, as the library's saves are; one that belongs to
// someone else and that the saving user may write through its group keeps its owner.
TEST_F(Document_save, ASecondNameSeesTheSaveAndAnotherOwnerStays)
{
    const std::string path = write_document_with_blob(folder, "proof.pdf", 1024);
    fs::create_hard_link(path, folder / "second.pdf");
    auto& doc = open(path);
    doc.pdf->getRoot().replaceKey("/Marked", QPDFObjectHandle::newBool(true));
    ASSERT_TRUE(viewer.save("")) << err.str();
    const auto marked = [](const fs::path& file) {
        QPDF saved;
        saved.processFile(file.c_str());
        return saved.getRoot().getKey("/Marked").isBool();
    };
    EXPECT_TRUE(marked(folder / "second.pdf"));
    EXPECT_EQ(files_in(folder), 2u);

    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a proof to another user takes the superuser";
    }
    fs::permissions(folder.path(), fs::perms::all);
    if (const std::string closed = test_support::closed_to_others(folder.path()); !closed.empty()) {
        GTEST_SKIP() << "another user could not reach the proof: " << closed;
    }
    constexpr uid_t nobody = 65534;
    const std::string theirs = write_document_with_blob(folder, "theirs.pdf", 1024);
    ASSERT_EQ(::chown(theirs.c_str(), 0, nobody), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0664), 0);
    // The save keeps its scratch copies in the temporary folder: the other user's is the test's folder,
    // which it may write (TMPDIR may name a folder of the running user's).
    const pid_t child = fork();
    if (child == 0) {
        if (!test_support::become_user(nobody) || ::setenv("TMPDIR", folder.path().c_str(), 1) != 0) _exit(90);
        _exit(host::write_document(doc, theirs) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    struct stat info {};
    ASSERT_EQ(::stat(theirs.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_gid, nobody);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
    EXPECT_TRUE(marked(theirs));
    EXPECT_EQ(files_in(folder), 3u);
}

// Two views of one proof with a second name: a save from the first copies the new proof over the
// file's bytes, and the second view reads on from the old bytes, so that what it writes elsewhere is
// whole. Its save over the file is refused: it would drop what the first view saved.
TEST_F(Document_save, AnotherViewOfTheFileReadsOnFromTheOldBytes)
{
    const std::string path = write_document_with_blob(folder, "proof.pdf", 140 * 1024);
    fs::create_hard_link(path, folder / "second.pdf");
    std::string blob;
    {
        QPDF original;
        original.processFile(path.c_str());
        const auto data = original.getRoot().getKey("/Blob").getStreamData();
        blob.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    ASSERT_TRUE(viewer.open(path)) << err.str();
    ASSERT_TRUE(viewer.open(path)) << err.str();
    auto& first = *host::state().views.at(0)->doc;
    auto& second = *host::state().views.at(1)->doc;
    // A first page of another size moves every object after it in the saved file.
    first.pages.at(0).replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 1190 1684]"));
    first.pdf->getRoot().replaceKey("/Padding", QPDFObjectHandle::newString(std::string(4096, 'p')));
    ASSERT_TRUE(host::write_document(first, path)) << err.str();

    const std::string elsewhere = (folder / "elsewhere.pdf").string();
    ASSERT_TRUE(host::write_document(second, elsewhere)) << err.str();
    QPDF written;
    written.processFile(elsewhere.c_str());
    const auto data = written.getRoot().getKey("/Blob").getStreamData();
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()) == blob);
    EXPECT_FALSE(written.getRoot().hasKey("/Padding"));

    err.str("");
    EXPECT_FALSE(host::write_document(second, path));
    EXPECT_NE(err.str().find("the file changed since it was opened"), std::string::npos) << err.str();
    QPDF saved;
    saved.processFile(path.c_str());
    EXPECT_TRUE(saved.getRoot().hasKey("/Padding"));
}

// An open waits for a save that holds the file (it locks it while it writes over the file's bytes) and
// reads what that save wrote, whole; it gives up on a lock held past its wait, saying so.
TEST_F(Document_save, AnOpenWaitsForASaveUnderWayAndGivesUpOnALockHeldPastItsWait)
{
    const std::string path = write_document_with_blob(folder, "doc.pdf", 4096);
    const std::string old_bytes = folder.read("doc.pdf");
    write_document_with_blob(folder, "new.pdf", 9000);
    const std::string new_bytes = folder.read("new.pdf");
    int ready[2] = {};
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t saver = fork();
    if (saver == 0) {
        // A save's copy over the file's bytes, slowed: half of the new bytes, a pause, the rest.
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], "x", 1) != 1) _exit(1);
        const std::size_t half = new_bytes.size() / 2;
        if (::pwrite(fd, new_bytes.data(), half, 0) != static_cast<ssize_t>(half)) _exit(1);
        ::usleep(300000);
        if (::pwrite(fd, new_bytes.data() + half, new_bytes.size() - half, static_cast<off_t>(half)) !=
            static_cast<ssize_t>(new_bytes.size() - half)) {
            _exit(1);
        }
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    auto& doc = open(path);
    int status = 0;
    ASSERT_EQ(waitpid(saver, &status, 0), saver);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(doc.pdf->getRoot().getKey("/Blob").getStreamData()->getSize(), 9000U);
    EXPECT_TRUE(viewer.close());

    const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    try {
        host::Document_source source(path, std::chrono::seconds(2));
        ADD_FAILURE() << "read while locked";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "another program held the file locked for 2 seconds; it is not read");
    }
    ::close(held);
}

// The PDF library repairs damage it meets while it opens a document, and the repaired document saves.
// Damage it meets only later, in an object the open did not read, costs that object: the document is
// then not written, over its file or elsewhere, and the file keeps every byte.
TEST_F(Document_save, DamageMetAfterTheOpenKeepsTheDocumentFromBeingWritten)
{
    struct Case {
        const char* what;
        // Damages the saved document's bytes; its stream object is `blob` ("N 0 obj").
        void (*damage)(std::string& bytes, const std::string& blob);
        bool saves;
    };
    const Case cases[] = {
        {"a cross-reference offset that leads nowhere, repaired at the open",
         [](std::string& bytes, const std::string&) {
             const auto at = bytes.rfind("startxref\n");
             ASSERT_NE(at, std::string::npos);
             bytes.replace(at + 10, bytes.find('\n', at + 10) - at - 10, "17");
         },
         true},
        {"the stream object's header, which the open does not read",
         [](std::string& bytes, const std::string& blob) {
             const auto at = bytes.find(blob);
             ASSERT_NE(at, std::string::npos);
             bytes.replace(at + blob.size() - 3, 3, "jbo");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write_document_with_blob(folder, "damaged.pdf", 4096);
        std::string bytes = folder.read("damaged.pdf");
        const auto reference = bytes.find("/Blob ");
        ASSERT_NE(reference, std::string::npos);
        const std::string blob = bytes.substr(reference + 6, bytes.find(" R", reference) - reference - 6) + " obj";
        c.damage(bytes, blob);
        folder.write("damaged.pdf", bytes);
        auto& doc = open(path);
        doc.pdf->getRoot().replaceKey("/Marked", QPDFObjectHandle::newBool(true));
        err.str("");
        EXPECT_EQ(viewer.save(""), c.saves) << err.str();
        EXPECT_EQ(viewer.save((folder / "copy.pdf").string()), c.saves) << err.str();
        if (c.saves) {
            QPDF saved;
            saved.processFile(path.c_str());
            EXPECT_TRUE(saved.getRoot().getKey("/Marked").isBool());
            EXPECT_EQ(saved.getRoot().getKey("/Blob").getStreamData()->getSize(), 4096U);
        } else {
            EXPECT_TRUE(folder.read("damaged.pdf") == bytes);
            EXPECT_FALSE(fs::exists(folder / "copy.pdf"));
            EXPECT_NE(err.str().find("cannot save " + path +
                                     ": the PDF library met damage in the document, and parts of it may be lost; "
                                     "it is not written\n"),
                      std::string::npos)
                << err.str();
        }
        ASSERT_TRUE(viewer.close());
        fs::remove(folder / "copy.pdf");
    }
}

}  // namespace
