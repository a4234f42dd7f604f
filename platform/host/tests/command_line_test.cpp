// The lumora-host program as its user meets it: the command line it reads, what it says when it
// cannot, and its exit codes (0 every action ran, whatever the report says; 2 a command line it
// cannot read or an action that failed; 3 a plug-in that does not load). The program cases run the
// built lumora-host, and the fixture builder that writes the proofs it is run on.
#include "command_line.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "host/viewer.h"
#include "host_program.h"
#include "plugin_probe_kept.h"
#include "tests/support/pdf_builder.h"
#include "tests/support/temp_folder.h"

namespace {

bool read(const std::vector<const char*>& args, host::Command_line& line, std::string& said)
{
    std::ostringstream err;
    const bool ok = host::read_command_line(args, line, err);
    said = err.str();
    return ok;
}

TEST(Command_line, ReadsOptionsThenTheCommandAndItsOperand)
{
    host::Command_line line;
    line.plugin = "default.api";
    std::string said;
    ASSERT_TRUE(read({"--lang", "de_DE", "--color-management", "off", "--user", "Ana", "--registry", "reg",
                      "--display-profile", "d.icc", "status", "proof.pdf"},
                     line, said));
    EXPECT_EQ(said, "");
    EXPECT_EQ(line.plugin, "default.api");  // a default stays unless an option sets it
    EXPECT_EQ(line.options.lang, "de_DE");
    EXPECT_FALSE(line.options.color_management);
    EXPECT_EQ(line.options.user, "Ana");
    EXPECT_EQ(line.options.registry, "reg");
    EXPECT_EQ(line.options.display_profile, "d.icc");
    EXPECT_EQ(line.command, "status");
    EXPECT_EQ(line.operand, "proof.pdf");

    ASSERT_TRUE(read({"--plugin", "other.api", "run", "actions.txt"}, line, said));
    EXPECT_EQ(line.plugin, "other.api");
    EXPECT_EQ(line.command, "run");
    EXPECT_EQ(line.operand, "actions.txt");
}

TEST(Command_line, WhatCannotBeReadIsNamedAndTheLineIsLeftAsItWas)
{
    struct Case {
        std::vector<const char*> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--colour-management", "on", "status", "a.pdf"}, "lumora-host: unknown option --colour-management\n"},
        {{"--plugin=x.api", "status", "a.pdf"}, "lumora-host: unknown option --plugin=x.api\n"},
        {{"-h", "status", "a.pdf"}, "lumora-host: unknown option -h\n"},
        {{"--color-management", "yes", "status", "a.pdf"},
         "lumora-host: --color-management takes on or off, not \"yes\"\n"},
        {{"status", "a.pdf", "--lang", "de_DE"},
         "lumora-host: \"--lang\" after status a.pdf: the options come before the command, which takes one "
         "argument\n"},
        {{"--lang"}, "lumora-host: --lang needs a value\n"},
        {{}, "lumora-host: no command given (status PDF, or run SCRIPT)\n"},
        {{"--user", "Ana"}, "lumora-host: no command given (status PDF, or run SCRIPT)\n"},
        {{"check", "a.pdf"}, "lumora-host: unknown command \"check\" (status PDF, or run SCRIPT)\n"},
        {{"status"}, "lumora-host: status needs the PDF to check\n"},
        {{"run"}, "lumora-host: run needs the script to run\n"},
    };
    for (const Case& c : cases) {
        host::Command_line line;
        line.options.lang = "en_US";
        std::string said;
        EXPECT_FALSE(read(c.args, line, said)) << c.says;
        EXPECT_EQ(said, c.says);
        EXPECT_EQ(line.options.lang, "en_US") << c.says;
        EXPECT_EQ(line.command, "") << c.says;
    }
}

// A script buffer that hands out its text and then fails to read, as a file does on an I/O error.
class Failing_script final : public std::streambuf {
public:
    explicit Failing_script(std::string text) : text_(std::move(text))
    {
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

protected:
    int_type underflow() override { throw std::ios_base::failure("read error"); }

private:
    std::string text_;
};

// Scripts end at their end, not at the first line that cannot be read: a read error or an overlong
// line stops the run with its line number, and nothing after it runs.
TEST(Script, LinesThatCannotBeReadStopTheRunWithTheirNumber)
{
    std::ostringstream out;
    std::ostringstream err;
    host::Viewer viewer{host::Viewer_options{}, out, err};
    const std::string longest = "#" + std::string(host::script_max_line_bytes - 1, 'x');
    struct Case {
        const char* name;
        std::string text;
        int code;
        std::string says;
    };
    const Case cases[] = {
        {"comments only", "# a\n\n# b", 0, ""},
        {"a line as long as allowed", "# a\n" + longest + "\n" + longest, 0, ""},
        {"a line one byte longer", "# a\n# b\n# c\n" + longest + "x\nsave\n", 2,
         "lumora-host: line 4: longer than " + std::to_string(host::script_max_line_bytes) + " bytes\n"},
    };
    for (const Case& c : cases) {
        err.str("");
        std::istringstream in(c.text);
        EXPECT_EQ(host::run_script(viewer, in, err), c.code) << c.name;
        EXPECT_EQ(err.str(), c.says) << c.name;
    }
    Failing_script failing("# a\n# b\n");
    std::istream in(&failing);
    err.str("");
    EXPECT_EQ(host::run_script(viewer, in, err), 2);
    EXPECT_EQ(err.str(), "lumora-host: cannot read line 3 of the script\n");
}

TEST(Lumora_host_program, SaysWhatIsWrongWithItsCommandLineBeforeTheUsage)
{
    Temp_folder folder{"lumora_host_program"};
    const Program_run run = run_program(folder, {"--color-management", "maybe", "status", "a.pdf"});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, std::string("lumora-host: --color-management takes on or off, not \"maybe\"\n") +
                           host::command_line_usage);
}

TEST(Lumora_host_program, ExitsZeroOnceTheReportIsShownWhateverItSays)
{
    Temp_folder folder{"lumora_host_program"};
    const std::string plain = (folder / "plain.pdf").string();
    pdf_builder::write(plain, {{}});
    const Program_run run = run_program(folder, {"--plugin", LUMORA_PLUGIN_PATH, "--lang", "en_US", "status", plain});
    // The report is the system's own text: the document is no proof, and the match fails its minimum.
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("This document is not an Kelm Lumora."), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("(failed specified minimum!)"), std::string::npos) << run.out;
}

