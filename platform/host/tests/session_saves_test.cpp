// A reviewer's session that stamps and saves one proof again and again, on every kind of file a proof
// may lie in: each save leaves a proof that an independent reader and the program's status command
// read whole, with every stamp so far; a read-only proof is refused every time and keeps every byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "proof_viewer_fixture.h"
#include "tests/support/http_test_server.h"
#include "tests/support/pdf_builder.h"
#include "win/files.h"

namespace {

namespace fs = std::filesystem;

// The user a session runs as where the proof must be someone else's or its folder closed to the user.
constexpr uid_t other_user = 65534;
constexpr int saves_per_session = 5;

// The proof rewritten as another program writes it for fast viewing on the web: linearized, its objects
// in another order and at other offsets than the viewer's own saves put them.
void linearize(const std::string& path)
{
    const std::string linearized = path + ".linearized";
    {
        QPDF pdf;
        pdf.processFile(path.c_str());
        QPDFWriter writer(pdf, linearized.c_str());
        writer.setLinearization(true);
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.write();
    }
    fs::rename(linearized, path);
}

int exit_code(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Session_saves : public Proof_viewer {
protected:
    // Whether strace can inject failures here (a machine without it, or a sandbox that forbids tracing,
    // cannot).
    static bool can_inject_failures()
    {
        return std::system("strace -qq -o /dev/null -e inject=getpid:error=EIO true >/dev/null 2>&1") == 0;
    }

    struct Traced_session {
        int code;
        std::string original;  // the proof's bytes before
        std::string said;      // the run's error stream
    };
    // A proof at `path` with a second name (so that the new proof is copied over its own bytes) stamped
    // and saved once by lumora-host under strace with the options `faults`; the scratch files in this
    // test's folder.
    Traced_session stamp_and_save_under_strace(const std::string& path, const std::string& faults)
    {
        fs::create_hard_link(path, folder / "second.pdf");
        Traced_session session{0, bytes_of(path), {}};
        load();  // the display profile
        started.reset();
        folder.write("session.txt", "open " + script_word(path) + "\ntool rejected\nclick 100 100\nsave\n");
        const std::string command =
            "ASAN_OPTIONS=detect_leaks=0 LUMORA_TEMP='" + folder.path() + "' strace -f -qq -o /dev/null " + faults +
            " '" LUMORA_HOST_PROGRAM "' --plugin '" LUMORA_PLUGIN_PATH "' --registry '" +
            (folder / "registry").string() + "' --display-profile '" + (folder / "display.icc").string() + "' run '" +
            (folder / "session.txt").string() + "' >/dev/null 2>'" + (folder / "err.txt").string() + "'";
        session.code = exit_code(std::system(command.c_str()));
        session.said = bytes_of(folder / "err.txt");
        return session;
    }
};

// Gives page 1 of the proof at `path` an image of about `bytes` bytes that no filter shrinks, so that
// writing the proof takes a while, and a copy over its bytes many blocks. `ahead_of_the_profile` makes
// the catalogue refer to it too, under a key of its own that sorts before the output intents: the
// writer puts objects in the order it reaches them, so the image then lies between the information
// dictionary at the file's start and the output intent's profile near its end.
void add_large_image(const std::string& path, std::size_t bytes, bool ahead_of_the_profile = false)
{
    constexpr int width = 1024;
    const std::size_t height = std::max<std::size_t>(1, bytes / (3 * width));
    std::string pixels(3 * width * height, '\0');
    std::mt19937 random(7);
    for (char& byte : pixels) byte = static_cast<char>(random());
    const std::string with_image = path + ".image";
    {
        QPDF pdf;
        pdf.processFile(path.c_str());
        QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf, pixels);
        image.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        image.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        image.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(width));
        image.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(static_cast<long long>(height)));
        image.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
        image.getDict().replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        QPDFObjectHandle page = pdf.getAllPages().at(0);
        page.replaceKey("/Resources", QPDFObjectHandle::parse("<< /XObject << >> >>"));
        page.getKey("/Resources").getKey("/XObject").replaceKey("/Im1", image);
        if (ahead_of_the_profile) pdf.getRoot().replaceKey("/Bulk", image);
        QPDFWriter writer(pdf, with_image.c_str());
        writer.setStreamDataMode(qpdf_s_preserve);
        writer.write();
    }
    fs::rename(with_image, path);
}