TEST(Lumora_host_program, AFolderIsNamedAsAFolder)
{
    Temp_folder folder{"lumora_host_program"};
    const std::string inside = (folder / "documents").string();
    std::filesystem::create_directories(inside);
    const Program_run status = run_program(folder, {"--plugin", LUMORA_PLUGIN_PATH, "status", inside});
    EXPECT_EQ(status.code, 2);
    EXPECT_NE(status.err.find("lumora-host: cannot open " + inside + ": it is a folder, not a PDF file\n"),
              std::string::npos)
        << status.err;
    const Program_run script = run_program(folder, {"--plugin", LUMORA_PLUGIN_PATH, "run", inside});
    EXPECT_EQ(script.code, 2);
    EXPECT_EQ(script.err, "lumora-host: cannot read " + inside + ": it is a folder, not a script\n");
}

TEST(Lumora_host_program, AScriptThatCannotBeOpenedSaysWhy)
{
    Temp_folder folder{"lumora_host_program"};
    const std::string absent = (folder / "absent.txt").string();
    const Program_run script = run_program(folder, {"--plugin", LUMORA_PLUGIN_PATH, "run", absent});
    EXPECT_EQ(script.code, 2);
    EXPECT_EQ(script.err, "lumora-host: cannot read " + absent + ": No such file or directory\n");
}

// A pipe would block the open until a writer came and a device like /dev/zero never ends: the
// document and the script must be regular files, and the run ends at once saying why.
TEST(Lumora_host_program, DocumentsAndScriptsMustBeRegularFiles)
{
    Temp_folder folder{"lumora_host_program"};
    const std::string pipe = (folder / "pipe").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/zero"), pipe}) {
        const Program_run status = run_program(folder, {"--plugin", LUMORA_PLUGIN_PATH, "status", path});
        EXPECT_EQ(status.code, 2) << path;
        EXPECT_NE(status.err.find("lumora-host: cannot open " + path + ": it is not a regular file\n"),
                  std::string::npos)
            << status.err;
        const Program_run script = run_program(folder, {"--plugin", LUMORA_PLUGIN_PATH, "run", path});
        EXPECT_EQ(script.code, 2) << path;
        EXPECT_EQ(script.err, "lumora-host: cannot read " + path + ": it is not a regular file\n");
    }
}

// What shows no PDF header ("%PDF-") where the PDF library looks for one, in its first 1024 bytes, is
// no PDF file: it is refused before anything else of it is read, however large it is; an empty file
// is said to be empty. A header the library finds after a little leading text is taken as it takes
// it.
TEST(Lumora_host_program, WhatHasNoPdfHeaderNearItsStartIsRefusedUnread)
{
    Temp_folder folder{"lumora_host_program"};
    const std::string pdf = (folder / "plain.pdf").string();
    pdf_builder::write(pdf, {{}});
    const std::string document = folder.read("plain.pdf");
    struct Case {
        const char* what;
        std::string start;    // the file's bytes
        std::uint64_t zeros;  // then as many zero bytes, left unwritten (a sparse file)
        bool taken;
    };
    const Case cases[] = {
        {"an empty file", "", 0, false},
        {"4 GiB of zeros", "", std::uint64_t{4} << 30, false},
        {"text", "Proof of the spring brochure\n", 0, false},
        {"a header after 1019 bytes of text", std::string(1019, 'x') + document, 0, true},
        {"a header after 1024 bytes of text", std::string(1024, 'x') + document, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (folder / "candidate.pdf").string();
        folder.write("candidate.pdf", c.start);
        if (c.zeros != 0) {
            ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.start.size() + c.zeros)), 0);
        }
        const Program_run run = run_program(folder, {"--plugin", LUMORA_PLUGIN_PATH, "status", path});
        if (c.taken) {
            EXPECT_EQ(run.code, 0) << run.err;
        } else {
            EXPECT_EQ(run.code, 2);
            const std::string why = c.start.empty() && c.zeros == 0
                                        ? "it is empty"
                                        : "it is not a PDF file (no \"%PDF-\" in its first 1024 bytes)";
            EXPECT_NE(run.err.find("lumora-host: cannot open " + path + ": " + why + "\n"), std::string::npos)
                << run.err;
        }
    }
}

// A proof that another program copies over in place (emptied, then written whole) while `status` opens
// it is never taken for a file of another kind: each open reads it whole, or says that it changed
// while it was read, or that it was empty when it was opened.
TEST(Lumora_host_program, AProofCopiedOverWhileItIsOpenedIsNotCalledNoPdf)
{
    Temp_folder folder{"lumora_host_program"};
    const std::string pdf = (folder / "proof.pdf").string();
    pdf_builder::write(pdf, {{}});
    const std::string document = folder.read("proof.pdf");
    std::atomic<bool> stop{false};
    std::thread copier([&] {
        while (!stop) {
            const int fd = ::open(pdf.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0) continue;
            const bool whole = ::write(fd, document.data(), document.size()) == static_cast<ssize_t>(document.size());
            ::close(fd);
            if (!whole) return;
        }
    });
    for (int i = 0; i < 40; ++i) {
        const Program_run run = run_program(folder, {"--plugin", LUMORA_PLUGIN_PATH, "status", pdf});
        EXPECT_TRUE(run.code == 0 || run.code == 2) << run.code;
        EXPECT_EQ(run.err.find("not a PDF file"), std::string::npos) << run.err;
    }
    stop = true;
    copier.join();
}

// Under a file-size limit the save's write fails with EFBIG instead of the signal ending the program:
// the save says why, exits 2, removes its temporary file and keeps the original.
TEST(Lumora_host_program, ASaveOverTheFileSizeLimitFailsAndKeepsTheOriginal)
{
    Temp_folder folder{"lumora_host_program"};
    const std::string pdf = (folder / "many.pdf").string();
    pdf_builder::write(pdf, std::vector<pdf_builder::Page_annots>(1500));
    const std::string original = folder.read("many.pdf");
    ASSERT_GT(original.size(), 60U * 1024U);
    folder.write("save.txt", "open " + script_word(pdf) + "\nsave\n");
    const Program_run run =
        run_program(folder, {"--plugin", LUMORA_PLUGIN_PATH, "run", (folder / "save.txt").string()}, "ulimit -f 40; ");
    EXPECT_EQ(run.code, 2) << run.err;
    EXPECT_NE(run.err.find("cannot save " + pdf + ": writing the document: File too large"), std::string::npos)
        << run.err;
    EXPECT_EQ(folder.read("many.pdf"), original);
    // The save's own files, named "~NAME.PID.N...", are gone from beside the proof.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.rfind('~', 0), std::string::npos) << entry.path();
    }
}

TEST(Lumora_host_program, APlugInThatDoesNotLoadExitsWithThree)
{
    Temp_folder folder{"lumora_host_program"};
    const Program_run run = run_program(folder, {"--plugin", (folder / "missing.api").string(), "status", "a.pdf"});
    EXPECT_EQ(run.code, 3);
    EXPECT_EQ(run.err.rfind("lumora-host: ", 0), 0U) << run.err;
}

// The bytes of the plug-in's program header `index`.
ElfW(Phdr) program_header(const std::string& plugin, std::size_t index)
{
    ElfW(Ehdr) header{};
    std::memcpy(&header, plugin.data(), sizeof header);
    ElfW(Phdr) segment{};
    std::memcpy(&segment, plugin.data() + header.e_phoff + index * sizeof segment, sizeof segment);
    return segment;
}

// The plug-in's bytes with the first program header of `type` changed by `change`, the file's size
// kept: damage in place.
std::string with_segment(const std::string& plugin, std::uint32_t type, void (*change)(ElfW(Phdr) &))
{
    ElfW(Ehdr) header{};
    std::memcpy(&header, plugin.data(), sizeof header);
    std::string bytes = plugin;
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment = program_header(plugin, i);
        if (segment.p_type != type) continue;
        change(segment);
        std::memcpy(bytes.data() + header.e_phoff + i * sizeof segment, &segment, sizeof segment);
        return bytes;
    }
    ADD_FAILURE() << "no program header of type " << type;
    return bytes;
}

// The plug-in's bytes with the memory of its loadable segment before the last reaching `past` bytes
// beyond the last one's end, in place.
std::string with_segment_reaching_past_the_last(const std::string& plugin, ElfW(Xword) past)
{
    ElfW(Ehdr) header{};
    std::memcpy(&header, plugin.data(), sizeof header);
    std::vector<std::size_t> loadable;
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        if (program_header(plugin, i).p_type == PT_LOAD) loadable.push_back(i);
    }
    std::string bytes = plugin;
    if (loadable.size() < 2) {
        ADD_FAILURE() << "fewer than two loadable segments";
        return bytes;
    }
    const ElfW(Phdr) last = program_header(plugin, loadable.back());
    const std::size_t index = loadable[loadable.size() - 2];
    ElfW(Phdr) segment = program_header(plugin, index);
    segment.p_memsz = last.p_vaddr + last.p_memsz + past - segment.p_vaddr;
    std::memcpy(bytes.data() + header.e_phoff + index * sizeof segment, &segment, sizeof segment);
    return bytes;
}

// The plug-in's bytes with the memory of its last loadable segment grown by `more` bytes, in place.
std::string with_last_segment_grown(const std::string& plugin, ElfW(Xword) more)
{
    ElfW(Ehdr) header{};
    std::memcpy(&header, plugin.data(), sizeof header);
    std::size_t last = header.e_phnum;
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        if (program_header(plugin, i).p_type == PT_LOAD) last = i;
    }
    std::string bytes = plugin;
    if (last == header.e_phnum) {
        ADD_FAILURE() << "no loadable segment";
        return bytes;
    }
    ElfW(Phdr) segment = program_header(plugin, last);
    segment.p_memsz += more;
    std::memcpy(bytes.data() + header.e_phoff + last * sizeof segment, &segment, sizeof segment);
    return bytes;
}

// The plug-in's bytes with the dynamic entry of `tag` changed by `change`, in place.
template <typename Change>
std::string with_dynamic_entry(const std::string& plugin, ElfW(Sxword) tag, Change change)
{
    ElfW(Ehdr) header{};
    std::memcpy(&header, plugin.data(), sizeof header);
    std::string bytes = plugin;
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        const ElfW(Phdr) segment = program_header(plugin, i);
        if (segment.p_type != PT_DYNAMIC) continue;
        for (std::size_t at = segment.p_offset; at + sizeof(ElfW(Dyn)) <= segment.p_offset + segment.p_filesz;
             at += sizeof(ElfW(Dyn))) {
            ElfW(Dyn) entry{};
            std::memcpy(&entry, bytes.data() + at, sizeof entry);
            if (entry.d_tag == DT_NULL) break;
            if (entry.d_tag != tag) continue;
            change(entry);
            std::memcpy(bytes.data() + at, &entry, sizeof entry);
            return bytes;
        }
    }
    ADD_FAILURE() << "no dynamic entry of tag " << tag;
    return bytes;
}