// One session, run by the test below in a process of its own (as another user where the case asks):
// the proof at LUMORA_SESSION_PROOF opened, then a page stamped and saved five times, the script's exit code
// and the file's bytes after save N kept as N.code and N.pdf in LUMORA_SESSION_RESULTS.
TEST_F(Session_saves, DISABLED_StampAndSaveFiveTimes)
{
    const char* proof = std::getenv("LUMORA_SESSION_PROOF");
    const char* results = std::getenv("LUMORA_SESSION_RESULTS");
    ASSERT_NE(proof, nullptr);
    ASSERT_NE(results, nullptr);
    load();
    ASSERT_EQ(run("open " + script_word(proof) + "\n"), 0) << err.str();
    for (int save = 1; save <= saves_per_session; ++save) {
        // A page takes one verdict: each save stamps a page of its own.
        const int code = run("page " + std::to_string(save) + "\ntool rejected\nclick 100 100\nsave\n");
        const std::string result = std::string(results) + "/" + std::to_string(save);
        std::ofstream(result + ".code") << code << "\n" << err.str();
        std::ofstream(result + ".pdf", std::ios::binary) << bytes_of(proof);
    }
}

TEST_F(Session_saves, EveryKindOfFileReadsWholeAfterEverySaveOfASession)
{
    enum class Kind { plain, second_name, other_owner, read_only_folder, read_only_file };
    // A proof as another program wrote it puts its objects elsewhere than the viewer's saves do, so a
    // save that read stream data at the opened file's offsets from bytes a save changed would show.
    struct Case {
        const char* what;
        Kind kind;
        bool linearized;
    };
    const Case cases[] = {
        {"plain", Kind::plain, false},
        {"linearized by another program", Kind::plain, true},
        {"second name", Kind::second_name, true},
        {"another owner", Kind::other_owner, true},
        {"read-only folder", Kind::read_only_folder, true},
        {"read-only file", Kind::read_only_file, false},
    };
    // The sessions as another user need the superuser to hand files over and to become that user, and a
    // test program that user may run.
    const fs::path program = fs::read_symlink("/proc/self/exe");
    const std::string become_nobody =
        "setpriv --reuid=" + std::to_string(other_user) + " --regid=" + std::to_string(other_user) + " --clear-groups ";
    const bool can_be_nobody = geteuid() == 0 && std::system((become_nobody + "test -x '" + program.string() +
                                                              "' -a -r '" + LUMORA_PLUGIN_PATH + "' >/dev/null 2>&1")
                                                                 .c_str()) == 0;
    fs::permissions(folder.path(), fs::perms::all);
    load();  // the display profile the status command measures against
    started.reset();
    std::vector<std::string> not_run;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool as_nobody = c.kind == Kind::other_owner || c.kind == Kind::read_only_folder;
        if (as_nobody && !can_be_nobody) {
            not_run.push_back(c.what);
            continue;
        }
        std::string slug = c.what;
        std::replace(slug.begin(), slug.end(), ' ', '_');  // script lines part their words at spaces
        const fs::path place = folder / slug;
        const fs::path results = place / "results";
        const fs::path temp = place / "temp";
        const fs::path registry = place / "registry";
        fs::create_directories(results);
        fs::create_directories(temp);
        fs::create_directories(registry);
        for (const fs::path& open_to_all : {place, results, temp, registry}) {
            fs::permissions(open_to_all, fs::perms::all);
        }
        const fs::path file_folder = place / "proofs";
        fs::create_directories(file_folder);
        fs::permissions(file_folder, fs::perms::all);
        const std::string path = write(proof(saves_per_session), (fs::path(slug) / "proofs" / "proof.pdf").string());
        std::vector<fs::path> names = {path};
        if (c.linearized) {
            linearize(path);
        }
        switch (c.kind) {
        case Kind::plain:
            break;
        case Kind::second_name:
            fs::create_hard_link(path, file_folder / "second.pdf");
            names.push_back(file_folder / "second.pdf");
            break;
        case Kind::other_owner:
            // The reviewer may write the proof through its group, but cannot give a new file its owner.
            ASSERT_EQ(::chown(path.c_str(), 0, other_user), 0);
            ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
            break;
        case Kind::read_only_folder:
            ASSERT_EQ(::chown(path.c_str(), other_user, other_user), 0);
            fs::permissions(file_folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
            break;
        case Kind::read_only_file:
            ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
            break;
        }
        const std::string original = bytes_of(path);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);

        // The session is this test's own worker, not a test of its own: it leaves no test results or
        // thread census behind, which the other user could not write where this run keeps them, and
        // keeps its temporary files in the case's folder, which that user may write (TMPDIR may name a
        // folder of the running user's).
        const std::string command = (as_nobody ? become_nobody : std::string()) +
                                    "env -u GTEST_OUTPUT -u LUMORA_THREAD_CENSUS ASAN_OPTIONS=detect_leaks=0" +
                                    " TMPDIR='" + temp.string() + "' LUMORA_TEMP='" + temp.string() +
                                    "' LUMORA_REGISTRY_DIR='" + registry.string() + "' LUMORA_SESSION_PROOF='" + path +
                                    "' LUMORA_SESSION_RESULTS='" + results.string() + "' '" + program.string() +
                                    "' --gtest_also_run_disabled_tests"
                                    " --gtest_filter=Session_saves.DISABLED_StampAndSaveFiveTimes >'" +
                                    (place / "session.log").string() + "' 2>&1";
        ASSERT_EQ(exit_code(std::system(command.c_str())), 0) << bytes_of(place / "session.log");

        const bool saves = c.kind != Kind::read_only_file;
        for (int save = 1; save <= saves_per_session; ++save) {
            SCOPED_TRACE("after save " + std::to_string(save));
            const fs::path result = results / (std::to_string(save) + ".pdf");
            const std::string said = bytes_of(results / (std::to_string(save) + ".code"));
            if (!saves) {
                EXPECT_EQ(said.substr(0, 2), "2\n") << said;
                EXPECT_NE(said.find("read-only"), std::string::npos) << said;
                EXPECT_TRUE(bytes_of(result) == original) << "the read-only proof keeps every byte";
                continue;
            }
            EXPECT_EQ(said, "0\n");
            const auto check = pdf_builder::check(result.string());
            EXPECT_EQ(check.exit_code, 0) << check.report;
            QPDF read;
            read.processFile(result.c_str());
            for (int page = 0; page < saves_per_session; ++page) {
                EXPECT_EQ(pdf_builder::annotations(read, static_cast<std::size_t>(page)).size(), page < save ? 1U : 0U)
                    << "page " << page + 1;
            }
            // Every stream decodes, the output intent's profile among them.
            for (QPDFObjectHandle& object : read.getAllObjects()) {
                if (object.isStream()) {
                    EXPECT_NO_THROW(object.getStreamData(qpdf_dl_all));
                }
            }
            const std::string status_command =
                "'" LUMORA_HOST_PROGRAM "' --plugin '" LUMORA_PLUGIN_PATH "' --registry '" + registry.string() +
                "' --lang en_US --display-profile '" + (folder / "display.icc").string() + "' status '" +
                result.string() + "' >'" + (place / "status.txt").string() + "' 2>&1";
            EXPECT_EQ(exit_code(std::system(status_command.c_str())), 0);
            const std::string status = bytes_of(place / "status.txt");
            EXPECT_NE(status.find("This document is a valid Kelm Lumora."), std::string::npos) << status;
        }
        const std::string now = bytes_of(path);
        EXPECT_TRUE(now == bytes_of(results / (std::to_string(saves_per_session) + ".pdf")));
        for (const fs::path& name : names) {
            EXPECT_TRUE(bytes_of(name) == now) << name << " holds other contents";
        }
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        for (const fs::path& where : {file_folder, temp}) {
            for (const auto& entry : fs::directory_iterator(where)) {
                EXPECT_NE(entry.path().filename().string().front(), '~') << entry.path() << " was left behind";
            }
        }
    }
    if (!not_run.empty()) {
        std::string which;
        for (const std::string& what : not_run) which += " \"" + what + "\"";
        GTEST_SKIP() << "not run:" << which
                     << ": a session as another user needs the superuser, setpriv, and a build that user may run";
    }
}

// Stamp, save, save again, stamp another page and send: the send saves once more, and the proof, which has a second
// name and was linearized by another program, reads whole after all of it with both stamps sent.
TEST_F(Session_saves, StampSaveSaveAndSendLeaveAWholeProofUnderBothNames)
{
    lumora_test::Http_test_server server([](const lumora_test::Http_request&) {
        lumora_test::Http_reply reply;
        reply.status = 200;
        reply.reason = "OK";
        return reply;
    });
    proof_fixture::Proof p = proof(2);
    proof_fixture::set_entry(&p, "Vrk_Lumora_ColorServerURL", server.url("/jmf"));
    const std::string path = write(p);
    linearize(path);
    fs::create_hard_link(path, folder / "second.pdf");
    load();
    ASSERT_EQ(run("open " + script_word(path) + "\ntool rejected\nclick 100 100\nsave\nsave\n"), 0) << err.str();
    ASSERT_EQ(run("page 2\ntool rejected\nclick 100 100\ncommand 105\n"), 0) << err.str();
    ASSERT_EQ(server.requests().size(), 1U);
    EXPECT_EQ(err.str(), "");
    EXPECT_TRUE(bytes_of(folder / "second.pdf") == bytes_of(path));
    auto saved = read_back(path);
    for (std::size_t page = 0; page < 2; ++page) {
        auto stamps = pdf_builder::annotations(*saved, page);
        ASSERT_EQ(stamps.size(), 1U) << page;
        EXPECT_TRUE(stamps[0].getKey("/CSFeedback").isBool() && stamps[0].getKey("/CSFeedback").getBoolValue());
    }
    for (QPDFObjectHandle& object : saved->getAllObjects()) {
        if (object.isStream()) {
            EXPECT_NO_THROW(object.getStreamData(qpdf_dl_all));
        }
    }
}