// The address the plug-in's dynamic entry of `tag` holds.
ElfW(Addr) dynamic_address(const std::string& plugin, ElfW(Sxword) tag)
{
    ElfW(Addr) address = 0;
    with_dynamic_entry(plugin, tag, [&](const ElfW(Dyn) & entry) { address = entry.d_un.d_ptr; });
    return address;
}

// The plug-in's bytes with its ELF header changed by `change`.
std::string with_header(const std::string& plugin, void (*change)(ElfW(Ehdr) &))
{
    ElfW(Ehdr) header{};
    std::memcpy(&header, plugin.data(), sizeof header);
    change(header);
    std::string bytes = plugin;
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

// Where the plug-in's last loadable segment ends in its file.
std::size_t end_of_loadable_segments(const std::string& plugin)
{
    ElfW(Ehdr) header{};
    std::memcpy(&header, plugin.data(), sizeof header);
    std::size_t end = 0;
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment{};
        std::memcpy(&segment, plugin.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_type == PT_LOAD) {
            end = std::max<std::size_t>(end, segment.p_offset + segment.p_filesz);
        }
    }
    return end;
}

TEST(Lumora_host_program, ADamagedPlugInIsRefusedWithThreeAndItsReason)
{
    // The loader would map pages past the end of a cut-short file and die of a bus error inside it.
    std::ifstream in(LUMORA_PLUGIN_PATH, std::ios::binary);
    const std::string plugin((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(plugin.size(), std::size_t{128 * 1024});
    const std::size_t segments_end = end_of_loadable_segments(plugin);
    ASSERT_GT(segments_end, std::size_t{8 * 1024});
    const std::string cut_short = ": a loadable segment ends past the end of the file";
    struct Case {
        const char* what;
        std::string bytes;
        std::string reason;  // what the message says after the path
    };
    const Case cases[] = {
        {"cut to 64 KiB", plugin.substr(0, 64 * 1024), cut_short + " (65536 bytes): the file is cut short"},
        {"cut 4 KiB short of its segments", plugin.substr(0, segments_end - 4096), cut_short},
        {"for another machine", with_header(plugin, [](ElfW(Ehdr) & h) { h.e_machine = EM_MIPS; }),
         ": it is an ELF file for another kind of machine"},
        {"a program", with_header(plugin, [](ElfW(Ehdr) & h) { h.e_type = ET_EXEC; }),
         ": it is an ELF file but not a shared object"},
        {"program headers past its end", with_header(plugin, [](ElfW(Ehdr) & h) { h.e_phoff = ~ElfW(Off){0} - 8; }),
         ": its program headers are damaged or lie past the end of the file"},
        // The loader would say no more of it than of a mapping refused under a limit.
        {"its segments spanning more memory than a process has", with_last_segment_grown(plugin, ElfW(Xword){1} << 48),
         ": its loadable segments span more memory than a process has ("},
        {"an ELF header cut short", plugin.substr(0, 20), ": it is not an ELF file"},
        {"empty", "", ": it is not an ELF file"},
        {"text", "PlugInMain\n", ": it is not an ELF file"},
    };
    Temp_folder folder{"lumora_host_program"};
    for (const Case& c : cases) {
        const std::string path = (folder / "Damaged.api").string();
        folder.write("Damaged.api", c.bytes);
        const Program_run run = run_program(folder, {"--plugin", path, "status", "a.pdf"});
        EXPECT_EQ(run.code, 3) << c.what;
        EXPECT_EQ(run.err.rfind("lumora-host: cannot load " + path + c.reason, 0), 0U) << c.what << ": " << run.err;
    }
    // A whole shared object passes the check and is refused for what it exports.
    const std::string resources = (std::filesystem::path(LUMORA_PLUGIN_PATH).parent_path() / "Lumora.DEU").string();
    const Program_run run = run_program(folder, {"--plugin", resources, "status", "a.pdf"});
    EXPECT_EQ(run.code, 3);
    EXPECT_EQ(run.err, "lumora-host: " + resources + " exports no PlugInMain\n");
}

// The fixture builder, as docs/making-a-proof.md has its user run it beside lumora-host, where
// --display-profile names a profile to read: it writes new files only, so a command copied from one to
// the other never replaces the profile it names, nor a proof. A refused run writes nothing at all,
// whichever of the two files it could not make.
TEST(Proof_builder_program, WritesNewFilesOnlyAndSaysSo)
{
    Temp_folder folder{"proof_builder_program"};
    const auto at = [&](const char* name) { return (folder / name).string(); };
    folder.write("display.icc", "the monitor's own profile");
    folder.write("proof.pdf", "a proof already there");
    std::filesystem::create_symlink(folder / "nowhere" / "x.icc", folder / "dangling.icc");
    const auto exists = [](const std::string& path) {
        return "proof-builder: " + path + " exists; the builder writes new files only and never over one\n";
    };
    struct Case {
        const char* what;
        std::string display, out;
        int code;
        std::string message;
    };
    // The proof is made first: a profile that cannot be made must take it back.
    const Case cases[] = {
        {"an existing display profile", at("display.icc"), at("new.pdf"), 1, exists(at("display.icc"))},
        {"an existing proof", at("new.icc"), at("proof.pdf"), 1, exists(at("proof.pdf"))},
        {"a link that leads nowhere", at("dangling.icc"), at("new.pdf"), 1, exists(at("dangling.icc"))},
        {"the proof's own name spelt otherwise", at("./new.pdf"), at("new.pdf"), 2,
         "proof-builder: the proof and the display profile cannot both be written to " + at("./new.pdf") + "\n"},
        {"a profile in a folder that is missing", at("nowhere/new.icc"), at("new.pdf"), 1,
         "proof-builder: cannot write " + at("nowhere/new.icc") + ": No such file or directory\n"},
        {"a proof in a folder that is missing", at("new.icc"), at("nowhere/new.pdf"), 1,
         "proof-builder: cannot write " + at("nowhere/new.pdf") + ": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Program_run run =
            run_command(folder, LUMORA_PROOF_BUILDER_PROGRAM, {"--display-profile", c.display, c.out});
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(folder.read("display.icc"), "the monitor's own profile");
        EXPECT_EQ(folder.read("proof.pdf"), "a proof already there");
        for (const char* name : {"new.pdf", "new.icc", "nowhere"})
            EXPECT_FALSE(std::filesystem::exists(at(name))) << name;
    }
    // New files are written, and make a proof lumora-host checks against that display profile.
    const std::vector<std::string> fresh{"--display-profile", at("fresh.icc"), at("fresh.pdf")};
    const Program_run made = run_command(folder, LUMORA_PROOF_BUILDER_PROGRAM, fresh);
    ASSERT_EQ(made.code, 0) << made.err;
    const Program_run checked = run_program(folder, {"--plugin", LUMORA_PLUGIN_PATH, "--lang", "en_US",
                                                     "--display-profile", at("fresh.icc"), "status", at("fresh.pdf")});
    EXPECT_EQ(checked.code, 0) << checked.err;
    EXPECT_NE(checked.out.find("This document is a valid"), std::string::npos) << checked.out;
    const std::string profile = folder.read("fresh.icc");
    EXPECT_EQ(run_command(folder, LUMORA_PROOF_BUILDER_PROGRAM, fresh).code, 1);
    EXPECT_EQ(folder.read("fresh.icc"), profile);
    // The usage says what it writes.
    const Program_run usage = run_command(folder, LUMORA_PROOF_BUILDER_PROGRAM, {});
    EXPECT_EQ(usage.code, 2);
    EXPECT_NE(usage.err.find("Writes the proof document OUT.pdf and, with --display-profile, an sRGB display profile "
                             "to FILE"),
              std::string::npos)
        << usage.err;
}

// Damage in place: the file keeps its size and its segments, but what they say is broken. Loaded into
// the viewer's own process it would end it with a signal (a wild read) or the loader's exit 127 (one
// of its assertions): a segment larger in the file than in memory or reaching into the memory of
// another is refused by the file check, what the check does not read (the dynamic section and the
// tables it points to) by the trial load in a child process, with exit 3 and what happened. Pipes and
// devices are refused by name, before an open that would wait for a writer. Each run is bounded: a
// host that hangs fails the case.
TEST(Lumora_host_program, APlugInDamagedInPlaceOrNoFileIsRefusedWithThree)
{
    std::ifstream in(LUMORA_PLUGIN_PATH, std::ios::binary);
    const std::string plugin((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(plugin.size(), std::size_t{128 * 1024});
    Temp_folder folder{"lumora_host_program"};
    const std::string pipe = (folder / "Pipe.api").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string inside = (folder / "Folder.api").string();
    std::filesystem::create_directories(inside);
    struct Case {
        const char* what;
        std::string bytes;  // written to Damaged.api; none: `path` as it is
        std::string path;
        std::string reason;  // what the message says after the path; empty: any reason
    };
    const Case cases[] = {
        {"its dynamic section outside every loadable segment",
         with_segment(plugin, PT_DYNAMIC,
                      [](ElfW(Phdr) & s) { s.p_vaddr = s.p_paddr = s.p_vaddr + (ElfW(Addr){1} << 36); }),
         {},
         {}},
        {"a segment's memory size below its file size",
         with_segment(plugin, PT_LOAD, [](ElfW(Phdr) & s) { s.p_memsz = s.p_filesz / 4; }),
         {},
         ": a loadable segment is larger in the file than in memory: the file is damaged"},
        // The loader's fresh pages for that segment's memory went past its reservation, over whatever
        // lay there: a signal once the report was shown.
        {"a segment's memory reaching past the last one's end",
         with_segment_reaching_past_the_last(plugin, 256 * 1024),
         {},
         ": its loadable segments overlap or are out of order: the file is damaged"},
        {"its string table far outside the file",
         with_dynamic_entry(plugin, DT_STRTAB, [](ElfW(Dyn) & d) { d.d_un.d_ptr += ElfW(Addr){1} << 36; }),
         {},
         {}},
        {"a pipe", {}, pipe, ": it is not a regular file"},
        {"a device", {}, "/dev/zero", ": it is not a regular file"},
        {"a folder", {}, inside, ": it is a folder, not a plug-in file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = c.path;
        if (path.empty()) {
            path = (folder / "Damaged.api").string();
            folder.write("Damaged.api", c.bytes);
        }
        const Program_run run = run_program(folder, {"--plugin", path, "status", "a.pdf"}, "timeout -s KILL 120 ");
        EXPECT_EQ(run.code, 3) << run.err;
        const std::string said = "lumora-host: cannot load " + path + c.reason;
        EXPECT_EQ(run.err.rfind(said, 0), 0U) << run.err;
        if (!c.reason.empty()) {
            EXPECT_EQ(run.err, said + "\n");
        }
    }
}

// The folders the dynamic loader of this process says it looks in below every folder it searches,
// before the folder itself ("--help"): the capability subfolders it marks as searched, glibc-hwcaps's
// and the older ones, those alone and below one another (tls/x86_64/x86_64, say). None when it does
// not say.
std::vector<std::string> capability_subfolders()
{
    Dl_info loader{};
    if (::dladdr(reinterpret_cast<void*>(::getauxval(AT_BASE)), &loader) == 0 || loader.dli_fname == nullptr) return {};
    const Temp_folder folder{"loader_help"};
    const Program_run help = run_command(folder, loader.dli_fname, {"--help"});
    std::vector<std::string> hwcaps;
    std::vector<std::string> legacy;
    std::vector<std::string>* section = nullptr;
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Subdirectories of glibc-hwcaps", 0) == 0) {
            section = &hwcaps;
        } else if (line.rfind("Legacy HWCAP subdirectories", 0) == 0) {
            section = &legacy;
        } else if (line.rfind("  ", 0) != 0) {
            section = nullptr;
        } else if (section != nullptr && line.find("searched") != std::string::npos) {
            section->push_back(line.substr(2, line.find(' ', 2) - 2));
        }
    }
    std::vector<std::string> subfolders;
    for (const std::string& name : hwcaps) subfolders.push_back("glibc-hwcaps/" + name);
    for (const std::string& first : legacy) {
        subfolders.push_back(first);
        for (const std::string& second : legacy) {
            subfolders.push_back(first + "/" + second);
            for (const std::string& third : legacy) subfolders.push_back(first + "/" + second + "/" + third);
        }
    }
    std::sort(subfolders.begin(), subfolders.end());
    subfolders.erase(std::unique(subfolders.begin(), subfolders.end()), subfolders.end());
    return subfolders;
}

// A plug-in that needs a library beside it passes its trial, and is not tried again while it and that
// library stay the same: with its pass kept, the viewer loads the library by the path the trial found
// it at, then the plug-in, and the loader searches no folder for it. A library of that name with a
// constructor that aborts put, after the pass, into a folder the loader searches first (a capability
// subfolder the loader names, beside the plug-in or in a folder of LD_LIBRARY_PATH, or that folder
// itself) is not loaded at all. The library replaced by a partial update, or another folder first on
// the loader's search path, means a new trial: the child dies of it, and lumora-host refuses the
// plug-in with exit 3 instead of dying of it itself.
TEST(Lumora_host_program, APlugInWhoseLibraryWouldBeAnotherAfterItsPassIsTriedAgain)
{
    Temp_folder folder{"lumora_host_program"};
    const std::string library_name = std::filesystem::path(LUMORA_TRIAL_LIBRARY_PATH).filename().string();
    const std::string aborting_folder =
        std::filesystem::path(LUMORA_TRIAL_LIBRARY_ABORTING_PATH).parent_path().string();
    const std::vector<std::string> subfolders = capability_subfolders();
    struct Case {
        const char* what;
        bool replaced;        // the library beside the plug-in replaced by the aborting one
        bool put_first;       // the aborting one copied into the folder "first" beside the plug-in
        bool put_capability;  // the aborting one copied into every capability subfolder of "first" and of
                              // the plug-in's folder
        std::string search;   // LD_LIBRARY_PATH of the second start ("first": that folder, for both)
        bool tried_again;
    };
    const Case cases[] = {
        {"the library replaced", true, false, false, "", true},
        {"another folder first on LD_LIBRARY_PATH", false, false, false, aborting_folder, true},
        {"a library of its name put into the folder first on LD_LIBRARY_PATH", false, true, false, "first", false},
        {"a library of its name put into every capability subfolder", false, false, true, "first", false},
    };
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const std::string place = "case" + std::to_string(n);
        std::filesystem::create_directories(folder / place / "first");
        std::filesystem::copy_file(LUMORA_TRIAL_NEEDS_PLUGIN_PATH, folder / place / "Needs.api");
        std::filesystem::copy_file(LUMORA_TRIAL_LIBRARY_PATH, folder / place / library_name);
    }
    // A pass is kept only for files that settled before their trial.
    std::this_thread::sleep_for(host::probe_pass_settle + std::chrono::milliseconds(200));
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.what);
        const std::string place = "case" + std::to_string(n);
        const std::string plugin = (folder / place / "Needs.api").string();
        const std::string library = (folder / place / library_name).string();
        const std::string first = (folder / place / "first").string();
        const std::string record_folder =
            "env -u LD_LIBRARY_PATH LUMORA_TRIAL_DIR='" + (folder / place / "trial").string() + "' ";
        const std::string first_search = c.search == "first" ? "LD_LIBRARY_PATH='" + first + "' " : "";
        const std::string refused_start = "lumora-host: the plug-in refused to start (PlugInMain)\n";
        const Program_run passed =
            run_program(folder, {"--plugin", plugin, "status", "a.pdf"}, record_folder + first_search);
        EXPECT_EQ(passed.code, 3) << passed.err;
        EXPECT_EQ(passed.err, refused_start);
        const std::string record = folder.read(place + "/trial/passed.txt");
        ASSERT_NE(record.find("library "), std::string::npos);

        if (c.replaced) {
            std::filesystem::copy_file(LUMORA_TRIAL_LIBRARY_ABORTING_PATH, library + ".new");
            std::filesystem::rename(library + ".new", library);
        }
        if (c.put_first) std::filesystem::copy_file(LUMORA_TRIAL_LIBRARY_ABORTING_PATH, first + "/" + library_name);
        if (c.put_capability) {
            EXPECT_FALSE(subfolders.empty()) << "the loader names no capability subfolder";
            for (const std::string& below : {first, (folder / place).string()}) {
                for (const std::string& subfolder : subfolders) {
                    std::filesystem::create_directories(below + "/" + subfolder);
                    std::filesystem::copy_file(LUMORA_TRIAL_LIBRARY_ABORTING_PATH,
                                               below + "/" + subfolder + "/" + library_name);
                }
            }
        }
        const std::string search = c.search == "first" ? first_search
                                   : c.search.empty()  ? ""
                                                       : "LD_LIBRARY_PATH='" + c.search + "' ";
        const Program_run run = run_program(folder, {"--plugin", plugin, "status", "a.pdf"}, record_folder + search);
        EXPECT_EQ(run.code, 3) << run.err;
        if (c.tried_again) {
            EXPECT_EQ(run.err.rfind("lumora-host: cannot load " + plugin +
                                        ": loading it killed the dynamic loader with signal 6",
                                    0),
                      0U)
                << run.err;
        } else {
            EXPECT_EQ(run.err, refused_start);
            EXPECT_EQ(folder.read(place + "/trial/passed.txt"), record) << "tried again";
        }
    }
}

// A plug-in that brings a library in by a search of the loader's folders that no name it needs makes
// (a constructor opening it by a name that is not its own, an auxiliary filter), found in the second
// folder of LD_LIBRARY_PATH, keeps no pass: loaded first by its path, that library would not answer
// the later search. A library of that name with a constructor that aborts, put afterwards into the
// first folder, meets a new trial, which refuses the plug-in (exit 3), never the viewer.
TEST(Lumora_host_program, APlugInThatBringsALibraryInByASearchKeepsNoPass)
{
    Temp_folder folder{"lumora_host_program"};
    const std::string opened = "libtrial_opened.so";
    const std::vector<std::string> plugins{LUMORA_TRIAL_OPENS_PLUGIN_PATH, LUMORA_TRIAL_FILTER_PLUGIN_PATH};
    for (const std::string& plugin : plugins) {
        const std::filesystem::path place = folder / std::filesystem::path(plugin).stem();
        std::filesystem::create_directories(place / "first");
        std::filesystem::create_directories(place / "second");
        std::filesystem::copy_file(plugin, place / std::filesystem::path(plugin).filename());
        std::filesystem::copy_file(LUMORA_TRIAL_LIBRARY_PATH, place / "second" / opened);
    }
    // A pass would be kept only for files that settled before their trial.
    std::this_thread::sleep_for(host::probe_pass_settle + std::chrono::milliseconds(200));
    for (const std::string& built : plugins) {
        SCOPED_TRACE(built);
        const std::filesystem::path place = folder / std::filesystem::path(built).stem();
        const std::string plugin = (place / std::filesystem::path(built).filename()).string();
        const std::string environment = "env LUMORA_TRIAL_DIR='" + (place / "trial").string() + "' LD_LIBRARY_PATH='" +
                                        (place / "first").string() + ":" + (place / "second").string() + "' ";
        const Program_run tried = run_program(folder, {"--plugin", plugin, "status", "a.pdf"}, environment);
        EXPECT_EQ(tried.code, 3) << tried.err;
        EXPECT_EQ(tried.err, "lumora-host: the plug-in refused to start (PlugInMain)\n");
        EXPECT_EQ(folder.read((place / "trial" / "passed.txt").lexically_relative(folder.path()).string())
                      .find("PlugInMain "),
                  std::string::npos)
            << "a pass was kept";

        std::filesystem::copy_file(LUMORA_TRIAL_LIBRARY_ABORTING_PATH, place / "first" / opened);
        const Program_run run = run_program(folder, {"--plugin", plugin, "status", "a.pdf"}, environment);
        EXPECT_EQ(run.code, 3) << run.err;
        EXPECT_EQ(run.err.rfind(
                      "lumora-host: cannot load " + plugin + ": loading it killed the dynamic loader with signal 6", 0),
                  0U)
            << run.err;
    }
}

// A plug-in in a folder named with the dynamic loader's words for storage running out, broken (a
// symbol it needs is missing) or missing, is refused as that (exit 3), not as storage running out.
TEST(Lumora_host_program, APlugInInAFolderNamedLikeStorageRunningOutIsRefusedForWhatItIs)
{
    Temp_folder folder{"lumora_host_program"};
    const std::string library_name = std::filesystem::path(LUMORA_TRIAL_LIBRARY_PATH).filename().string();
    for (const char* named : {"out of memory", "Cannot allocate memory", "cannot create shared object descriptor"}) {
        SCOPED_TRACE(named);
        const std::filesystem::path place = folder / named;
        std::filesystem::create_directories(place);
        // The library it needs, standing in without the symbol it needs.
        std::filesystem::copy_file(LUMORA_TRIAL_PLUGIN_PATH, place / library_name);
        std::filesystem::copy_file(LUMORA_TRIAL_NEEDS_PLUGIN_PATH, place / "Undef.api");
        const std::string broken = (place / "Undef.api").string();
        const std::string missing = (place / "x.api").string();
        const std::string record_folder = "LUMORA_TRIAL_DIR='" + (folder / "trial").string() + "' ";
        const Program_run undefined = run_program(folder, {"--plugin", broken, "status", "a.pdf"}, record_folder);
        EXPECT_EQ(undefined.code, 3) << undefined.err;
        EXPECT_NE(undefined.err.find("undefined symbol: trial_library_answer"), std::string::npos) << undefined.err;
        const Program_run absent = run_program(folder, {"--plugin", missing, "status", "a.pdf"}, record_folder);
        EXPECT_EQ(absent.code, 3) << absent.err;
        EXPECT_NE(absent.err.find("No such file or directory"), std::string::npos) << absent.err;
    }
}

// A plug-in's own names never make its refusal storage running out: a plug-in that calls a function
// named as the system's text for it ("Cannot allocate memory") that nothing defines is refused for
// that (exit 3), and one that defines it for a library it needs, which then loads only beside the
// plug-in, keeps no pass and is refused for what its PlugInMain answers at every start, each tried.
TEST(Lumora_host_program, APlugInsSymbolNamedLikeStorageRunningOutNeverMakesItStorage)
{
    Temp_folder folder{"lumora_host_program"};
    const std::string library_name = std::filesystem::path(LUMORA_TRIAL_NAMED_LIBRARY_PATH).filename().string();
    std::filesystem::create_directories(folder / "system");
    std::filesystem::copy_file(LUMORA_TRIAL_NAMED_UNDEFINED_PLUGIN_PATH, folder / "Undefined.api");
    std::filesystem::copy_file(LUMORA_TRIAL_NAMED_DEFINED_PLUGIN_PATH, folder / "Defines.api");
    std::filesystem::copy_file(LUMORA_TRIAL_NAMED_LIBRARY_PATH, folder / "system" / library_name);
    // A pass would be kept only for files that settled before their trial.
    std::this_thread::sleep_for(host::probe_pass_settle + std::chrono::milliseconds(200));
    const std::string record_folder = "env LUMORA_TRIAL_DIR='" + (folder / "trial").string() + "' ";
    const std::string undefined = (folder / "Undefined.api").string();
    const Program_run refused = run_program(folder, {"--plugin", undefined, "status", "a.pdf"}, record_folder);
    EXPECT_EQ(refused.code, 3) << refused.err;
    EXPECT_EQ(refused.err, "lumora-host: cannot load " + undefined + ": " + undefined +
                               ": undefined symbol: " + std::strerror(ENOMEM) + "\n");
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start + 1));
        const Program_run run =
            run_program(folder, {"--plugin", (folder / "Defines.api").string(), "status", "a.pdf"}, record_folder);
        EXPECT_EQ(run.code, 3) << run.err;
        EXPECT_EQ(run.err, "lumora-host: the plug-in refused to start (PlugInMain)\n");
        EXPECT_EQ(folder.read("trial/passed.txt").find("PlugInMain "), std::string::npos) << "a pass was kept";
    }
}