// Two review sessions on one proof: this one opened it and saved a stamp, then another session opened
// it, stamped another page and saved. This session's next save would drop the other's stamp: it is
// refused, and the file is left as the other wrote it. Its own earlier save did not count as a change,
// whether the saves renamed a new file over the proof or copied over its bytes (a second name). The
// same holds for another program that changes one byte of the proof in place and puts its modification
// time back: the file's change time, which no program sets, tells.
TEST_F(Session_saves, ASaveOverAProofChangedSinceIsRefused)
{
    struct Case {
        const char* what;
        bool second_name;
        bool byte_in_place;  // else another session saves
    };
    const Case cases[] = {
        {"another session saved, by a rename", false, false},
        {"another session saved, over the proof's bytes (second name)", true, false},
        {"one byte changed in place, modification time put back", false, true},
        {"one byte changed in place, modification time put back, second name", true, true},
    };
    load();  // the display profile the other session measures against
    const fs::path registry = folder / "other_registry";
    fs::create_directories(registry);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name =
            std::string(c.second_name ? "linked" : "plain") + (c.byte_in_place ? "_byte" : "") + ".pdf";
        const std::string path = write(proof(3), name);
        if (c.second_name) {
            fs::remove(folder / "second.pdf");
            fs::create_hard_link(path, folder / "second.pdf");
        }
        err.str("");
        ASSERT_EQ(run("open " + script_word(path) + "\ntool rejected\nclick 100 100\nsave\n"), 0) << err.str();

        if (c.byte_in_place) {
            std::string bytes = bytes_of(path);
            const std::string value = "/Vrk_Lumora_MaxDeltaE (";
            const auto at = bytes.find(value);
            ASSERT_NE(at, std::string::npos);
            struct stat before {};
            ASSERT_EQ(::stat(path.c_str(), &before), 0);
            std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(static_cast<std::streamoff>(at + value.size()));
            file.put(bytes[at + value.size()] == '7' ? '8' : '7');
            file.close();
            // touch -r: the modification time as it was, to the nanosecond; the size is the same.
            const timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            struct stat after {};
            ASSERT_EQ(::stat(path.c_str(), &after), 0);
            ASSERT_EQ(after.st_size, before.st_size);
            ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        } else {
            folder.write("other.txt", "open " + script_word(path) + "\npage 2\ntool rejected\nclick 100 100\nsave\n");
            const std::string other =
                "ASAN_OPTIONS=detect_leaks=0 '" LUMORA_HOST_PROGRAM "' --plugin '" LUMORA_PLUGIN_PATH "' --registry '" +
                registry.string() + "' --display-profile '" + (folder / "display.icc").string() + "' run '" +
                (folder / "other.txt").string() + "' >/dev/null 2>'" + (folder / "other_err.txt").string() + "'";
            ASSERT_EQ(exit_code(std::system(other.c_str())), 0) << bytes_of(folder / "other_err.txt");
        }
        const std::string as_the_other_left_it = bytes_of(path);

        EXPECT_EQ(run("page 3\ntool rejected\nclick 100 100\nsave\n"), 2);
        EXPECT_NE(err.str().find("lumora-host: cannot save " + path + ": the file changed since it was opened"),
                  std::string::npos)
            << err.str();
        EXPECT_TRUE(bytes_of(path) == as_the_other_left_it);
        if (!c.byte_in_place) {
            auto saved = read_back(path);
            EXPECT_EQ(pdf_builder::annotations(*saved, 0).size(), 1U) << "this session's first save";
            EXPECT_EQ(pdf_builder::annotations(*saved, 1).size(), 1U) << "the other session's save";
            EXPECT_EQ(pdf_builder::annotations(*saved, 2).size(), 0U);
        }
        ASSERT_EQ(run("close\n"), 0) << err.str();
    }
}