// A launcher that starts a helper and then becomes lumora-host (exec), whose helper leaves a daemon
// (setsid) while the trial runs: the helper is a child of the viewer's that the trial did not start,
// and its daemon lives on. The process the plug-in's constructor leaves outside its process group and
// session in the trial ends with the trial.
TEST(Lumora_host_program, TheTrialEndsWhatThePlugInLeftAndNothingTheViewerStartedWith)
{
    Temp_folder folder{"lumora_host_program"};
    const std::string left = (folder / "left.txt").string();
    const std::string daemon = (folder / "daemon.txt").string();
    // The helper waits for the plug-in's process of the trial, then leaves its daemon while the slow
    // constructor still runs.
    const std::string launcher = "( while [ ! -s '" + left + "' ]; do sleep 0.05; done; setsid sh -c 'echo $$ >\"" +
                                 daemon + "\"; exec sleep 60' & ) & exec env LUMORA_TRIAL_DIR='" +
                                 (folder / "trial").string() + "' LUMORA_TRIAL_PLUGIN='slow detach " + left + "' ";
    const Program_run run = run_program(folder, {"--plugin", LUMORA_TRIAL_PLUGIN_PATH, "status", "a.pdf"}, launcher);
    EXPECT_EQ(run.code, 3) << run.err;
    EXPECT_EQ(run.err, "lumora-host: the plug-in refused to start (PlugInMain)\n");
    // The trial's process, and the one the viewer's own load left, which is the plug-in's doing.
    std::istringstream lines(folder.read("left.txt"));
    pid_t trials = 0;
    pid_t viewers = 0;
    lines >> trials >> viewers;
    ASSERT_GT(trials, 0);
    ASSERT_GT(viewers, 0);
    ::kill(viewers, SIGKILL);
    const pid_t daemons = std::atoi(folder.read("daemon.txt").c_str());
    ASSERT_GT(daemons, 0);
    const auto runs = [](pid_t process) {
        std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
        std::string line;
        return std::getline(stat, line) && line.find(") Z ") == std::string::npos;
    };
    EXPECT_TRUE(runs(daemons)) << "the helper's daemon was ended";
    EXPECT_FALSE(runs(trials)) << "the plug-in's process of the trial runs on";
    ::kill(daemons, SIGKILL);
}