// Review sessions started together on one proof, each stamping a page of its own and saving, with
// every sync of the disk made slow so that their saves overlap: in every round, the sessions that say
// they saved (exit 0) are exactly those whose stamps the proof holds, and the proof reads whole. The
// others are refused (exit 2): the file changed since they opened it or while they read it, or another
// session held it locked (saving it, or opening it). So no session's stamp is ever lost while it says it saved, whether the saves rename a new file
// over the proof or copy over its bytes (a second name). LUMORA_SESSION_ROUNDS sets the rounds (2 by
// default) and LUMORA_SESSION_IMAGE_MB the large proof's image (8 by default), for a longer run by hand.
TEST_F(Session_saves, SessionsSavingAtOnceSayTheySavedExactlyWhenTheirStampsAreKept)
{
    struct Case {
        const char* what;
        int sessions;
        bool large;
        bool second_name;
    };
    const Case cases[] = {
        {"4 sessions, a large proof, renamed over", 4, true, false},
        {"4 sessions, a large proof, copied over (second name)", 4, true, true},
        {"20 sessions, a small proof, renamed over", 20, false, false},
        {"20 sessions, a small proof, copied over (second name)", 20, false, true},
    };
    const char* rounds_setting = std::getenv("LUMORA_SESSION_ROUNDS");
    const int rounds = rounds_setting != nullptr ? std::max(1, std::atoi(rounds_setting)) : 2;
    const char* image_setting = std::getenv("LUMORA_SESSION_IMAGE_MB");
    const std::size_t image_bytes =
        static_cast<std::size_t>(image_setting != nullptr ? std::max(1, std::atoi(image_setting)) : 8) << 20;
    // Each sync of the disk waits 150 ms: the window between a save's last check and its replacement,
    // had nothing closed it.
    const std::string slow_sync = can_inject_failures() ? "strace -f -qq -o /dev/null -e trace=fsync,fdatasync "
                                                          "-e inject=fsync,fdatasync:delay_enter=150000 "
                                                        : "";
    load();  // the display profile
    started.reset();
    const fs::path temp = folder / "temp";
    fs::create_directories(temp);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path place = folder / (std::string(c.large ? "large" : "small") + (c.second_name ? "_linked" : ""));
        fs::create_directories(place);
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round + 1));
            const std::string path = (place / "proof.pdf").string();
            fs::remove(place / "second.pdf");
            proof_fixture::write_proof(proof(c.sessions), path);
            if (c.large) add_large_image(path, image_bytes);
            if (c.second_name) fs::create_hard_link(path, place / "second.pdf");
            std::vector<pid_t> sessions;
            for (int i = 0; i < c.sessions; ++i) {
                const fs::path own = place / ("session" + std::to_string(i));
                fs::create_directories(own / "registry");
                // Approved and rejected stamps by turns, each session on a page of its own.
                std::ofstream(own / "script.txt")
                    << "open " << script_word(path) << "\npage " << i + 1 << "\ntool "
                    << (i % 2 == 0 ? "approved" : "rejected") << "\nclick 100 100\nsave\nquit\n";
                const std::string command =
                    "ASAN_OPTIONS=detect_leaks=0 LUMORA_TEMP='" + temp.string() + "' " + slow_sync + "'" +
                    LUMORA_HOST_PROGRAM + "' --plugin '" + LUMORA_PLUGIN_PATH + "' --registry '" +
                    (own / "registry").string() + "' --display-profile '" + (folder / "display.icc").string() +
                    "' run '" + (own / "script.txt").string() + "' >/dev/null 2>'" + (own / "err.txt").string() + "'";
                const pid_t child = fork();
                if (child == 0) {
                    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
                    _exit(127);
                }
                ASSERT_GT(child, 0);
                sessions.push_back(child);
            }
            std::vector<int> codes;
            for (const pid_t child : sessions) {
                int status = 0;
                ASSERT_EQ(waitpid(child, &status, 0), child);
                codes.push_back(exit_code(status));
            }
            const auto check = pdf_builder::check(path);
            ASSERT_EQ(check.exit_code, 0) << check.report;
            QPDF saved;
            saved.processFile(path.c_str());
            int said_saved = 0;
            int stamps_kept = 0;
            for (int i = 0; i < c.sessions; ++i) {
                SCOPED_TRACE("session " + std::to_string(i));
                const std::string said = bytes_of(place / ("session" + std::to_string(i)) / "err.txt");
                const std::size_t stamps = pdf_builder::annotations(saved, static_cast<std::size_t>(i)).size();
                said_saved += codes[i] == 0 ? 1 : 0;
                stamps_kept += static_cast<int>(stamps);
                if (codes[i] == 0) {
                    EXPECT_EQ(stamps, 1U) << "said it saved, and its stamp is gone";
                    EXPECT_EQ(said, "");
                } else {
                    EXPECT_EQ(codes[i], 2) << said;
                    EXPECT_EQ(stamps, 0U) << "refused, yet its stamp is there";
                    EXPECT_TRUE(said.find("the file changed since it was opened") != std::string::npos ||
                                said.find("the file changed while it was being read") != std::string::npos ||
                                said.find("another program held the file locked") != std::string::npos ||
                                said.find("the file is locked by another program") != std::string::npos)
                        << said;
                }
            }
            EXPECT_EQ(said_saved, stamps_kept);
            EXPECT_GE(said_saved, 1) << "the first save always finds the file as it opened it";
            if (c.second_name) {
                EXPECT_TRUE(bytes_of(place / "second.pdf") == bytes_of(path));
            }
            for (const fs::path& where : {place, temp}) {
                for (const auto& entry : fs::directory_iterator(where)) {
                    EXPECT_NE(entry.path().filename().string().front(), '~') << entry.path() << " was left behind";
                }
            }
        }
    }
}

// Review sessions run one after another on a proof that streams of status reports read without a
// pause (each loop starts its next report as the last ends, so that some report holds the file at
// almost every moment): every session's save waits for the reports that hold the file, the reports
// that come meanwhile let it go first, and it saves; the proof keeps every session's stamp, and no
// report fails.
TEST_F(Session_saves, SessionsOneAfterAnotherSaveBesideStreamsOfStatusReports)
{
    constexpr int sessions = 4;
    load();  // the display profile
    started.reset();
    const std::string host_options = std::string("'") + LUMORA_HOST_PROGRAM + "' --plugin '" + LUMORA_PLUGIN_PATH +
                                     "' --display-profile '" + (folder / "display.icc").string() + "' --registry '";
    for (const int loops : {1, 5}) {
        SCOPED_TRACE(std::to_string(loops) + " loops of reports");
        const fs::path place = folder / ("loops" + std::to_string(loops));
        fs::create_directories(place / "registry");
        const std::string path = (place / "proof.pdf").string();
        proof_fixture::write_proof(proof(sessions), path);
        std::vector<pid_t> reporters;
        for (int i = 0; i < loops; ++i) {
            // Runs until the stop file is there; a report that fails leaves its words in failed<i>.
            const std::string loop = "while [ ! -e '" + (place / "stop").string() + "' ]; do " + host_options +
                                     (place / "registry").string() + "' status '" + path + "' >/dev/null 2>'" +
                                     (place / "err").string() + std::to_string(i) + "' || cat '" +
                                     (place / "err").string() + std::to_string(i) + "' >>'" +
                                     (place / "failed").string() + std::to_string(i) + "'; done";
            const pid_t child = fork();
            if (child == 0) {
                ::execl("/bin/sh", "sh", "-c", ("ASAN_OPTIONS=detect_leaks=0 exec sh -c \"" + loop + "\"").c_str(),
                        static_cast<char*>(nullptr));
                _exit(127);
            }
            ASSERT_GT(child, 0);
            reporters.push_back(child);
        }
        for (int i = 0; i < sessions; ++i) {
            SCOPED_TRACE("session " + std::to_string(i));
            std::ofstream(place / "session.txt")
                << "open " << script_word(path) << "\npage " << i + 1 << "\ntool approved\nclick 100 100\nsave\nquit\n";
            const std::string command = "ASAN_OPTIONS=detect_leaks=0 " + host_options + (place / "registry").string() +
                                        "' run '" + (place / "session.txt").string() + "' >/dev/null 2>'" +
                                        (place / "session.err").string() + "'";
            EXPECT_EQ(exit_code(std::system(command.c_str())), 0) << bytes_of(place / "session.err");
        }
        std::ofstream(place / "stop") << "";
        for (const pid_t child : reporters) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
        }
        for (int i = 0; i < loops; ++i) {
            EXPECT_FALSE(fs::exists(place / ("failed" + std::to_string(i))))
                << bytes_of(place / ("failed" + std::to_string(i)));
        }
        auto saved = read_back(path);
        for (int page = 0; page < sessions; ++page) {
            EXPECT_EQ(pdf_builder::annotations(*saved, static_cast<std::size_t>(page)).size(), 1U)
                << "page " << page + 1;
        }
    }
}