// The plug-in's destructors are registered with the C library as its objects are built, and its
// finaliser list takes them back when it is unloaded. A file whose list is damaged in place (emptied,
// or naming the initialisers instead) used to leave them registered past the unload, and lumora-host
// ended with a signal once the report was shown, calling them into the plug-in's unmapped code. Now
// it runs as a whole one does. Initialisers run as finalisers may fail at the trial load's unload
// (the sanitizers' own do, run twice): then the file is refused with exit 3, which is no signal either.
TEST(Lumora_host_program, APlugInWhoseFinaliserListIsDamagedEndsWithoutASignal)
{
    std::ifstream in(LUMORA_PLUGIN_PATH, std::ios::binary);
    const std::string plugin((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(plugin.size(), std::size_t{128 * 1024});
    const ElfW(Addr) initialisers = dynamic_address(plugin, DT_INIT_ARRAY);
    Temp_folder folder{"lumora_host_program"};
    const std::string plain = (folder / "plain.pdf").string();
    pdf_builder::write(plain, {{}});
    const std::string path = (folder / "Lumora.api").string();
    const auto run_with = [&](const std::string& bytes) {
        folder.write("Lumora.api", bytes);
        return run_program(folder, {"--plugin", path, "--lang", "en_US", "status", plain});
    };
    const Program_run whole = run_with(plugin);
    ASSERT_EQ(whole.code, 0) << whole.err;
    ASSERT_NE(whole.out.find("This document is not an Kelm Lumora."), std::string::npos) << whole.out;
    struct Case {
        const char* what;
        std::string bytes;
        bool may_fail_its_trial;
    };
    const Case cases[] = {
        {"its finaliser list emptied",
         with_dynamic_entry(plugin, DT_FINI_ARRAYSZ, [](ElfW(Dyn) & d) { d.d_un.d_val = 0; }), false},
        {"its finaliser list naming the initialisers",
         with_dynamic_entry(plugin, DT_FINI_ARRAY, [&](ElfW(Dyn) & d) { d.d_un.d_ptr = initialisers; }), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Program_run run = run_with(c.bytes);
        if (c.may_fail_its_trial && run.code == 3) {
            EXPECT_EQ(run.err.rfind("lumora-host: cannot load " + path + ": ", 0), 0U) << run.err;
            continue;
        }
        EXPECT_EQ(run.code, whole.code) << run.err;
        EXPECT_EQ(run.out, whole.out);
        EXPECT_EQ(run.err, whole.err);
    }
}

}  // namespace