// A program that holds the proof locked while a session saves it: a reader (a shared lock, as any
// user who may read the file can take) makes the save wait for it and, held past the save's wait,
// fail, saying so; a lock held for writing (another save under way, or a program that locks the file
// for itself) refuses the save at once. Either way the file keeps every byte, and once the lock is let
// go the same session saves.
TEST_F(Session_saves, ALockHeldByAnotherProgramFailsTheSaveSayingWhoHoldsIt)
{
    struct Case {
        const char* what;
        int lock;
        const char* said;
    };
    const Case cases[] = {
        {"a reader", LOCK_SH,
         "replacing the document: a reader holds the file: another program or session kept it open for reading "
         "for the 2 seconds the save waits\n"},
        {"a writer", LOCK_EX, "replacing the document: the file is locked by another program\n"},
    };
    struct Wait_restored {
        ~Wait_restored() { win::File_save::wait_for_readers_at_most(std::chrono::seconds(30)); }
    } const restored;
    win::File_save::wait_for_readers_at_most(std::chrono::seconds(2));
    load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write(proof());
        ASSERT_EQ(run("open " + script_word(path) + "\ntool approved\nclick 100 100\n"), 0) << err.str();
        const std::string before = bytes_of(path);
        const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, c.lock), 0);
        err.str("");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(run("save\n"), 2);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_NE(err.str().find("lumora-host: cannot save " + path + ": " + c.said), std::string::npos) << err.str();
        EXPECT_TRUE(bytes_of(path) == before);
        if (c.lock == LOCK_SH) {
            EXPECT_GE(waited, std::chrono::seconds(2));
        }
        ::close(held);
        EXPECT_EQ(run("save\nclose\n"), 0) << err.str();
        EXPECT_EQ(pdf_builder::annotations(*read_back(path), 0).size(), 1U);
    }
}

// Status reports asked for while another session saves another proof over the proof's file, copying
// it over the file's bytes (a second name), every write of the copy slowed: each waits for the save and
// shows the report of the proof it wrote, whole, never that of a file half written over. The proofs
// hold a large image between their information dictionary and their profile, so that a copy half done
// would leave the one of the new proof and the other of the old.
TEST_F(Session_saves, StatusReportsAskedForWhileAProofIsCopiedOverTheFileWaitForIt)
{
    if (!can_inject_failures()) GTEST_SKIP() << "strace is not installed or may not trace here";
    constexpr int reports = 8;
    // Between the reports asked for: together they span the save's copy of the old and the new proof.
    constexpr int report_spacing_ms = 500;
    const char* image_setting = std::getenv("LUMORA_SESSION_IMAGE_MB");
    const std::size_t image_bytes =
        static_cast<std::size_t>(image_setting != nullptr ? std::max(1, std::atoi(image_setting)) : 8) << 20;
    const auto host_command = [this](const fs::path& registry, const std::string& what, const fs::path& results) {
        return std::string("'") + LUMORA_HOST_PROGRAM + "' --plugin '" + LUMORA_PLUGIN_PATH + "' --registry '" +
               registry.string() + "' --display-profile '" + (folder / "display.icc").string() + "' " + what + " >'" +
               results.string() + ".out' 2>'" + results.string() + ".err'";
    };
    const auto start = [](const std::string& command) {
        const pid_t child = fork();
        if (child == 0) {
            const std::string without_leak_check = "ASAN_OPTIONS=detect_leaks=0 " + command;
            ::execl("/bin/sh", "sh", "-c", without_leak_check.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return child;
    };
    load();  // the display profile
    started.reset();
    // Two proofs whose reports differ in the information values and in the profile's match.
    proof_fixture::Proof other = proof_fixture::standard_proof(proof_fixture::linear_rgb_profile(3, 40.0));
    proof_fixture::set_entry(&other, "Vrk_Lumora_OrigTitle", "Autumn brochure");
    const std::string proofs[] = {write(proof(), "first.pdf"), write(other, "other.pdf")};
    std::string shown_for[2];
    fs::create_directories(folder / "registry");
    for (int i = 0; i < 2; ++i) {
        add_large_image(proofs[i], image_bytes, true);
        const fs::path report = folder / ("report" + std::to_string(i));
        ASSERT_EQ(
            exit_code(std::system(host_command(folder / "registry", "status '" + proofs[i] + "'", report).c_str())), 0)
            << bytes_of(report.string() + ".err");
        shown_for[i] = bytes_of(report.string() + ".out");
        ASSERT_NE(shown_for[i].find("This document is a valid Kelm Lumora."), std::string::npos) << shown_for[i];
    }
    ASSERT_NE(shown_for[0], shown_for[1]);

    const fs::path place = folder / "proofs";
    fs::create_directories(place);
    const std::string path = (place / "proof.pdf").string();
    fs::copy_file(proofs[0], path);
    fs::create_hard_link(path, place / "second.pdf");
    folder.write("save.txt", "open " + script_word(proofs[1]) + "\nsave " + script_word(path) + "\nquit\n");
    fs::create_directories(folder / "temp");
    const pid_t saver =
        start("LUMORA_TEMP='" + (folder / "temp").string() +
              "' strace -f -qq -o /dev/null -e trace=pwrite64 -e inject=pwrite64:delay_exit=300000 " +
              host_command(folder / "saver_registry", "run '" + (folder / "save.txt").string() + "'", folder / "save"));
    ASSERT_GT(saver, 0);
    // The save holds the file's lock once it makes its copy of the old proof beside it.
    const auto copying = [&place] {
        for (const auto& entry : fs::directory_iterator(place)) {
            const std::string name = entry.path().filename().string();
            if (name.front() == '~' && name.size() > 4 && name.substr(name.size() - 4) == ".old") return true;
        }
        return false;
    };
    int status = 0;
    while (!copying() && waitpid(saver, &status, WNOHANG) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(copying()) << bytes_of(folder / "save.err");
    std::vector<pid_t> statuses;
    for (int i = 0; i < reports; ++i) {
        const fs::path own = folder / ("status" + std::to_string(i));
        fs::create_directories(own);
        statuses.push_back(start(host_command(own, "status '" + path + "'", own / "report")));
        std::this_thread::sleep_for(std::chrono::milliseconds(report_spacing_ms));
    }
    ASSERT_EQ(waitpid(saver, &status, 0), saver);
    EXPECT_EQ(exit_code(status), 0) << bytes_of(folder / "save.err");
    for (int i = 0; i < reports; ++i) {
        SCOPED_TRACE("report " + std::to_string(i));
        ASSERT_EQ(waitpid(statuses[static_cast<std::size_t>(i)], &status, 0), statuses[static_cast<std::size_t>(i)]);
        const fs::path own = folder / ("status" + std::to_string(i)) / "report";
        EXPECT_EQ(exit_code(status), 0) << bytes_of(own.string() + ".err");
        const std::string shown = bytes_of(own.string() + ".out");
        EXPECT_TRUE(shown == shown_for[1])
            << (shown == shown_for[0] ? "the report of the proof before the save"
                                      : "the report of a proof half written over:\n" + shown);
    }
    EXPECT_TRUE(bytes_of(place / "second.pdf") == bytes_of(path));
    const auto check = pdf_builder::check(path);
    EXPECT_EQ(check.exit_code, 0) << check.report;
}

// A save that copied the new proof over its own bytes is complete when deleting the copy of the old
// proof is refused: the run succeeds and names that copy as stale, so that nobody puts it back over
// the save.
TEST_F(Session_saves, ACompletedSaveNamesTheOldCopyItCouldNotDelete)
{
    if (!can_inject_failures()) GTEST_SKIP() << "strace is not installed or may not trace here";
    const std::string path = write(proof());
    // The session's first deletion is the save's of the copy of the old proof.
    const Traced_session session =
        stamp_and_save_under_strace(path, "-e trace=unlink -e inject=unlink:error=EACCES:when=1");
    EXPECT_EQ(session.code, 0);
    const std::string& said = session.said;
    const std::string named = "lumora-host: saved " + path + ", but could not delete ";
    const auto at = said.find(named);
    ASSERT_NE(at, std::string::npos) << said;
    const std::string stale = said.substr(at + named.size(), said.find(" (", at) - at - named.size());
    EXPECT_EQ(stale.rfind(folder.path() + "/~proof.pdf.", 0), 0U) << stale;
    EXPECT_NE(said.find(" (Permission denied): the save is complete and that file is stale; delete it, do not copy "
                        "it back\n",
                        at),
              std::string::npos)
        << said;
    EXPECT_TRUE(bytes_of(stale) == session.original) << stale;
    EXPECT_EQ(pdf_builder::annotations(*read_back(path), 0).size(), 1U);
    EXPECT_TRUE(bytes_of(folder / "second.pdf") == bytes_of(path));
}

// A disk that fails while the new proof is copied over its own bytes, and again when the old bytes are
// put back: the save fails, and its message names the copy of the old proof that it left whole, the
// only whole version there may be.
TEST_F(Session_saves, AFailedCopyThatCannotPutTheOldBytesBackNamesTheKeptCopy)
{
    if (!can_inject_failures()) GTEST_SKIP() << "strace is not installed or may not trace here";
    const std::string path = write(proof());
    // Every write at a place in the proof itself fails; the copy of its old bytes is another file.
    const Traced_session session =
        stamp_and_save_under_strace(path, "-P '" + path + "' -e trace=pwrite64 -e inject=pwrite64:error=EIO");
    EXPECT_EQ(session.code, 2);
    const std::string& said = session.said;
    const std::string named = "the old contents are kept whole in ";
    const auto at = said.find(named);
    ASSERT_NE(at, std::string::npos) << said;
    const std::string kept = said.substr(at + named.size(), said.find('\n', at) - at - named.size());
    EXPECT_EQ(kept.rfind(folder.path() + "/~proof.pdf.", 0), 0U) << kept;
    EXPECT_TRUE(bytes_of(kept) == session.original) << kept;
    EXPECT_TRUE(bytes_of(folder / "second.pdf") == bytes_of(path));
}

}  // namespace
